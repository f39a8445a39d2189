// The SNP filters: chromosome and name exclusions, SNPs without a genotyped
// chip, the exclusion list, the HD chip and the "SNP" report block.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/unit/snpmap_support.h"

namespace snpmap_test {
namespace {

using ::testing::ExitedWithCode;
using tolvane_test::FileExists;
using tolvane_test::ReadFile;
using tolvane_test::WriteFile;

using SnpMapFilter = SnpMapTest;

// Name padded to 50 columns, as the exclusion list writes it.
std::string Col50(const std::string& name) { return name + std::string(50 - name.size(), ' '); }

// Exclusion list headers for two and three chips: the SNPID column padded to 50, then Chr, Pos and
// one "Chip n" column for each chip of the map.
const std::string kHeader2 = Col50("SNPID") + " Chr Pos      Chip 1  Chip 2 \n";
const std::string kHeader3 = Col50("SNPID") + " Chr Pos      Chip 1  Chip 2  Chip 3 \n";

// Two chips; chromosomes 1, 2 and 5.
const char kMap2[] =
    "name chr pos c1 c2\n"
    "s1 1 100 1 0\n"
    "s2 2 100 2 1\n"
    "s3 2 200 3 0\n"
    "s4 5 100 4 2\n"
    "s5 5 300 0 3\n";

// Three chips of three SNPs each; chromosome 3 holds the chip-3-only SNP e.
const char kMap3[] =
    "name chr pos c1 c2 c3\n"
    "a 1 100 1 1 0\n"
    "b 1 200 2 2 0\n"
    "c 2 100 3 0 1\n"
    "d 2 150 0 3 2\n"
    "e 3 100 0 0 3\n";

// Chromosome 2 is excluded and the file names s5, s1 and s2, so only s4 on chromosome 5 is left.
TEST_F(SnpMapFilter, ExcludesChromosomesThenNamesAndListsThemInThatOrder) {
  mo_.ExcludeChr[2] = true;
  // The count of excluded chromosomes is set alongside the flags in ExcludeChr.
  mo_.NoExcludeChr = 1;
  mo_.ExcludeSNPOn = true;
  mo_.ExcludeSNP = dir_ / "exclude.txt";
  // Unknown names and repeats are ignored; any number of names per line.
  WriteFile(mo_.ExcludeSNP, "s5 unknown s5\n\n  s1\ts2\n");
  ReadMap(kMap2);
  geno_->FilterSNPByUser();

  EXPECT_EQ(MapNames(), "s4");
  EXPECT_EQ(geno_->NoSNP, 1);
  EXPECT_EQ(geno_->NoSNPFile, 5);
  EXPECT_EQ(geno_->SNPList.Count, 5);  // excluded SNPs keep their nodes
  EXPECT_EQ(geno_->NoChr, 1);
  // NoChr and ChrNo describe only the kept chromosomes: ChrNo[1] holds the number 5 of the one
  // chromosome left.
  EXPECT_EQ(geno_->ChrNo[1], 5);
  // A kept SNP's Chr is its chromosome's index in that table (1), not the chromosome number (5).
  EXPECT_EQ(geno_->SNPMap[0]->Chr, 1);
  EXPECT_EQ(geno_->SNPList.NoSNPChip[0], 0);
  // s4 is at place 4 on chip 1 and at place 2 on chip 2, so each chip keeps one SNP; slot 0 stays
  // 0.
  EXPECT_EQ(geno_->SNPList.NoSNPChip[1], 1);
  EXPECT_EQ(geno_->SNPList.NoSNPChip[2], 1);
  // Chromosome exclusions come first (s2, s3), then the names in the exclusion file's order (s5,
  // s1); s2 is already out and is not listed again.
  EXPECT_EQ(ReadFile(ListPath()), kHeader2 + Col50("s2") + " 2   100      2       1      \n" +
                                      Col50("s3") + " 2   200      3       0      \n" +
                                      Col50("s5") + " 5   300      0       3      \n" +
                                      Col50("s1") + " 1   100      1       0      \n");
  // Filtering by the user writes no report block.
  EXPECT_EQ(TakeReport(), "");
}

// The old list's header words and numeric fields are read as names too, but none of them names a
// SNP of kMap2, so only s3 is excluded.
TEST_F(SnpMapFilter, EarlierExclusionListServesAsNameList) {
  mo_.ExcludeSNPOn = true;
  mo_.ExcludeSNP = dir_ / "old_list.txt";
  WriteFile(mo_.ExcludeSNP, kHeader2 + Col50("s3") + " 2   200      3       0      \n");
  ReadMap(kMap2);
  geno_->FilterSNPByUser();
  EXPECT_EQ(MapNames(), "s1 s2 s4 s5");
  EXPECT_EQ(geno_->NoChr, 3);  // chromosome 2 keeps s2
  // The list is written again with s3 alone, in the same layout.
  EXPECT_EQ(ReadFile(ListPath()), kHeader2 + Col50("s3") + " 2   200      3       0      \n");
}

TEST_F(SnpMapFilter, NothingExcludedLeavesNoListAndCountsChips) {
  ReadMap(kMap2);
  geno_->FilterSNPByUser();
  // With nothing excluded, no list file is made at all.
  EXPECT_FALSE(FileExists(ListPath()));
  EXPECT_EQ(geno_->NoSNP, 5);
  // Chip 1 holds s1 to s4, and chip 2 holds s2, s4 and s5.
  EXPECT_EQ(geno_->SNPList.NoSNPChip[1], 4);
  EXPECT_EQ(geno_->SNPList.NoSNPChip[2], 3);
}

TEST_F(SnpMapFilter, ExcludingEverySNPStops) {
  // Excluding chromosomes 1, 2 and 5 leaves no SNP, and the run stops with exit code 1.
  for (int chr : {1, 2, 5}) mo_.ExcludeChr[chr] = true;
  mo_.NoExcludeChr = 3;
  ReadMap(kMap2);
  EXPECT_EXIT(geno_->FilterSNPByUser(), ExitedWithCode(1),
              ::testing::Eq(AbortOutput("All SNPs are excluded!\n")));
}

TEST_F(SnpMapFilter, SexChromosomeLosingAllItsSNPsStops) {
  // ChrX is given as a chromosome number before the map is read.
  geno_->ChrX = 5;
  mo_.ExcludeSNPOn = true;
  mo_.ExcludeSNP = dir_ / "exclude.txt";
  WriteFile(mo_.ExcludeSNP, "s4 s5\n");
  ReadMap(kMap2);
  // Reading the map turns it into the chromosome's index: 5 is the third of chromosomes 1, 2 and
  // 5.
  EXPECT_EQ(geno_->ChrX, 3);
  // Excluding s4 and s5 empties the sex chromosome; the message names it by its number, 5,
  // together with the SNP info file.
  EXPECT_EXIT(
      geno_->FilterSNPByUser(), ExitedWithCode(1),
      ::testing::Eq(AbortOutput("Chromosome 5 cannot be found in \"" + mo_.SNPInfoFile + "\"\n")));
}

TEST_F(SnpMapFilter, MissingExclusionFileStops) {
  mo_.ExcludeSNPOn = true;
  mo_.ExcludeSNP = dir_ / "absent.txt";
  ReadMap(kMap2);
  // The message quotes the path in brackets, followed by the system's error text.
  EXPECT_EXIT(geno_->FilterSNPByUser(), ExitedWithCode(1),
              ::testing::Eq(AbortOutput("Could not open [" + mo_.ExcludeSNP +
                                        "]; No such file or directory\n")));
}

TEST_F(SnpMapFilter, SNPsOfChipsWithoutAnimalsLeaveAndTheBlockShowsTheOverlap) {
  ReadMap(kMap3);
  geno_->FilterSNPByUser();
  // Only chips 1 and 2 have genotyped animals, so e, found on chip 3 alone, leaves.
  SetChipGtyp({1, 2});
  // The dropped counts are set by hand; they only feed the warning lines of the block.
  geno_->SNPList.NoSNPDropped[1] = 1;
  geno_->SNPList.NoSNPDropped[2] = 4;
  // OutputPermission is global, so it is restored and later tests see their own setting.
  const int saved_permission = OutputPermission;
  OutputPermission = 0640;
  geno_->FilterSNP();
  OutputPermission = saved_permission;

  EXPECT_EQ(MapNames(), "a b c d");
  EXPECT_EQ(geno_->HDChip, 1);  // chips 1 and 2 tie at 3 SNPs
  EXPECT_EQ(geno_->SNPList.NoSNPChip[1], 3);
  EXPECT_EQ(geno_->SNPList.NoSNPChip[2], 3);
  // Chip 3 keeps c and d, which are also on chips with animals.
  EXPECT_EQ(geno_->SNPList.NoSNPChip[3], 2);
  EXPECT_EQ(geno_->NoChr, 2);
  // Created by the append of this step: header first, and the run's permission.
  EXPECT_EQ(ReadFile(ListPath()),
            kHeader3 + Col50("e") + " 3   100      0       0       3      \n");
  EXPECT_EQ(tolvane_test::FileMode(ListPath()), 0640);
  // Off the diagonal are the SNPs two chips share: a and b on chips 1 and 2, c on chips 1 and 3, d
  // on chips 2 and 3. The chromosome and total counts are those of the SNP info file, and the
  // excluded count is e alone.
  EXPECT_EQ(
      TakeReport(),
      "-------------------------------- SNP ---------------------------------\n"
      "No. chromosomes                               : 3\n"
      "No. SNP in total                              : 5\n"
      "No. SNP excluded                              : 1\n"
      "No. SNP considered                            : 4\n"
      "No. chip(s)                                   : 3\n"
      "HD chip                                       : chip 1\n"
      "\n"
      "No. SNP on chip (off diags are SNP in common)\n"
      "             Chip 1      Chip 2      Chip 3 \n"
      "Chip 1            3\n"
      "Chip 2            2           3\n"
      "Chip 3            1           1           2\n"
      "\n"
      "Warning:      1 SNP had no genotype in panel 1  (They were excluded from all panels).\n"
      "Warning:      4 SNP had no genotype in panel 2  (They were excluded from panel 2).\n"
      "----------------------------------------------------------------------\n"
      "\n");
}

// The user excludes a; with animals on chip 2 only, c and e, which chip 2 lacks, leave in the
// second step.
TEST_F(SnpMapFilter, SecondFilterAppendsToTheUsersList) {
  mo_.ExcludeSNPOn = true;
  mo_.ExcludeSNP = dir_ / "exclude.txt";
  WriteFile(mo_.ExcludeSNP, "a\n");
  ReadMap(kMap3);
  geno_->FilterSNPByUser();
  SetChipGtyp({2});
  geno_->FilterSNP();
  EXPECT_EQ(MapNames(), "b d");
  EXPECT_EQ(geno_->HDChip, 2);
  EXPECT_EQ(geno_->NoChr, 2);
  // The second step's SNPs are added after the user's a, each line in the three-chip layout.
  EXPECT_EQ(ReadFile(ListPath()), kHeader3 + Col50("a") +
                                      " 1   100      1       1       0      \n" + Col50("c") +
                                      " 2   100      3       0       1      \n" + Col50("e") +
                                      " 3   100      0       0       3      \n");
  // The counts take in both steps: 1 excluded by the user plus 2 for the chip, leaving b and d.
  const std::string report = TakeReport();
  EXPECT_NE(report.find("No. chromosomes                               : 3\n"
                        "No. SNP in total                              : 5\n"
                        "No. SNP excluded                              : 3\n"
                        "No. SNP considered                            : 2\n"),
            std::string::npos)
      << report;
}

// kMap2 puts every SNP on chip 1 or chip 2, so with both chips genotyped none leaves.
TEST_F(SnpMapFilter, NothingToFilterLeavesNoListAndNoWarnings) {
  ReadMap(kMap2);
  geno_->FilterSNPByUser();
  SetChipGtyp({1, 2});
  geno_->FilterSNP();
  EXPECT_FALSE(FileExists(ListPath()));
  const std::string report = TakeReport();
  EXPECT_NE(report.find("No. SNP excluded                              : 0\n"), std::string::npos);
  EXPECT_EQ(report.find("Warning"), std::string::npos);
  // Without warnings, the matrix's last row runs straight into the closing rule; chips 1 and 2
  // share s2 and s4.
  EXPECT_NE(report.find("Chip 2            2           3\n-----"), std::string::npos) << report;
}

// The chips given animals, and the HD chip expected for them.
struct HDCase {
  std::vector<int> gtyp;
  int hd_chip;
};

// "chips_1_3" for animals on chips 1 and 3.
std::string HDCaseName(const HDCase& c) {
  std::string name = "chips";
  for (int chip : c.gtyp) name += "_" + std::to_string(chip);
  return name;
}
void PrintTo(const HDCase& c, std::ostream* os) { *os << HDCaseName(c); }

class SnpMapFilterHD : public SnpMapTest, public ::testing::WithParamInterface<HDCase> {};

// Chip 1 holds w; chip 2 holds w, x and y; chip 3 holds x, y and z. Among the chips with animals
// the one with most SNPs wins, and a tie goes to the lower number: {1,3} gives 3 and {2,3} gives
// 2.
TEST_P(SnpMapFilterHD, ChipWithAnimalsAndMostSNPsLowerOnTies) {
  // Chip 1: 1 SNP, chip 2: 3 SNPs, chip 3: 3 SNPs.
  ReadMap("h\nw 1 1 1 1 0\nx 1 2 0 2 1\ny 1 3 0 3 2\nz 1 4 0 0 3\n");
  geno_->FilterSNPByUser();
  // ChipGtyp is set directly here, marking the chips that have genotyped animals.
  for (int c : GetParam().gtyp) geno_->SNPList.ChipGtyp[c] = 1;
  geno_->FilterSNP();
  EXPECT_EQ(geno_->HDChip, GetParam().hd_chip);
}

INSTANTIATE_TEST_SUITE_P(Chips, SnpMapFilterHD,
                         ::testing::Values(HDCase{{1}, 1}, HDCase{{1, 2}, 2}, HDCase{{2, 3}, 2},
                                           HDCase{{1, 3}, 3}, HDCase{{3}, 3}),
                         [](const ::testing::TestParamInfo<HDCase>& p) {
                           return HDCaseName(p.param);
                         });

// With no ChipGtyp set, no chip has animals, so every SNP leaves and the run stops.
TEST_F(SnpMapFilter, NoChipWithAnimalsStops) {
  ReadMap(kMap2);
  geno_->FilterSNPByUser();
  EXPECT_EXIT(geno_->FilterSNP(), ExitedWithCode(1),
              ::testing::Eq(AbortOutput("All SNPs are excluded!\n")));
}

TEST_F(SnpMapFilter, EverySNPTakenOffItsChipsStops) {
  ReadMap(kMap2);
  geno_->FilterSNPByUser();
  SetChipGtyp({1});
  // Place 0 on chip 1 takes each SNP off the one chip with animals, so none is left.
  for (int i = 0; i < geno_->NoSNP; ++i) geno_->SNPMap[static_cast<size_t>(i)]->ChipOrder[1] = 0;
  EXPECT_EXIT(geno_->FilterSNP(), ExitedWithCode(1),
              ::testing::Eq(AbortOutput("All SNPs are excluded!\n")));
}

}  // namespace
}  // namespace snpmap_test
