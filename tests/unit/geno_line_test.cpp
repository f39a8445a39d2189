// Genotype lines: the whole-line reader, fields, chip numbers, call
// conversion and the choice of place list by call-string length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/func_genotype_read.h"
#include "tests/support/run_binary_support.h"
#include "tests/unit/geno_support.h"

namespace {

using tolvane_test::AbortRegex;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

std::vector<std::string> ReadLines(const std::string& text) {
  TempDir dir;
  WriteFile(dir / "g.txt", text);
  FILE* f = fopen((dir / "g.txt").c_str(), "r");
  CGenoLineReader reader;
  std::vector<std::string> lines;
  while (reader.Next(f)) lines.emplace_back(reader.Begin(), reader.End());
  fclose(f);
  return lines;
}

TEST(GenoLineReader, KeepsBlankLinesAndReadsLongLinesWhole) {
  const std::string long_calls(300000, '1');
  const std::vector<std::string> want = {"a 1 012", "", "  \r", "b 1 " + long_calls,
                                         std::string("c\0d", 3)};
  std::string text;
  for (const std::string& line : want) text += line + "\n";
  EXPECT_EQ(ReadLines(text), want);
  EXPECT_EQ(ReadLines("x\ny"), (std::vector<std::string>{"x", "y"}));
}

// The fields a cursor yields from one line.
std::vector<std::string> Fields(std::string line) {
  CGenoLineCursor cur(line, "g.txt", 1);
  std::vector<std::string> out;
  for (char* f = cur.NextField(); f != nullptr; f = cur.NextField()) out.emplace_back(f);
  return out;
}

TEST(GenoLineCursor, SplitsOnEveryControlByteAndBlank) {
  EXPECT_EQ(Fields("  id\t\t2  0125 extra\r"),
            (std::vector<std::string>{"id", "2", "0125", "extra"}));
  EXPECT_EQ(Fields(std::string("a\x01"
                               "b\x1f"
                               "c",
                               5)),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Fields(""), std::vector<std::string>{});
  EXPECT_EQ(Fields(" \t "), std::vector<std::string>{});
}

// The chip of the line "A7 <chip>", line 12 of g.txt.
int Chip(const std::string& chip, int no_chip) {
  std::string line = "A7 " + chip;
  CGenoLineCursor cur(line, "g.txt", 12);
  cur.TakeID();
  return cur.TakeChip(no_chip);
}

TEST(GenoLineCursor, ReadsChipNumbers) {
  EXPECT_EQ(Chip("1", 10), 1);
  EXPECT_EQ(Chip(" 10 ", 10), 10);
  EXPECT_EQ(Chip("03", 3), 3);
}

// The message keeps its text and adds the file, the line and the animal.
TEST(GenoLineCursorDeathTest, RefusesChipNumbers) {
  const std::string range10 = AbortRegex(
      "Chip number must be between 1 and 10 in order they appear in SNP info file.\nCheck the "
      "genotype file.\nFile \"g.txt\", line 12, individual A7.\n");
  for (const char* bad : {"0", "11", "-1", "x", "2a", "1.0", "99999999999"})
    EXPECT_EXIT(Chip(bad, 10), testing::ExitedWithCode(1), range10) << bad;
  EXPECT_EXIT(Chip("4", 3), testing::ExitedWithCode(1),
              AbortRegex("Chip number must be between 1 and 3 in order they appear in SNP info "
                         "file.\nCheck the genotype file.\nFile \"g.txt\", line 12, individual "
                         "A7.\n"));
  EXPECT_EXIT(Chip("", 3), testing::ExitedWithCode(1),
              AbortRegex("Missing field in genotype file (\"g.txt\").\nFile \"g.txt\", line 12, "
                         "individual A7.\n"));
}

// The codes of a call string, read as line 3 of g.txt with no animal taken.
std::vector<int> Codes(std::string calls, bool phased) {
  CGenoLineCursor cur(calls, "g.txt", 3);
  int n = 0;
  const unsigned char* c = cur.TakeCalls(phased, n);
  return std::vector<int>(c, c + n);
}

TEST(GenoCalls, ConvertsByMode) {
  EXPECT_EQ(Codes("0123 45", false), (std::vector<int>{0, 1, 2, 1}));
  EXPECT_EQ(Codes("0125341", false), (std::vector<int>{0, 1, 2, 5, 1, 1, 1}));
  EXPECT_EQ(Codes("0123456789\r", true), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(Codes("", false), std::vector<int>{});
  EXPECT_EQ(Codes("   ", true), std::vector<int>{});
}

TEST(GenoCallsDeathTest, RefusesUnknownCalls) {
  struct Case {
    const char* calls;
    bool phased;
    char bad;
  };
  for (const Case& c : {Case{"0127", false, '7'}, Case{"01x2", true, 'x'}, Case{"9", false, '9'},
                        Case{"00-", true, '-'}}) {
    EXPECT_EXIT(Codes(c.calls, c.phased), testing::ExitedWithCode(1),
                AbortRegex(std::string("Unknown call (") + c.bad +
                           ") in genotype file!!!\nFile \"g.txt\", line 3.\n"))
        << c.calls;
  }
}

// A SNP info file of five SNPs; chip 1 carries SNPs 2, 4 and 5 at places
// 3, 1 and 2 of its strings.
CChipPlaces ThreeOfFive() {
  int no_snp_chip_file[kNoChipEntry] = {0, 3};
  CChipPlaces p;
  p.Reset("snp.txt", 5, no_snp_chip_file);
  const int lines[5][2] = {{0, 0}, {3, 2}, {0, 0}, {1, 4}, {2, 5}};
  for (const auto& l : lines) {
    const int order[kNoChipEntry] = {0, l[0]};
    const int file_line[kNoChipEntry] = {0, l[0] > 0 ? l[1] : 0};
    p.AddSNP(order, file_line, 1);
  }
  return p;
}

// Line 7 of g.txt, of animal `id`.
SGenoLinePlace LineOf(const char* id) {
  SGenoLinePlace place;
  place.File = "g.txt";
  place.LineNo = 7;
  place.ID = id;
  return place;
}

TEST(GenoChipPlaces, ChoosesListByLength) {
  const CChipPlaces p = ThreeOfFive();
  EXPECT_EQ(p.For(1, 3, LineOf("a")), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(p.For(1, 5, LineOf("a")), (std::vector<int>{1, 3, 4}));
}

TEST(GenoChipPlacesDeathTest, RefusesOtherLengths) {
  const CChipPlaces p = ThreeOfFive();
  EXPECT_EXIT(p.For(1, 4, LineOf("A7")), testing::ExitedWithCode(1),
              AbortRegex("For individual A7, 3 or 5 SNP expected but 4 SNP observed.\nFile "
                         "\"g.txt\", line 7.\n"
                         "SNP info file (\"snp.txt\") has 3 SNP on chip 1 and 5 SNP in all.\n"));
  EXPECT_EXIT(p.For(1, 0, LineOf("A7")), testing::ExitedWithCode(1),
              AbortRegex("For individual A7, 3 or 5 SNP expected but 0 SNP observed.\nFile "
                         "\"g.txt\", line 7.\n"
                         "SNP info file (\"snp.txt\") has 3 SNP on chip 1 and 5 SNP in all.\n"));
}

TEST(GenoChipPlacesDeathTest, RefusesPlacesBeyondTheString) {
  int no_snp_chip_file[kNoChipEntry] = {0, 2};
  CChipPlaces p;
  p.Reset("snp.txt", 4, no_snp_chip_file);
  const int order[kNoChipEntry] = {0, 7};
  const int file_line[kNoChipEntry] = {0, 1};
  p.AddSNP(order, file_line, 1);
  EXPECT_EQ(p.For(1, 4, LineOf("a")), (std::vector<int>{0}));
  EXPECT_EXIT(
      p.For(1, 2, LineOf("a")), testing::ExitedWithCode(1),
      AbortRegex(
          "SNP info file places a SNP of chip 1 at 7, beyond the 2 calls of individual a.\n"));
}

// A first line read as a genotype record, faulty or not, on a map of one
// chip; A1 is the one animal of the pedigree.
struct RecordCase {
  const char* line;
  bool record;
};

TEST(GenoLineCursor, TellsARecordFromAHeader) {
  CPed ped;
  ped.PSD.AddAtEnd("A1", "0", "0", 'm');
  ped.SimpleRecode();
  const CPed no_pedigree;
  const std::string id31(31, 'a');
  const std::vector<RecordCase> cases = {
      {"A7 1 012", true},
      {"A7\t1\t01210 extra", true},
      {"A7 1 345", true},
      {"A7 1 789", true},   // not calls without /phased, yet a record
      {"A7 1 0121", true},  // neither length
      {"A7 1 01x", true},   // a call refused further on
      {"A7 01 012", true},
      {"ID Chip Calls", false},
      {"ID Chip Call", false},
      {"ID 1 Calls", false},  // a number among the names
      {"h", false},
      {"A7 1", false},
      {"A7 2 012", false},  // not a chip of the map
      {"A7 0 012", false},
      {"A7 1.0 012", false},
      {"A7 1 x012", false},
  };
  for (const RecordCase& c : cases) {
    for (const CPed* p : {static_cast<const CPed*>(&ped), &no_pedigree}) {
      std::string line = c.line;
      CGenoLineCursor cur(line, "g.txt", 1);
      EXPECT_EQ(cur.ReadsAsRecord(1, *p), c.record) << c.line;
    }
  }
  // An animal of the pedigree is a record whatever follows it.
  const std::vector<std::string> animal_lines = {"A1", "A1 1", "A1 2 012", "A1 x 01x",
                                                 "A1 Chip Calls"};
  for (std::string line : animal_lines) {
    CGenoLineCursor cur(line, "g.txt", 1);
    EXPECT_TRUE(cur.ReadsAsRecord(1, ped)) << line;
    EXPECT_STREQ(cur.LinePlace().ID, "A1");
    std::string again = line;
    CGenoLineCursor bare(again, "g.txt", 1);
    EXPECT_FALSE(bare.ReadsAsRecord(1, no_pedigree)) << line;
  }
  // An identifier too long for any record still names the line's animal.
  std::string long_line = id31 + " 1 012";
  CGenoLineCursor cur31(long_line, "g.txt", 1);
  EXPECT_TRUE(cur31.ReadsAsRecord(1, no_pedigree));
  EXPECT_STREQ(cur31.LinePlace().ID, id31.c_str());
}

}  // namespace
