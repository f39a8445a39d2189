// Pieces of the population stage reachable without a whole run: which
// animals lose their family phase, the thinned pseudo chip of large windows
// (and which windows take it), and the sub-segment levels of a segment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/func_genotype_prg.h"
#include "impute/result/stat.h"
#include "tests/unit/pop_support.h"

namespace {

using pop_test::PopEngine;

constexpr int kHD = 1;
constexpr int kNone = -2;  // parent unknown (the pedigree's record 0)

// A parent: its chip (kNone for the unknown parent) and its HD progeny.
struct Parent {
  int chip;
  int hd_prg;
};

struct DropCase {
  const char* what;
  Parent sire;
  Parent dam;
  int chip;  // the animal's own chip (0 = added animal)
  int own;   // its HD progeny
  double miss_fam;
  double accuracy;
  bool dropped;
};

constexpr Parent kUnknown = {kNone, 0};

// Runs the drop of family phase on one animal with parents as the case says;
// returns the animal's row afterwards and its MissFam.
std::string Drop(const DropCase& c, int role, double& miss_fam) {
  PopEngine e({"1111111111", "1010101010"}, kHD);
  const int sire = c.sire.chip == kNone ? 0 : e.Animal(c.sire.chip, "5555555555", 'm');
  const int dam = c.dam.chip == kNone ? 0 : e.Animal(c.dam.chip, "5555555555", 'f');
  const int a = e.Animal(c.chip, "0123456789", 'f', sire, dam);
  e.Wire();
  std::vector<SPrgInfo> prg(static_cast<size_t>(a) + 1);
  for (SPrgInfo& p : prg) p.NoPrgChip.assign(3, 0);
  if (sire > 0) prg[static_cast<size_t>(sire)].NoPrgChip[kHD] = c.sire.hd_prg;
  if (dam > 0) prg[static_cast<size_t>(dam)].NoPrgChip[kHD] = c.dam.hd_prg;
  prg[static_cast<size_t>(a)].NoPrgChip[kHD] = c.own;
  for (int k = 0; k <= a; ++k) e.Rec(k).PrgInfo = &prg[static_cast<size_t>(k)];
  e.imp.EHI.assign(static_cast<size_t>(a) + 1, SEHIStat{});
  for (int k = 1; k < a; ++k) e.imp.LGI[k].PopRole = 0;  // only the animal in hand
  e.imp.LGI[a].PopRole = static_cast<unsigned char>(role);
  e.imp.EHI[static_cast<size_t>(a)].MissFam = c.miss_fam;
  e.imp.EHI[static_cast<size_t>(a)].HapAccuracy = c.accuracy;
  e.imp.DropFamilyPhase();
  miss_fam = e.imp.EHI[static_cast<size_t>(a)].MissFam;
  return e.Codes(a);
}

TEST(PopDropFamilyPhase, UnanchoredFewProgenyHighMissingAndLowAccuracyLosePhase) {
  const DropCase cases[] = {
      // Both parents unknown: anchored, only the accuracy decides.
      {"unknown parents, accuracy 0.9", kUnknown, kUnknown, kHD, 0, 0.0, 0.9, false},
      {"unknown parents, accuracy 0.51", kUnknown, kUnknown, kHD, 0, 0.0, 0.51, false},
      {"unknown parents, accuracy 0.5", kUnknown, kUnknown, kHD, 0, 0.0, 0.5, true},
      {"unknown parents, no accuracy", kUnknown, kUnknown, 2, 0, 0.0, 0.0, true},
      {"unknown parents, missing 0.9", kUnknown, kUnknown, kHD, 0, 0.9, 0.9, false},
      {"added animal, no accuracy", kUnknown, kUnknown, 0, 0, 0.0, 0.0, false},
      // A genotyped parent anchors, whatever the other.
      {"genotyped sire, added dam", {2, 0}, {0, 0}, kHD, 0, 0.9, 0.9, false},
      {"added sire, genotyped dam, accuracy 0.2", {0, 0}, {kHD, 0}, kHD, 0, 0.0, 0.2, true},
      // An added parent and no genotyped one: not anchored.
      {"added sire, unknown dam, few progeny", {0, 9}, kUnknown, kHD, 7, 0.0, 1.0, true},
      {"unknown sire, added dam, few progeny", kUnknown, {0, 9}, kHD, 7, 0.0, 1.0, true},
      {"two added parents, few progeny", {0, 9}, {0, 9}, kHD, 7, 0.0, 1.0, true},
      {"added animal, added sire, few progeny", {0, 0}, kUnknown, 0, 0, 0.0, 1.0, true},
      {"sire with 10 HD progeny", {0, 10}, kUnknown, kHD, 0, 0.3, 0.9, false},
      {"dam with 10 HD progeny", {0, 0}, {0, 10}, kHD, 0, 0.3, 0.9, false},
      {"own 8 HD progeny", {0, 0}, kUnknown, kHD, 8, 0.3, 0.9, false},
      {"enough progeny, missing above 0.3", {0, 10}, kUnknown, kHD, 0, 0.31, 0.9, true},
      {"enough progeny, low accuracy", {0, 10}, kUnknown, kHD, 0, 0.0, 0.5, true},
      {"added animal, enough progeny, no accuracy", {0, 10}, kUnknown, 0, 0, 0.0, 0.0, false},
  };
  for (const DropCase& c : cases) {
    for (int role : {2, 3}) {
      double miss_fam = -1;
      const std::string row = Drop(c, role, miss_fam);
      // Half-known codes become 5, phased heterozygotes 1; MissFam the share
      // of 5s in the row.
      EXPECT_EQ(row, c.dropped ? "0121155555" : "0123456789") << c.what << " role " << role;
      EXPECT_DOUBLE_EQ(miss_fam, c.dropped ? 0.5 : c.miss_fam) << c.what << " role " << role;
    }
    double miss_fam = -1;
    EXPECT_EQ(Drop(c, 0, miss_fam), "0123456789") << c.what << ": not a target";
  }
}

struct ThinCase {
  const char* what;
  int chip_snps;           // chip SNPs on the chromosome, every other map SNP
  int window;              // the window's chip SNPs
  int thinned;             // T
  std::vector<int> first;  // chip places of the first picked SNPs
  int last;                // chip place of the last picked SNP
};

TEST(PopPseudoChip, LargeWindowKeepsTEvenlySpreadChipSNPsNumberedFromOne) {
  const ThinCase cases[] = {
      {"30,000 SNPs, window 3000: every second", 30000, 3000, 15000, {1, 3, 5, 7}, 29999},
      {"1501 SNPs, window 1501: all but the last", 1501, 1501, 1500, {1, 2, 3, 4}, 1500},
      {"3000 SNPs, window 1501: 2998", 3000, 1501, 2998, {1, 2, 3, 4}, 2999},
      {"4500 SNPs, window 4500: every third", 4500, 4500, 1500, {1, 4, 7, 10}, 4498},
      {"3001 SNPs, window 2000", 3001, 2000, 2250, {1, 2, 3, 5}, 3000},
  };
  for (const ThinCase& c : cases) {
    std::string on(static_cast<size_t>(2 * c.chip_snps), '0');
    for (int k = 0; k < c.chip_snps; ++k) on[static_cast<size_t>(2 * k + 1)] = '1';
    PopEngine e({on}, kHD);
    e.Wire();
    for (int k = 0; k < e.imp.NoSNPChr; ++k) e.imp.SNPMap[k]->ChipOrder[0] = 7;  // stale
    SSegmInfo w = pop_test::Window(e, kHD, c.window, 0.65);
    int t = -1;
    ASSERT_TRUE(e.imp.ThinPseudoChip(kHD, w, t)) << c.what;
    EXPECT_EQ(t, c.thinned) << c.what;
    // The picked SNPs in map order with their chip places.
    std::vector<int> places;
    int p = 0;
    for (int k = 0; k < e.imp.NoSNPChr; ++k) {
      const SSNPInfo& s = *e.imp.SNPMap[k];
      if (s.ChipOrder[0] == 0) continue;
      ASSERT_GT(s.ChipOrder[kHD], 0) << c.what << ": off-chip SNP " << k;
      ASSERT_EQ(s.ChipOrder[0], ++p) << c.what;
      places.push_back(s.ChipOrder[kHD]);
    }
    ASSERT_EQ(static_cast<int>(places.size()), c.thinned) << c.what;
    EXPECT_EQ(std::vector<int>(places.begin(), places.begin() + 4), c.first) << c.what;
    EXPECT_EQ(places.back(), c.last) << c.what;
  }
}

TEST(PopPseudoChip, WindowWhoseThinningWouldKeepNothingIsSkipped) {
  PopEngine e({"0100"}, kHD);
  e.Wire();
  SSegmInfo w = pop_test::Window(e, kHD, 1501, 0.65);  // 1 x 1500 / 1501 = 0
  int t = -1;
  EXPECT_FALSE(e.imp.ThinPseudoChip(kHD, w, t));
}

struct LevelCase {
  int chip_snps;  // of the segment
  std::vector<int> sizes;
  std::vector<double> overlaps;
};

TEST(PopSubLevels, SegmentSizeGivesUpToTwoSmallerLevels) {
  const LevelCase cases[] = {
      {150, {60, 41}, {0.65, 0.585}}, {250, {75}, {0.65}}, {20, {13, 9}, {0.5, 0.45}},
      {8, {5, 4}, {0.44, 0.396}},     {7, {}, {}},         {3, {}, {}},
  };
  for (const LevelCase& c : cases) {
    PopEngine e({std::string(static_cast<size_t>(c.chip_snps), '1')}, kHD);
    e.Wire();
    SSegmData s;
    s.StartSNP = 0;
    s.EndSNP = c.chip_snps - 1;
    s.NoChipSNP = c.chip_snps;
    const SSegmInfo run = pop_test::Window(e, kHD, c.chip_snps, 0.65, 0.98);
    SSubLevels levels;
    // Mode 2 on the HD chip builds no sub-libraries: only the levels.
    e.imp.MakeSubLevels(s, run, 2, 0.0, 0.0, levels);
    ASSERT_EQ(levels.NoLevel, static_cast<int>(c.sizes.size())) << c.chip_snps;
    for (int i = 0; i < levels.NoLevel; ++i) {
      const SSegmInfo& l = levels.Level[i];
      EXPECT_EQ(l.NoSNP, c.sizes[static_cast<size_t>(i)]) << c.chip_snps;
      EXPECT_NEAR(l.Overlap, c.overlaps[static_cast<size_t>(i)], 1e-12) << c.chip_snps;
      EXPECT_EQ(l.StartSNP, 0);
      EXPECT_EQ(l.EndSNP, c.chip_snps - 1);
      EXPECT_EQ(l.NoChipSNP, c.chip_snps);
      EXPECT_EQ(l.SegmChip, kHD);
      EXPECT_DOUBLE_EQ(l.Similarity, 0.98);
      EXPECT_FALSE(l.SegmData.empty()) << c.chip_snps << " level " << i;
    }
  }
}

// Whether RunChipWindows thinned the chip for a window of the given size:
// entry 0 of ChipOrder is rewritten only on the pseudo-chip path.
bool RunsOnPseudoChip(int window) {
  PopEngine e({std::string(1501, '1')}, kHD);
  e.Animal(kHD, std::string(1501, '0'));
  e.Wire();
  e.imp.EHI.assign(2, SEHIStat{});
  for (int k = 0; k < e.imp.NoSNPChr; ++k) e.imp.SNPMap[k]->ChipOrder[0] = 7;
  e.imp.Pop.ChrSw[kHD] = {pop_test::Window(e, kHD, window, 0.65)};
  e.imp.RunChipWindows(kHD);
  return e.imp.SNPMap[0]->ChipOrder[0] != 7;
}

TEST(PopPseudoChip, WindowOf1500ChipSNPsRunsOnItsChipAnd1501OnThePseudoChip) {
  EXPECT_FALSE(RunsOnPseudoChip(1500));
  EXPECT_TRUE(RunsOnPseudoChip(1501));
}

}  // namespace
