// The genotype reading pass: the chromosome work files read back equal to
// the input calls in map order (both packings, chip-length and full-length
// strings), the genotype list, the record counts, the "Individuals" block
// and the stops of the pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "support/func_utilities.h"
#include "tests/unit/geno_support.h"

namespace {

using geno_test::DecodeWorkFile;
using geno_test::GenoRun;
using geno_test::kFiveSNPInOrder;
using geno_test::WorkRecord;
using tolvane_test::AbortRegex;

// Five SNPs listed out of map order. Map order: chromosome 1: d, b;
// chromosome 2: c, e, a. Chip 1 carries all five (places 1..5 = a..e),
// chip 2 carries b, d, e at places 1, 2, 3.
constexpr const char* kFiveSNP =
    "SNPID Chr Pos Chip1 Chip2\n"
    "a 2 300 1 0\n"
    "b 1 200 2 1\n"
    "c 2 100 3 0\n"
    "d 1 100 4 2\n"
    "e 2 200 5 3\n";

std::vector<WorkRecord> Decode(GenoRun& run, int chr_no, bool phased) {
  const std::string name = WorkFileName(run.mo.OutputFolder, chr_no);
  bool ok = false;
  const std::vector<WorkRecord> recs =
      DecodeWorkFile(name, run.G().GIList.Count, run.G().NoSNP, phased, ok);
  EXPECT_TRUE(ok) << name;
  return recs;
}

std::vector<std::string> ListIDs(GenoRun& run) {
  std::vector<std::string> ids;
  for (const SGINode* n = run.G().GIList.Head; n != nullptr; n = n->Next)
    ids.emplace_back(n->Rec->ID);
  return ids;
}

// The output of the pass from its count lines on.
std::string TailFrom(const std::string& out, const std::string& start) {
  const size_t at = out.find(start);
  return at == std::string::npos ? std::string() : out.substr(at);
}

TEST(GenoRead, WorkFilesHoldCallsInMapOrder) {
  GenoRun run;
  run.SNPInfo(kFiveSNP);
  // A: chip-length chip 1 with phase dropped; B: chip-length chip 2;
  // C: full-length chip 2 (b, d, e sit at lines 2, 4, 5).
  run.Genotypes("g.txt", "h\nA 1 03241\nB 2 210\nC 2 52150\n");
  testing::internal::CaptureStdout();
  run.PreScanAndRead();
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(ListIDs(run), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(Decode(run, 1, false),
            (std::vector<WorkRecord>{{1, {1, 1}}, {2, {1, 2}}, {3, {5, 2}}}));
  EXPECT_EQ(Decode(run, 2, false), (std::vector<WorkRecord>{{1, {2, 1, 0}}, {2, {0}}, {3, {0}}}));
  for (int code = 1; code <= 3; ++code) EXPECT_EQ(run.Ped().Rec[code].Chip, code == 1 ? 1 : 2);
  EXPECT_EQ(run.G().FirstAdded, nullptr);
  EXPECT_EQ(TailFrom(out, "No. records in"),
            "No. records in genotype file(s)               :  3\n"
            "No. records read in                           :  3\n"
            "\n"
            "---------------------------- Individuals -----------------------------\n"
            "Chip            No.    Missing%\n"
            "1                 1       0.00\n"
            "2                 2      50.00\n"
            "Overall           3\n"
            "----------------------------------------------------------------------\n"
            "\n");
  EXPECT_NE(out.find("Reading genotypes from \"" + run.Path("g.txt") + "\" ...\n"),
            std::string::npos);
}

TEST(GenoRead, PhasedCallsKeepTheirCodes) {
  GenoRun run;
  run.mo.Phased = true;
  run.SNPInfo(kFiveSNP);
  run.Genotypes("g.txt", "h\nA 1 36789\nB 2 341\n");
  testing::internal::CaptureStdout();
  run.PreScanAndRead();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Decode(run, 1, true), (std::vector<WorkRecord>{{1, {8, 6}}, {2, {4, 3}}}));
  EXPECT_EQ(Decode(run, 2, true), (std::vector<WorkRecord>{{1, {7, 9, 3}}, {2, {1}}}));
  EXPECT_EQ(TailFrom(out, "------ Individuals"),
            "------ Individuals -----------------------------\n"
            "Chip            No.    Missing%    Hetero(Phased)%\n"
            "\n"
            "1                 1      80.00      20.00(100.00)\n"
            "2                 1      40.00     100.00( 66.67)\n"
            "Overall           2\n"
            "----------------------------------------------------------------------\n"
            "\n");
}

TEST(GenoRead, ChipWithoutSNPOnAChromosomeGetsEmptyBlocks) {
  GenoRun run;
  run.SNPInfo(
      "h\n"
      "a 1 100 1 1\n"
      "b 2 100 2 0\n"
      "c 3 100 3 2\n");
  run.Genotypes("g.txt", "h\nA 1 012\nB 2 21\n");
  testing::internal::CaptureStdout();
  run.PreScanAndRead();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Decode(run, 1, false), (std::vector<WorkRecord>{{1, {0}}, {2, {2}}}));
  EXPECT_EQ(Decode(run, 2, false), (std::vector<WorkRecord>{{1, {1}}, {2, {}}}));
  EXPECT_EQ(Decode(run, 3, false), (std::vector<WorkRecord>{{1, {2}}, {2, {1}}}));
}

TEST(GenoRead, ExcludedLinesCountOnlyAmongRecordsInFiles) {
  GenoRun run;
  run.SNPInfo(kFiveSNP);
  run.mo.ExcludeChip[2] = true;
  run.Genotypes("g.txt", "h\nA 1 01211\nB 2 210\nC 2 52150\n");
  testing::internal::CaptureStdout();
  run.PreScanAndRead();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ListIDs(run), std::vector<std::string>{"A"});
  EXPECT_EQ(TailFrom(out, "No. records in"),
            "No. records in genotype file(s)               :  3\n"
            "No. records read in                           :  1\n"
            "\n"
            "---------------------------- Individuals -----------------------------\n"
            "Chip            No.    Missing%\n"
            "1                 1       0.00\n"
            "Other             2\n"
            "Overall           3\n"
            "----------------------------------------------------------------------\n"
            "\n");
}

// Both passes must split lines alike: a NUL byte and other control bytes
// separate fields in the pre-scan, so the reading may not lose what follows
// them (here the whole next line) or merge two lines into one.
TEST(GenoRead, ControlBytesSplitFieldsAsInThePreScan) {
  GenoRun run;
  run.SNPInfo(kFiveSNP);
  const std::string lines = std::string("h\nA 1 03241 \0x\nB 2 210\v\r\nC\t2\f52150\0\n", 36);
  run.Genotypes("g.txt", lines);
  testing::internal::CaptureStdout();
  EXPECT_EQ(run.PreScan(), 3);
  run.Read();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ListIDs(run), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(Decode(run, 1, false),
            (std::vector<WorkRecord>{{1, {1, 1}}, {2, {1, 2}}, {3, {5, 2}}}));
}

// ---------------------------------------------------------------- property

// A random map of SNPs on three chromosomes and random genotype lines on
// three chips, read back through the work files and compared with the calls
// placed in map order by a plain sort.
struct RandomSet {
  struct SNP {
    std::string name;
    int chr_no = 0;
    int pos = 0;
    int place[4] = {};  // chips 1..3, 0 = not on the chip
  };
  std::vector<SNP> snps;
  std::vector<std::string> lines;  // genotype lines, without header
  std::vector<int> chips;          // chip of each line
  std::vector<std::string> calls;  // call string of each line
};

RandomSet MakeRandomSet(unsigned seed, bool phased) {
  std::mt19937 rng(seed);
  RandomSet set;
  const int chr_nos[3] = {3, 7, 12};
  const int no_snp = 60;
  for (int i = 0; i < no_snp; ++i) {
    RandomSet::SNP s;
    s.name = "snp" + std::to_string(i);
    s.chr_no = chr_nos[i < 3 ? i : static_cast<int>(rng() % 3)];
    s.pos = 1000 + i * 7 + static_cast<int>(rng() % 5) * 1000;
    set.snps.push_back(s);
  }
  // Chip 1 carries every SNP, chips 2 and 3 a random subset in shuffled places.
  for (int chip = 1; chip <= 3; ++chip) {
    std::vector<int> on;
    for (int i = 0; i < no_snp; ++i)
      if (chip == 1 || rng() % 3 == 0) on.push_back(i);
    std::vector<int> places(on.size());
    for (size_t k = 0; k < places.size(); ++k) places[k] = static_cast<int>(k) + 1;
    if (chip > 1) std::shuffle(places.begin(), places.end(), rng);
    for (size_t k = 0; k < on.size(); ++k)
      set.snps[static_cast<size_t>(on[k])].place[chip] = places[k];
  }
  const std::string alphabet = phased ? "0123456789" : "0123455";
  for (int a = 0; a < 25; ++a) {
    const int chip = a < 3 ? a + 1 : 1 + static_cast<int>(rng() % 3);
    int chip_len = 0;
    for (const auto& s : set.snps) chip_len += s.place[chip] > 0 ? 1 : 0;
    const bool full = rng() % 2 == 0;
    std::string calls(static_cast<size_t>(full ? no_snp : chip_len), '0');
    // The first line of each chip has a call everywhere, so no SNP leaves a chip.
    for (char& c : calls)
      c = a < 3 ? '0' + static_cast<char>(rng() % 3) : alphabet[rng() % alphabet.size()];
    set.chips.push_back(chip);
    set.calls.push_back(calls);
    set.lines.push_back("X" + std::to_string(a) + " " + std::to_string(chip) + " " + calls);
  }
  return set;
}

std::string SNPInfoText(const RandomSet& set) {
  std::string text = "SNPID Chr Pos C1 C2 C3\n";
  for (const auto& s : set.snps)
    text += s.name + " " + std::to_string(s.chr_no) + " " + std::to_string(s.pos) + " " +
            std::to_string(s.place[1]) + " " + std::to_string(s.place[2]) + " " +
            std::to_string(s.place[3]) + "\n";
  return text;
}

int ExpectedCode(char c, bool phased) {
  const int digit = c - '0';
  return !phased && (digit == 3 || digit == 4) ? 1 : digit;
}

// Records of one chromosome as the work file should hold them.
std::vector<WorkRecord> Expected(const RandomSet& set, int chr_no, bool phased) {
  std::vector<int> order;
  for (size_t i = 0; i < set.snps.size(); ++i)
    if (set.snps[i].chr_no == chr_no) order.push_back(static_cast<int>(i));
  std::sort(order.begin(), order.end(), [&](int x, int y) {
    return set.snps[static_cast<size_t>(x)].pos < set.snps[static_cast<size_t>(y)].pos;
  });
  std::vector<WorkRecord> out;
  for (size_t a = 0; a < set.lines.size(); ++a) {
    WorkRecord rec;
    rec.Code = static_cast<int>(a) + 1;
    const int chip = set.chips[a];
    const bool full = set.calls[a].size() == set.snps.size();
    for (int i : order) {
      const auto& s = set.snps[static_cast<size_t>(i)];
      if (s.place[chip] == 0) continue;
      const size_t at = full ? static_cast<size_t>(i) : static_cast<size_t>(s.place[chip] - 1);
      rec.Codes.push_back(ExpectedCode(set.calls[a][at], phased));
    }
    out.push_back(rec);
  }
  return out;
}

TEST(GenoRead, RandomSetsReadBackEqualInBothPackings) {
  for (bool phased : {false, true}) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      const RandomSet set = MakeRandomSet(seed, phased);
      GenoRun run;
      run.mo.Phased = phased;
      run.SNPInfo(SNPInfoText(set));
      std::string text = "ID Chip Calls\n";
      for (const std::string& line : set.lines) text += line + "\n";
      run.Genotypes("g.txt", text);
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();  // the remark on sorting the map
      run.PreScanAndRead();
      testing::internal::GetCapturedStdout();
      testing::internal::GetCapturedStderr();
      ASSERT_EQ(run.G().NoSNP, 60);
      for (int chr_no : {3, 7, 12})
        EXPECT_EQ(Decode(run, chr_no, phased), Expected(set, chr_no, phased))
            << seed << " " << chr_no;
    }
  }
}

// ---------------------------------------------------------------- stops

TEST(GenoReadDeathTest, StopsOnUnknownAndRepeatedAnimals) {
  struct Case {
    const char* name;
    std::string pedigree;  // empty: no pedigree file
    std::vector<std::string> files;
    std::string message;  // %1: the path of the last genotype file
  };
  const std::string ped = "ID Sire Dam Sex\nA 0 0 M\nB 0 0 F\n";
  const std::vector<Case> cases = {
      {"unknown",
       ped,
       {"h\nA 1 01211\nZ 1 01211\n"},
       "Cannot find \"Z\" in the pedigree.\nFile \"%1\", line 3.\n"},
      {"unknown on excluded chip",
       ped,
       {"h\nA 1 01211\nZ 2 012\n"},
       "Cannot find \"Z\" in the pedigree.\nFile \"%1\", line 3.\n"},
      {"the unknown parent",
       ped,
       {"h\n0 1 01211\n"},
       "Cannot find \"0\" in the pedigree.\nFile \"%1\", line 2.\n"},
      // A repeat stops the reading at once; the animals missing from the
      // pedigree are listed only at its end.
      {"unknown before a repeat",
       ped,
       {"h\nZ 1 01211\nA 1 01211\nY 2 012\nA 2 012\n"},
       "A appeared more than once in \"%1\"\nFile \"%1\", line 3.\nFile \"%1\", line 5.\n"},
      {"same file",
       ped,
       {"h\nA 1 01211\nB 2 012\nA 2 012\n"},
       "A appeared more than once in \"%1\"\nFile \"%1\", line 2.\nFile \"%1\", line 4.\n"},
      // The line that gave the animal its chip, not an excluded one.
      {"same file after an excluded line",
       ped,
       {"h\nA 2 012\nA 1 01211\nB 1 01211\nA 1 01211\n"},
       "A appeared more than once in \"%1\"\nFile \"%1\", line 3.\nFile \"%1\", line 5.\n"},
      {"two files",
       ped,
       {"h\nA 1 01211\n", "h\nB 1 01211\nA 1 01211\n"},
       "A appeared more than once in \"%1\"\nFile \"%0\", line 2.\nFile \"%1\", line 3.\n"},
      {"two files without pedigree",
       "",
       {"\nh\nA 1 01211\n", "h\nA 1 01211\n"},
       "A appeared more than once in \"%1\"\nFile \"%0\", line 3.\nFile \"%1\", line 2.\n"},
  };
  for (const Case& c : cases) {
    GenoRun run;
    run.SNPInfo(kFiveSNPInOrder);  // map order: no remark on standard error
    const std::string name = c.name;
    if (name == "unknown on excluded chip" || name == "same file after an excluded line")
      run.mo.ExcludeChip[2] = true;
    if (!c.pedigree.empty()) run.Pedigree(c.pedigree);
    run.GenotypeFiles(c.files);
    EXPECT_EXIT(run.PreScanAndRead(), testing::ExitedWithCode(1),
                AbortRegex(run.WithPaths(c.message)))
        << c.name;
  }
}

// Every genotyped animal the pedigree lacks is named in one stop, the first
// 20 with the file and line of their record and then the count of the rest;
// the stop removes the work files the reading made, and nothing else.
TEST(GenoReadDeathTest, ListsAnimalsNotInPedigreeAndRemovesTheWorkFiles) {
  struct Case {
    int unknown_ct;  // unknown animals, split over two files
    int listed_ct;
  };
  for (const Case& c : {Case{1, 1}, Case{20, 20}, Case{23, 20}}) {
    GenoRun run;
    run.SNPInfo(kFiveSNPInOrder);
    run.Pedigree("ID Sire Dam Sex\nA 0 0 M\nB 0 0 F\n");
    std::string first = "h\nA 1 01211\n";
    std::string second = "\nID Chip Calls\nB 2 012\n";
    // Each unknown animal's line of the message, per file, in reading order.
    std::vector<std::string> listed[2];
    for (int k = 0; k < c.unknown_ct; ++k) {
      const std::string id = "U" + std::to_string(k);
      std::string& text = k % 2 == 0 ? first : second;
      text += id + (k % 2 == 0 ? " 1 01211\n" : " 2 012\n");
      const auto line_no = std::count(text.begin(), text.end(), '\n');
      listed[k % 2].push_back("Cannot find \"" + id + "\" in the pedigree.\nFile \"%" +
                              std::to_string(k % 2) + "\", line " + std::to_string(line_no) +
                              ".\n");
    }
    run.GenotypeFiles({first, second});
    listed[0].insert(listed[0].end(), listed[1].begin(), listed[1].end());
    std::string message;
    for (int k = 0; k < c.listed_ct; ++k) message += listed[0][static_cast<size_t>(k)];
    if (c.unknown_ct > c.listed_ct)
      message += std::to_string(c.unknown_ct - c.listed_ct) +
                 " more genotyped individuals cannot be found in the pedigree.\n";
    for (size_t at = message.find("%0"); at != std::string::npos; at = message.find("%0", at))
      message.replace(at, 2, run.mo.GenotypeFiles.front());
    EXPECT_EXIT(run.PreScanAndRead(), testing::ExitedWithCode(1),
                AbortRegex(run.WithPaths(message)))
        << c.unknown_ct;
    for (const char* work : {"tg01.bin", "tg02.bin"})
      EXPECT_FALSE(tolvane_test::FileExists(run.Path(work))) << work;
    for (const char* input : {"snp.txt", "ped.txt", "g0.txt", "g1.txt"})
      EXPECT_TRUE(tolvane_test::FileExists(run.Path(input))) << input;
  }
}

}  // namespace
