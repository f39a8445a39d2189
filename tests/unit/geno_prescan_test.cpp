// The genotype-file pre-scan: line counts, chips with animals, the records
// of a run without pedigree, SNPs taken off chips, and every stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "tests/unit/geno_support.h"

namespace {

using geno_test::GenoRun;
using tolvane_test::AbortRegex;

// Five SNPs over two chips; as the layout below shows, chip 1 carries all five at places 1 to 5,
// and chip 2 carries b, d and e at places 1, 2 and 3, so a chip-2 line is 3 calls long or 5.
constexpr const char* kFiveSNP = geno_test::kFiveSNPInOrder;
// The same SNPs in the layout with extra fields.
constexpr const char* kFiveSNPAipl =
    "SNPID Chr x y Pos z Chip1 Chip2\n"
    "a 1 x y 100 z 1 0\n"
    "b 1 x y 200 z 2 1\n"
    "c 2 x y 100 z 3 0\n"
    "d 2 x y 200 z 4 2\n"
    "e 2 x y 300 z 5 3\n";

// Codes run from 1 to NoAnim; Rec[0] is left out, and founders point their Sire at it, as the next
// test checks.
std::vector<std::string> RecordIDs(CPed& ped) {
  std::vector<std::string> ids;
  for (int k = 1; k <= ped.NoAnim; ++k) ids.emplace_back(ped.Rec[k].ID);
  return ids;
}

// Each file opens with a header line; g2's header follows a blank line, so blank lines before the
// header are skipped rather than fatal.
TEST(GenoPreScan, CountsLinesAndChipsAndMakesRecordsWithoutPedigree) {
  GenoRun run;
  run.SNPInfo(kFiveSNP);
  run.Genotypes("g1.txt", "ID Chip Calls\nZ 1 01210\nB\t2\t51250 extra fields\n");
  run.Genotypes("g2.txt", "\n  header\n  A 2 01252 \r\nQ 1 00000\n");  // full-length chip-2 line
  // PreScan returns the number of genotype lines read as records, here Z, B, A and Q.
  EXPECT_EQ(run.PreScan(), 4);
  const CLLSNP& list = run.G().SNPList;
  EXPECT_EQ(list.NoChipGtyp, 2);
  EXPECT_EQ(list.ChipGtyp[1], 1);
  EXPECT_EQ(list.ChipGtyp[2], 1);
  // Codes follow the genotype files, not the identifiers; every animal is a male founder.
  EXPECT_EQ(RecordIDs(run.Ped()), (std::vector<std::string>{"Z", "B", "A", "Q"}));
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(run.Ped().Rec[k].Sex, 'm');
    EXPECT_EQ(run.Ped().Rec[k].Sire, &run.Ped().Rec[0]);
    EXPECT_EQ(run.Ped().Rec[k].Chip, -1);
  }
  // A was third to appear, so its code is 3 even though the identifiers, sorted, would put it
  // first.
  EXPECT_EQ(run.Ped().BinarySearchID("A"), 3);
}

// The std and cdn layouts drop their first line whatever it holds, even "ID 1 Calls"; the aipl
// layout has no header and takes a field between chip and calls, with anything after the calls
// ignored.
TEST(GenoPreScan, LayoutsSkipHeaderOrExtraField) {
  struct Case {
    EDataFormat format;
    std::string text;
    int lines;
  };
  const Case cases[] = {
      {std_format, "ID 1 Calls\nA 1 00000\nB 1 11111\n", 2},
      {cdn_format, "h\nA 1 00000\nB 1 11111\n", 2},
      {aipl_format, "A 1 x 00000\nB 1 y 11111 z\n", 2},
  };
  for (const Case& c : cases) {
    GenoRun run;
    run.mo.DataFormat = c.format;
    // The aipl layout also reads its SNP info file with the extra fields.
    run.SNPInfo(c.format == aipl_format ? kFiveSNPAipl : kFiveSNP);
    run.Genotypes("g.txt", c.text);
    EXPECT_EQ(run.PreScan(), c.lines) << c.text;
  }
}

// Chip-2 lines of 3 and 5 calls sit in the same file and pass, unlike the "lengths differ" case
// below, where one file holds only 3-call lines and the other only 5-call lines.
TEST(GenoPreScan, MixedLengthsWithinOneFileAreNotCompared) {
  GenoRun run;
  run.SNPInfo(kFiveSNP);
  run.Genotypes("g1.txt", "h\nA 2 012\nB 2 01210\n");
  run.Genotypes("g2.txt", "h\nC 2 210\nD 2 55555\n");
  EXPECT_EQ(run.PreScan(), 4);
}

// With chip 2 excluded, its lines add no count and set no chip flag, yet B and C still get records
// in file order.
TEST(GenoPreScan, ExcludedChipLinesAreNotCountedButNameRecords) {
  GenoRun run;
  run.SNPInfo(kFiveSNP);
  run.mo.ExcludeChip[2] = true;
  // Excluded lines are not checked past the chip number.
  run.Genotypes("g.txt", "h\nA 1 01210\nB 2 xx\nC 2\n");
  EXPECT_EQ(run.PreScan(), 1);
  EXPECT_EQ(run.G().SNPList.ChipGtyp[2], 0);
  EXPECT_EQ(run.G().SNPList.NoChipGtyp, 1);
  EXPECT_EQ(RecordIDs(run.Ped()), (std::vector<std::string>{"A", "B", "C"}));
}

// ChipOrder of every SNP on chips 1 and 2, by name.
std::vector<std::vector<int>> Orders(GenoRun& run) {
  std::vector<std::vector<int>> out;
  // The SNP list is walked from Head in SNP-info order, so rows come out a to e.
  for (const SSNPInfo* s = run.G().SNPList.Head; s != nullptr; s = s->Next)
    out.push_back({s->ChipOrder[1], s->ChipOrder[2]});
  return out;
}

// Before the scan the orders are a{1,0}, b{2,1}, c{3,0}, d{4,2}, e{5,3}; a has '5' in both chip-1
// lines, and d has '5' at place 2 of C's short line and at SNP 4 of D's full line.
TEST(GenoPreScan, TakesUncalledSNPsOffTheirChip) {
  GenoRun run;
  run.SNPInfo(kFiveSNP);
  // Chip 2 (not the densest) has no call at SNP d (its place 2); chip 1
  // (densest) has none at SNP a; '5' in a full-length line counts too.
  run.Genotypes("g.txt", "h\nA 1 51210\nB 1 50000\nC 2 250\nD 2 55551\n");
  EXPECT_EQ(run.PreScan(), 4);
  const CLLSNP& list = run.G().SNPList;
  EXPECT_EQ(list.NoSNPDropped[1], 1);
  EXPECT_EQ(list.NoSNPChip[1], 4);
  EXPECT_EQ(list.NoSNPDropped[2], 1);
  EXPECT_EQ(list.NoSNPChip[2], 2);
  // Dropped SNPs get order 0 and the others keep their numbers, so chip 1 reads 2 to 5 and chip 2
  // reads 1 and 3.
  EXPECT_EQ(Orders(run), (std::vector<std::vector<int>>{{0, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 3}}));
}

// B's three calls are all present, yet b still gets order 0 on chip 2 because chip 1, with five
// SNPs, is the densest.
TEST(GenoPreScan, SNPUncalledOnDensestChipLeavesEveryChip) {
  GenoRun run;
  run.SNPInfo(kFiveSNP);
  // Chip 1 has no call at SNP b; chip 2 has calls there, yet b leaves chip 2 too.
  run.Genotypes("g.txt", "h\nA 1 05210\nB 2 012\n");
  run.PreScan();
  const CLLSNP& list = run.G().SNPList;
  EXPECT_EQ(list.NoSNPDropped[1], 1);
  EXPECT_EQ(list.NoSNPChip[1], 4);
  EXPECT_EQ(list.NoSNPDropped[2], 0);
  EXPECT_EQ(list.NoSNPChip[2], 3);  // not lowered here; the chip filter recounts
  EXPECT_EQ(Orders(run), (std::vector<std::vector<int>>{{1, 0}, {0, 0}, {3, 0}, {4, 2}, {5, 3}}));
}

// Both chips carry both SNPs at the same places, so neither is denser.
TEST(GenoPreScan, DensestChipTieKeepsLowerNumber) {
  GenoRun run;
  run.SNPInfo(
      "h\n"
      "a 1 100 1 1\n"
      "b 1 200 2 2\n");
  // Each chip lacks a call at a different SNP; with chip 1 as the densest
  // only its own uncalled SNP leaves every chip.
  run.Genotypes("g.txt", "h\nA 1 51\nB 2 05\n");
  run.PreScan();
  // Chip 1 wins the tie: a, uncalled there, leaves both chips, while b, uncalled only on chip 2,
  // leaves chip 2 alone.
  EXPECT_EQ(Orders(run), (std::vector<std::vector<int>>{{0, 0}, {2, 0}}));
}

// The files and the message are handed to GenoRun, which fills the %1 and %M marks in the message
// through WithPaths; format defaults to the std layout.
struct FailCase {
  const char* name;
  std::string snp_info;
  std::vector<std::string> files;
  std::string message;
  EDataFormat format = std_format;
};

TEST(GenoPreScanDeathTest, StopsWithTheMessageOfEachFault) {
  const std::string kAtA = "File \"%1\", line 2, individual A.\n";
  const std::string range10 =
      "Chip number must be between 1 and 10 in order they appear in SNP info file.\nCheck the "
      "genotype file.\n";
  const std::string id31(31, 'x');
  // A blank line is fatal once the header has been read, even at the very end of a file.
  const std::vector<FailCase> cases = {
      {"blank line",
       kFiveSNP,
       {"h\nA 1 00000\n\nB 1 00000\n"},
       "Missing field in genotype file (\"%1\").\nLine 3 is blank.\n"},
      {"blanks only",
       kFiveSNP,
       {"h\n \t\r\n"},
       "Missing field in genotype file (\"%1\").\nLine 2 is blank.\n"},
      {"trailing empty line",
       kFiveSNP,
       {"h\nA 1 00000\nB 1 00000\n\n"},
       "Missing field in genotype file (\"%1\").\nLine 4 is blank.\n"},
      {"no chip", kFiveSNP, {"h\nA\n"}, "Missing field in genotype file (\"%1\").\n" + kAtA},
      {"aipl extra",
       kFiveSNPAipl,
       {"A 1\n"},
       "Missing field in genotype file (\"%1\").\nFile \"%1\", line 1, individual A.\n",
       aipl_format},
      {"long id",
       kFiveSNP,
       {"h\nA 1 00000\n" + id31 + " 1 00000\n"},
       "Trying to read ID with more than 30 characters! (" + id31 + ")\nFile \"%1\", line 3.\n"},
      // A file written without its header: the first line is a record.
      {"record as first line",
       kFiveSNP,
       {"A 1 00000\nB 1 11111\n"},
       "The first line of genotype file (\"%1\") reads as the genotypes of individual A; the "
       "first line must be the header.\n"},
      {"record as first line after blank lines, full length, second file",
       kFiveSNP,
       {"h\nA 1 00000\n", "\n \nB\t2 01210\n"},
       "The first line of genotype file (\"%1\") reads as the genotypes of individual B; the "
       "first line must be the header.\n"},
      {"record as first line cdn",
       kFiveSNP,
       {"C 2 012\nB 1 11111\n"},
       "The first line of genotype file (\"%1\") reads as the genotypes of individual C; the "
       "first line must be the header.\n",
       cdn_format},
      {"chip 0", kFiveSNP, {"h\nA 0 00000\n"}, range10 + kAtA},
      {"chip 11", kFiveSNP, {"h\nA 11 00000\n"}, range10 + kAtA},
      {"chip text", kFiveSNP, {"h\nA one 00000\n"}, range10 + kAtA},
      {"chip above count",
       kFiveSNP,
       {"h\nA 3 00000\n"},
       "Chip number must be between 1 and 2 in order they appear in SNP info file.\nCheck the "
       "genotype file.\n" +
           kAtA},
      {"unknown call",
       kFiveSNP,
       {"h\nA 1 00700\n"},
       "Unknown call (7) in genotype file!!!\n" + kAtA},
      // Lines are counted in the file as it stands: blank lines before the
      // header, the header, and earlier animals.
      {"unknown call after blank lines",
       kFiveSNP,
       {"\n \nh\nB 1 00000\nC 2 01x\n"},
       "Unknown call (x) in genotype file!!!\nFile \"%1\", line 5, individual C.\n"},
      {"wrong length",
       kFiveSNP,
       {"h\nA 2 0120\n"},
       "For individual A, 3 or 5 SNP expected but 4 SNP observed.\nFile \"%1\", line 2.\n"
       "SNP info file (\"%M\") has 3 SNP on chip 2 and 5 SNP in all.\n"},
      {"no calls",
       kFiveSNP,
       {"h\nA 2\n"},
       "For individual A, 3 or 5 SNP expected but 0 SNP observed.\nFile \"%1\", line 2.\n"
       "SNP info file (\"%M\") has 3 SNP on chip 2 and 5 SNP in all.\n"},
      {"lengths differ",
       kFiveSNP,
       {"h\nA 2 012\n", "h\nB 2 01210\n"},
       "Different number of SNP on chip 2 in the input genotypes files! (3 5)\n"},
      {"header only", kFiveSNP, {"h\n"}, "No individual found in genotype file (\"%1\").\n"},
      {"empty second file",
       kFiveSNP,
       {"h\nA 1 00000\n", ""},
       "No individual found in genotype file (\"%1\").\n"},
      {"old mac line ends",
       kFiveSNP,
       {"h\rA 1 00000\rB 1 00000\r\n"},
       "Carriage return inside a line of genotype file (\"%1\"); lines must end with a line "
       "feed.\n"},
      {"old mac line ends aipl",
       kFiveSNPAipl,
       {"\r\nA 1 x 00000\rB 1 x 00000\r\n"},
       "Carriage return inside a line of genotype file (\"%1\"); lines must end with a line "
       "feed.\n",
       aipl_format},
  };
  // A fresh GenoRun per case keeps the files and options of one case out of the next; each must
  // end the process with code 1 and the exact message.
  for (const FailCase& c : cases) {
    GenoRun run;
    run.mo.DataFormat = c.format;
    run.SNPInfo(c.snp_info);
    run.GenotypeFiles(c.files);
    EXPECT_EXIT(run.PreScan(), testing::ExitedWithCode(1), AbortRegex(run.WithPaths(c.message)))
        << c.name;
  }
}

// A file written without its header whose first line is faulty: the line is
// a record all the same, judged by its animal when there is a pedigree and by
// the shape of its words when there is none.
TEST(GenoPreScanDeathTest, HeaderlessFirstLineWithAFaultStops) {
  struct Case {
    const char* name;
    bool pedigree;
    std::string first_line;
    std::string id;
  };
  const std::string id31(31, 'x');
  // With a pedigree, a first line that starts with animal A is a record whatever follows; without
  // one, the shape of its fields decides it.
  const Case cases[] = {
      {"one call short", true, "A 1 0000", "A"},
      {"one call long", true, "A 1 000000", "A"},
      {"bad call", true, "A 1 00x00", "A"},
      {"chip outside the map", true, "A 3 00000", "A"},
      {"chip word", true, "A one 00000", "A"},
      {"animal alone", true, "A", "A"},
      {"one call short, no pedigree", false, "A 1 0000", "A"},
      {"bad call, no pedigree", false, "A 2 0x0", "A"},
      {"bad first call, no pedigree", false, "A 1 70000", "A"},
      {"id over 30, no pedigree", false, id31 + " 1 00000", id31},
  };
  for (const Case& c : cases) {
    GenoRun run;
    run.SNPInfo(kFiveSNP);
    if (c.pedigree) run.Pedigree("ID Sire Dam Sex\nA 0 0 M\nB 0 0 F\n");
    // The second line is a valid full-length record, so any stop comes from the first line.
    run.Genotypes("g.txt", c.first_line + "\nB 1 11111\n");
    EXPECT_EXIT(run.PreScan(), testing::ExitedWithCode(1),
                AbortRegex(run.WithPaths("The first line of genotype file (\"%1\") reads as the "
                                         "genotypes of individual " +
                                         c.id + "; the first line must be the header.\n")))
        << c.name;
  }
}

// Headers as users write them stay headers, with a pedigree and without.
TEST(GenoPreScan, AcceptsEveryHeaderAUserMightWrite) {
  // None of these first lines reads as a record: no field is a pedigree animal, and none has an
  // identifier, a chip of the map and calls in that order.
  const char* const headers[] = {
      "ID\n",
      "ID Chip Calls\n",
      "Animal chip genotypes of the first panel\n",
      "ID\tChip\tCalls\n",
      "\xEF\xBB\xBFID Chip Calls\n",
      "\n  \nID Chip Calls\n",
      "ID Chip Calls\r\n",
      "ID 1 Calls\n",
      "1 Chip Calls\n",
      "#\n",
  };
  // The pedigree holds A and B, the animals of both records, so only the header lines are in
  // question.
  for (bool pedigree : {true, false}) {
    for (const char* header : headers) {
      GenoRun run;
      run.SNPInfo(kFiveSNP);
      if (pedigree) run.Pedigree("ID Sire Dam Sex\nA 0 0 M\nB 0 0 F\n");
      // A CRLF ending and a 3-call chip-2 line follow each header, so two records are read every
      // time.
      run.Genotypes("g.txt", std::string(header) + "A 1 00000\r\nB 2 012\n");
      EXPECT_EQ(run.PreScan(), 2) << header << pedigree;
    }
  }
}

// Thirty characters is the longest identifier accepted; the "long id" case above stops at
// thirty-one.
TEST(GenoPreScan, AcceptsThirtyCharacterIdentifiers) {
  GenoRun run;
  run.SNPInfo(kFiveSNP);
  const std::string id30(30, 'y');
  run.Genotypes("g.txt", "h\n" + id30 + " 1 00000\n");
  EXPECT_EQ(run.PreScan(), 1);
  EXPECT_EQ(RecordIDs(run.Ped()), std::vector<std::string>{id30});
}

TEST(GenoPreScanDeathTest, PhasedCallsAcceptedOnlyWithPhased) {
  for (bool phased : {false, true}) {
    GenoRun run;
    run.mo.Phased = phased;
    run.SNPInfo(kFiveSNP);
    run.Genotypes("g.txt", "h\nA 1 01237\n");
    if (phased) {
      EXPECT_EQ(run.PreScan(), 1);
    } else {
      EXPECT_EXIT(
          run.PreScan(), testing::ExitedWithCode(1),
          AbortRegex(run.WithPaths(
              "Unknown call (7) in genotype file!!!\nFile \"%1\", line 2, individual A.\n")));
    }
  }
}

}  // namespace
