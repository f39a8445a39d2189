// Map order, the stop on two SNPs at one position, the name index, and the
// chromosome table with its "Chromosome" report block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/unit/snpmap_support.h"

namespace snpmap_test {
namespace {

using ::testing::ExitedWithCode;

using SnpMapOrder = SnpMapTest;

// Printed only when the map needs sorting.
const char kRemark[] =
    "Remark: SNPs are not sorted based on chromosome number and position!\n"
    "Sorting SNPs... done.\n";

// Chromosomes 29, 5, 2 and 1 in no order; two chips.
const char kUnsortedMap[] =
    "name chr pos c1 c2\n"
    "x29b 29 2250000 1 1\n"
    "x5b 5 3000000 2 2\n"
    "x1b 1 2500 3 0\n"
    "x29a 29 1000000 4 3\n"
    "x2 2 7 5 0\n"
    "x5a 5 500000 0 4\n"
    "x1a 1 1000 6 5\n";

// Runs the filters as a run does before the map order, every chip with animals.
void RunFilters(CGenotype& g) {
  g.FilterSNPByUser();
  // Marking every chip as genotyped keeps FilterSNP from dropping SNPs for lack of animals; only
  // SNPs on no chip at all would leave.
  for (int c = 1; c <= g.SNPList.NoChip; ++c) g.SNPList.ChipGtyp[c] = 1;
  g.FilterSNP();
}

// Chromosomes go 1, 2, 5, 29, with positions ascending within each; the filter report is taken
// first so that only the sort's output is compared.
TEST_F(SnpMapOrder, UnsortedMapIsSortedByChromosomeNumberThenPositionWithRemark) {
  ReadMap(kUnsortedMap);
  RunFilters(*geno_);
  TakeReport();
  geno_->SortSNPChrPos();
  EXPECT_EQ(MapNames(), "x1a x1b x2 x5a x5b x29a x29b");
  EXPECT_EQ(TakeReport(), kRemark);
}

TEST_F(SnpMapOrder, SortedMapGetsNoRemark) {
  // A map already in chromosome and position order is kept as it is and prints nothing; position 0
  // is accepted.
  ReadMap("h\na 1 5 1\nb 1 6 2\nc 2 1 3\nd 10 0 4\n");
  RunFilters(*geno_);
  TakeReport();
  geno_->SortSNPChrPos();
  EXPECT_EQ(MapNames(), "a b c d");
  EXPECT_EQ(TakeReport(), "");
}

// Chromosome order is by number, not by the text: 10 follows 9.
TEST_F(SnpMapOrder, ChromosomeNumberOrderIsNumeric) {
  // Text order would give 10, 100, 9.
  ReadMap("h\nt10 10 5 1\nt9 9 5 2\nt100 100 1 3\n");
  RunFilters(*geno_);
  geno_->SortSNPChrPos();
  EXPECT_EQ(MapNames(), "t9 t10 t100");
}

TEST_F(SnpMapOrder, RandomMapsMatchAReferenceSortAndTheNameIndexFindsAll) {
  // A fixed seed gives the same maps on every run.
  std::mt19937 rng(20240517);
  const int chr_numbers[] = {1, 3, 7, 12, 30, 100};
  for (int round = 0; round < 4; ++round) {
    std::vector<std::tuple<int, int, std::string>> snps;
    for (int chr : chr_numbers) {
      std::vector<int> positions(400);
      // Positions k*37+round are distinct within a chromosome, so no two SNPs share a position and
      // the sort never stops; taking 150 of 400 after a shuffle leaves uneven gaps.
      for (size_t k = 0; k < positions.size(); ++k) positions[k] = static_cast<int>(k) * 37 + round;
      std::shuffle(positions.begin(), positions.end(), rng);
      for (int k = 0; k < 150; ++k)
        snps.emplace_back(chr, positions[static_cast<size_t>(k)],
                          "r" + std::to_string(chr) + "_" + std::to_string(k));
    }
    // Shuffling the whole list mixes the chromosomes before the map text is built; each SNP's
    // chip-1 place is its line.
    std::shuffle(snps.begin(), snps.end(), rng);
    std::string text = "name chr pos c1\n";
    for (size_t k = 0; k < snps.size(); ++k)
      text += std::get<2>(snps[k]) + " " + std::to_string(std::get<0>(snps[k])) + " " +
              std::to_string(std::get<1>(snps[k])) + " " + std::to_string(k + 1) + "\n";
    // A fresh CGenotype for each round keeps earlier maps out of the state.
    geno_ = std::make_unique<CGenotype>();
    ReadMap(text);
    RunFilters(*geno_);
    geno_->SortSNPChrPos();

    // Tuples sort by chromosome, then position; the name never decides because positions differ.
    std::sort(snps.begin(), snps.end());
    std::string expected;
    for (size_t k = 0; k < snps.size(); ++k) expected += (k > 0 ? " " : "") + std::get<2>(snps[k]);
    ASSERT_EQ(MapNames(), expected) << "round " << round;

    // The name index lists map indices in strictly ascending strcmp order of the names.
    for (int i = 1; i < geno_->NoSNP; ++i)
      ASSERT_LT(
          strcmp(
              geno_->SNPMap[static_cast<size_t>(geno_->SNPNameIdx[static_cast<size_t>(i - 1)])]
                  ->Name,
              geno_->SNPMap[static_cast<size_t>(geno_->SNPNameIdx[static_cast<size_t>(i)])]->Name),
          0);
    // Binary search over that index gives back each SNP's map position.
    for (int i = 0; i < geno_->NoSNP; ++i)
      ASSERT_EQ(geno_->BinarySearchSNPID_Idx(geno_->SNPMap[static_cast<size_t>(i)]->Name), i);
  }
}

// The listing line of one SNP of a group: its name and its line in the SNP
// info file at `path`.
std::string SNPAt(const std::string& name, const std::string& path, int line_no) {
  return "  " + name + " in SNP info file (\"" + path + "\"), line " + std::to_string(line_no) +
         "\n";
}

// p1 and p2 share position 1000 on chromosome 3, and q1 to q3 share position 5 on chromosome 7;
// q4, at 5 on chromosome 8, forms no group. Every group is listed before the abort, with
// chromosome numbers in two digits.
TEST_F(SnpMapOrder, SamePositionsAreListedInMapOrderAndStop) {
  // Already in order: no remark, only the groups, each SNP with its line
  // (the header and blank lines counted).
  ReadMap("h\np1 3 1000 1\np2 3 1000 2\np3 3 1001 3\n\nq1 7 5 4\nq2 7 5 5\nq3 7 5 6\nq4 8 5 7\n");
  RunFilters(*geno_);
  const std::string& path = mo_.SNPInfoFile;
  EXPECT_EXIT(geno_->SortSNPChrPos(), ExitedWithCode(1),
              ::testing::Eq("Error - SNPs with the same physical position found:\n"
                            "2 SNPs at position      1000 Chromosome 03\n" +
                            SNPAt("p1", path, 2) + SNPAt("p2", path, 3) +
                            "3 SNPs at position         5 Chromosome 07\n" + SNPAt("q1", path, 6) +
                            SNPAt("q2", path, 7) + SNPAt("q3", path, 8) + "Aborted.\n"));
}

TEST_F(SnpMapOrder, SamePositionsFoundAfterSorting) {
  // Groups appear in sorted order, chromosome 3 before 120, yet each SNP keeps its line from the
  // file; the remark comes first because the map was unsorted.
  ReadMap("h\nq1 120 5 1\np1 3 1000 2\nq2 120 5 3\np2 3 1000 4\n");
  RunFilters(*geno_);
  const std::string& path = mo_.SNPInfoFile;
  EXPECT_EXIT(geno_->SortSNPChrPos(), ExitedWithCode(1),
              ::testing::Eq(std::string(kRemark) +
                            "Error - SNPs with the same physical position found:\n"
                            "2 SNPs at position      1000 Chromosome 03\n" +
                            SNPAt("p1", path, 3) + SNPAt("p2", path, 5) +
                            "2 SNPs at position         5 Chromosome 120\n" + SNPAt("q1", path, 2) +
                            SNPAt("q2", path, 4) + "Aborted.\n"));
}

TEST_F(SnpMapOrder, ChromosomeTableOverTheSortedMap) {
  // The sex chromosome is given by number before the map is read.
  geno_->ChrX = 29;
  ReadMap(kUnsortedMap);
  RunFilters(*geno_);
  geno_->SortSNPChrPos();
  TakeReport();
  geno_->GetChrInfo();
  const CGenotype& g = *geno_;
  ASSERT_EQ(g.NoChr, 4);
  struct Expected {
    int first, last, no_snp, chip1, chip2;
    std::vector<int> idx1, idx2;
    double mb;
  };
  // For chromosomes 1, 2, 5 and 29: the first and last map index, the SNP count, the count per
  // chip, the chromosome-relative indices of each chip's SNPs, and the length in Mb from first to
  // last position, for example (2500 - 1000) / 1e6 = 0.0015 for chromosome 1; a single SNP gives
  // 0.
  const Expected expected[] = {{0, 1, 2, 2, 1, {0, 1}, {0}, 0.0015},
                               {2, 2, 1, 1, 0, {0}, {}, 0.0},
                               {3, 4, 2, 1, 2, {1}, {0, 1}, 2.5},
                               {5, 6, 2, 2, 2, {0, 1}, {0, 1}, 1.25}};
  for (int k = 1; k <= 4; ++k) {
    const Expected& e = expected[k - 1];
    const SChrInfo& chr = g.Chr[k];
    EXPECT_EQ(chr.FirstSNP, e.first) << k;
    EXPECT_EQ(chr.LastSNP, e.last) << k;
    EXPECT_EQ(chr.NoSNP, e.no_snp) << k;
    EXPECT_EQ(chr.NoSNPChip[1], e.chip1) << k;
    EXPECT_EQ(chr.NoSNPChip[2], e.chip2) << k;
    EXPECT_EQ(chr.ChipSNPIdx[1], e.idx1) << k;
    EXPECT_EQ(chr.ChipSNPIdx[2], e.idx2) << k;
    EXPECT_DOUBLE_EQ(chr.LengthMb, e.mb) << k;
  }
  // Entries past the last chromosome stay empty.
  EXPECT_EQ(g.Chr[5].NoSNP, 0);
  // Lengths print with two decimals, so 0.0015 shows as 0.00. Overall sums the lengths to 3.75 and
  // the chip counts to 2+1+1+2 = 6 and 1+0+2+2 = 5.
  EXPECT_EQ(TakeReport(),
            "----------------------------- Chromosome -----------------------------\n"
            "Chr        Length(MB) No. SNP\n"
            "                          Chip 1     Chip 2 \n"
            "1              0.00          2          1\n"
            "2              0.00          1          0\n"
            "5              2.50          1          2\n"
            "29  (Sex)      1.25          2          2  (sexes unknown: no pedigree)\n"
            "Overall        3.75          6          5\n"
            "----------------------------------------------------------------------\n"
            "\n");
}

// Sexes come from a pedigree file: with one the sex chromosome's row carries
// no note, without one it says the sexes are unknown.
TEST_F(SnpMapOrder, SexChromosomeRowSaysWhetherSexesAreKnown) {
  // Each pass starts from a fresh CGenotype, once without a pedigree file and once with one.
  for (const int no_ped_file : {0, 1}) {
    SCOPED_TRACE(no_ped_file);
    geno_ = std::make_unique<CGenotype>();
    geno_->ChrX = 29;
    mo_.NoPedFile = no_ped_file;
    ReadMap(kUnsortedMap);
    RunFilters(*geno_);
    geno_->SortSNPChrPos();
    TakeReport();
    geno_->GetChrInfo();
    const std::string report = TakeReport();
    const std::string row = "\n29  (Sex)      1.25          2          2";
    EXPECT_NE(report.find(row + (no_ped_file == 0 ? "  (sexes unknown: no pedigree)\n" : "\n")),
              std::string::npos)
        << report;
    // Chromosome 5's row is the same with or without a pedigree.
    EXPECT_NE(report.find("\n5              2.50          1          2\n"), std::string::npos)
        << "other rows never carry the note";
  }
}

TEST_F(SnpMapOrder, FreeMemReleasesTheChromosomeTable) {
  ReadMap(kUnsortedMap);
  RunFilters(*geno_);
  geno_->SortSNPChrPos();
  geno_->GetChrInfo();
  // FreeMem empties the chromosome table, the map and the SNP list's counts.
  geno_->FreeMem();
  EXPECT_TRUE(geno_->Chr[1].ChipSNPIdx[1].empty());
  EXPECT_TRUE(geno_->SNPMap.empty());
  EXPECT_EQ(geno_->SNPList.Count, 0);
  EXPECT_EQ(geno_->SNPList.NoSNPChip[1], 0);
}

}  // namespace
}  // namespace snpmap_test
