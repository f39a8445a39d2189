// Segment haplotype libraries from tiny source sets: identical haplotypes
// counted, sub-library counts summed, the adaptive cutoff, merge and
// no-merge, masks, and a male's single haplotype on the sex chromosome.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "impute/pop/code_bits.h"
#include "support/func_utilities.h"
#include "tests/unit/pop_support.h"

namespace {

using pop_test::PopEngine;
using pop_test::Window;

std::string RowText(const SHapData& lib, int h) {
  std::string s;
  for (int k = 0; k < lib.Len; ++k) s += static_cast<char>('0' + lib.Row(h).At(k));
  return s;
}

// A chip over n SNPs that holds every first, second or third SNP at random.
std::string SparseChip(int n, std::mt19937& rnd) {
  std::string chip(static_cast<size_t>(n), '0');
  for (int k = 0; k < n; k += 1 + static_cast<int>(rnd() % 3)) chip[static_cast<size_t>(k)] = '1';
  return chip;
}

// Library of the single segment of a whole-chromosome window on chip 1.
SSegmData OneSegment(PopEngine& e) {
  SSegmInfo w = Window(e, 1, e.imp.NoSNPChr, 0.5);
  e.imp.GetSegmData(&w);
  return w.SegmData.at(0);
}

TEST(PopHapLib, IdenticalHaplotypesAreCountedMostFrequentFirst) {
  PopEngine e({"1111"});
  const int a = e.Animal(1, "3344");  // 1122 | 2211
  const int b = e.Animal(1, "3344");
  const int c = e.Animal(1, "0022");  // 1122 | 1122
  e.Wire();
  e.References({a, b, c});
  SSegmData s = OneSegment(e);
  double cutoff = -1;
  e.imp.GetHapLib(s, CImpute::kRefSources, HapLibKind::kSpan, cutoff);
  ASSERT_EQ(s.HapLib.NoHap, 2);
  EXPECT_EQ(s.HapLib.NoCand, 6);
  EXPECT_EQ(RowText(s.HapLib, 0), "1122");
  EXPECT_EQ(s.HapLib.Count[0], 4);
  EXPECT_EQ(RowText(s.HapLib, 1), "2211");
  EXPECT_EQ(s.HapLib.Count[1], 2);
  EXPECT_DOUBLE_EQ(cutoff, 0.0) << "the largest share when no candidate passes the limit";
  // Allele-1 masks of the four chip SNPs: bits 63..60.
  EXPECT_EQ(s.HapLib.Mask1[0], 0xC000000000000000ULL);
  EXPECT_EQ(s.HapLib.Mask1[1], 0x3000000000000000ULL);
  EXPECT_TRUE(s.HapLib.Mask2.empty());
}

TEST(PopHapLib, SourceCallsBelowTheThresholdReadAsMissing) {
  PopEngine e({"11111"}, 2);  // chip 1 is not the HD chip: threshold max(20, 254 g^2)
  const int a = e.Animal(1, "00000");
  e.GP(a)[0] = 19;
  e.Wire();
  e.References({a});
  SSegmData s = OneSegment(e);
  double cutoff = -1;
  e.imp.GetHapLib(s, CImpute::kRefSources, HapLibKind::kSpan, cutoff);
  ASSERT_EQ(s.HapLib.NoHap, 1);
  EXPECT_EQ(RowText(s.HapLib, 0), "01111");
  EXPECT_EQ(s.HapLib.Count[0], 2);
}

TEST(PopHapLib, UnphasedRowTakesItsFirstHeterozygoteAsPaternalAllele1) {
  PopEngine e({"1111"});
  const int a = e.Animal(1, "1000");
  e.Wire();
  e.References({a});
  SSegmData s = OneSegment(e);
  double cutoff = -1;
  e.imp.GetHapLib(s, CImpute::kRefSources, HapLibKind::kSpan, cutoff);
  ASSERT_EQ(s.HapLib.NoHap, 2);
  EXPECT_EQ(RowText(s.HapLib, 0) + " " + RowText(s.HapLib, 1), "1111 2111");

  PopEngine e4({"1111"});
  const int b = e4.Animal(1, "1111");
  e4.Wire();
  e4.References({b});
  SSegmData s4 = OneSegment(e4);
  e4.imp.GetHapLib(s4, CImpute::kRefSources, HapLibKind::kSpan, cutoff);
  EXPECT_EQ(s4.HapLib.NoCand, 0) << "3 unknowns of 4 is above 70%";
  EXPECT_EQ(s4.HapLib.NoHap, 0);
}

// Rows longer than one block of sixteen codes: the phased heterozygote that
// keeps the row as it is and the first unphased one may lie in a block or in
// the tail, and a call below the threshold does not count as phased.
TEST(PopHapLib, FirstHeterozygoteRuleHoldsAcrossLongRows) {
  struct Case {
    std::vector<std::pair<int, char>> calls;  // SNP and code; every other SNP 0
    int low_gp;                               // SNP whose confidence is 19, or -1
    int fixed;                                // SNP read as 1|2, or -1
  };
  const Case cases[] = {{{{20, '1'}, {33, '1'}}, -1, 20}, {{{5, '1'}, {38, '3'}}, -1, -1},
                        {{{17, '4'}, {36, '1'}}, -1, -1}, {{{37, '1'}}, -1, 37},
                        {{{3, '3'}, {21, '1'}}, 3, 21},   {{{0, '1'}, {15, '1'}}, -1, 0}};
  const int n = 40;
  for (const Case& c : cases) {
    std::string codes(static_cast<size_t>(n), '0');
    for (const auto& [snp, code] : c.calls) codes[static_cast<size_t>(snp)] = code;
    SCOPED_TRACE(codes);
    PopEngine e({std::string(static_cast<size_t>(n), '1')});
    const int a = e.Animal(1, codes);
    if (c.low_gp >= 0) e.GP(a)[static_cast<size_t>(c.low_gp)] = 19;
    e.Wire();
    e.References({a});
    SSegmData s = OneSegment(e);
    double cutoff = -1;
    e.imp.GetHapLib(s, CImpute::kRefSources, HapLibKind::kSpan, cutoff);
    std::string first(static_cast<size_t>(n), '1');
    std::string second = first;
    for (int k = 0; k < n; ++k) {
      const char code = c.low_gp == k ? '5' : codes[static_cast<size_t>(k)];
      const char pair[][2] = {{'1', '1'}, {'0', '0'}, {'2', '2'},
                              {'1', '2'}, {'2', '1'}, {'0', '0'}};
      first[static_cast<size_t>(k)] = pair[code - '0'][0];
      second[static_cast<size_t>(k)] = pair[code - '0'][1];
    }
    if (c.fixed >= 0) {
      first[static_cast<size_t>(c.fixed)] = '1';
      second[static_cast<size_t>(c.fixed)] = '2';
    }
    std::vector<std::string> got;
    for (int h = 0; h < s.HapLib.NoHap; ++h) got.push_back(RowText(s.HapLib, h));
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = {first, second};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
}

TEST(PopHapLib, MaleGivesOneHaplotypeOnTheSexChromosome) {
  PopEngine e({"111"});
  const int m = e.Animal(1, "022", 'm');
  e.Wire();
  e.References({m});
  e.imp.IsChrX = true;
  SSegmData s = OneSegment(e);
  double cutoff = -1;
  e.imp.GetHapLib(s, CImpute::kRefSources, HapLibKind::kSpan, cutoff);
  ASSERT_EQ(s.HapLib.NoHap, 1);
  EXPECT_EQ(s.HapLib.Count[0], 1);
  EXPECT_EQ(s.HapLib.NoCand, 1);
}

TEST(PopHapLib, SubSegmentLibraryAddsTheCountsOfIdenticalStretches) {
  PopEngine e({"1111"});
  e.Wire();
  SSegmData s = OneSegment(e);
  s.HapLib.Len = 4;
  s.HapLib.NoHap = 2;
  // Haplotypes 1122 (count 3) and 1121 (count 2): identical over two SNPs.
  pop_test::SetLibRows(s.HapLib, {"1122", "1121"});
  s.HapLib.Count = {3, 2};
  SSegmInfo sub_w = Window(e, 1, 2, 0.0);
  sub_w.EndSNP = 1;
  e.imp.GetSegmData(&sub_w);
  ASSERT_GE(sub_w.NoSegm, 1);
  SSegmData& sub = sub_w.SegmData[0];
  e.imp.GetSubHapLib(s, sub, HapLibKind::kSpan, 0.5);
  ASSERT_EQ(sub.HapLib.NoHap, 1);
  EXPECT_EQ(sub.HapLib.Count[0], 5);
  EXPECT_EQ(RowText(sub.HapLib, 0), "11");
}

// Off the HD chip no join changes a row, so a sub-segment's library shows its
// segment's rows instead of holding copies: the rows, counts and order must
// be those of the stretch, and must stay so when the sub-segment does not
// start at the segment's first SNP.
TEST(PopHapLib, LowDensitySubSegmentLibraryShowsTheStretchOfItsSegmentsRows) {
  PopEngine e({"111111"}, 2);
  e.Wire();
  SSegmData s = OneSegment(e);
  s.HapLib.Len = 6;
  s.HapLib.NoHap = 3;
  // 112211 (count 4), 222211 (count 2), 121122 (count 1): SNPs 2..5 give
  // 2211 twice (count 6) and 1122 once.
  pop_test::SetLibRows(s.HapLib, {"112211", "222211", "121122"});
  s.HapLib.Count = {4, 2, 1};
  SSegmInfo sub_w = Window(e, 1, 4, 0.0);
  sub_w.StartSNP = 2;
  e.imp.GetSegmData(&sub_w);
  ASSERT_EQ(sub_w.NoSegm, 1);
  SSegmData& sub = sub_w.SegmData[0];
  ASSERT_EQ(sub.StartSNP, 2);
  e.imp.GetSubHapLib(s, sub, HapLibKind::kSpan, 0.5);
  ASSERT_EQ(sub.HapLib.NoHap, 2);
  EXPECT_EQ(RowText(sub.HapLib, 0), "2211");
  EXPECT_EQ(sub.HapLib.Count[0], 6);
  EXPECT_EQ(RowText(sub.HapLib, 1), "1122");
  EXPECT_EQ(sub.HapLib.Count[1], 1);
  EXPECT_TRUE(sub.HapLib.Hap.empty()) << "rows are shown, not copied";
  // Allele-1 masks of the four chip SNPs: bits 63..60.
  EXPECT_EQ(sub.HapLib.Mask1[0], 0x3000000000000000ULL);
  EXPECT_EQ(sub.HapLib.Mask1[1], 0xC000000000000000ULL);
}

// A sub-segment's library that shows its segment's rows takes its masks
// (of both alleles) from the segment's where those cover its chip SNPs. Whichever way they
// are made they must be the masks of its rows: sub-segments of one, two and
// more mask words, starting at the segment's first chip SNP, inside its
// first 128 and past them, for both kinds of library.
TEST(PopHapLib, SubSegmentMasksAreThoseOfItsRows) {
  constexpr int kSnp = 600;
  std::mt19937 rnd(17);
  PopEngine e({std::string(kSnp, '1'), SparseChip(kSnp, rnd)}, 1);
  e.Wire();
  SSegmInfo w = Window(e, 2, e.imp.NoSNPChr, 0.5);
  e.imp.GetSegmData(&w);
  SSegmData s = w.SegmData.at(0);
  ASSERT_GT(s.NoChipSNP, 200);
  auto random_rows = [&](int len) {
    std::vector<std::string> rows(40, std::string(static_cast<size_t>(len), '1'));
    for (std::string& row : rows)
      for (char& a : row) a = rnd() % 50 == 0 ? '0' : static_cast<char>('1' + rnd() % 2);
    return rows;
  };
  std::vector<int> counts(40);
  for (int h = 0; h < 40; ++h) counts[static_cast<size_t>(h)] = 40 - h;
  pop_test::SetLibRows(s.HapLib, random_rows(s.NoSNPAll));
  s.HapLib.Count = counts;
  e.imp.GetBinaryMask(s.HapLib, s, HapLibKind::kSpan);
  pop_test::SetLibRows(s.HapLibChip, random_rows(s.NoChipSNP));
  s.HapLibChip.Count = counts;
  e.imp.GetBinaryMask(s.HapLibChip, s, HapLibKind::kChip);
  int viewed = 0;
  for (const int chip_snps : {30, 64, 100, 129, 150}) {
    for (const int start : {0, 1, 37, 150}) {
      SSegmInfo sub_w = Window(e, 2, chip_snps, 0.0);
      sub_w.StartSNP = start;
      e.imp.GetSegmData(&sub_w);
      for (SSegmData& sub : sub_w.SegmData) {
        for (HapLibKind kind : {HapLibKind::kSpan, HapLibKind::kChip}) {
          e.imp.GetSubHapLib(s, sub, kind, 0.5);
          const SHapData& lib = kind == HapLibKind::kSpan ? sub.HapLib : sub.HapLibChip;
          ASSERT_GT(lib.NoHap, 0);
          viewed += lib.ViewOf != nullptr;
          SHapData built = lib;
          e.imp.GetBinaryMask(built, sub, kind);
          EXPECT_EQ(lib.Mask1, built.Mask1) << chip_snps << " from " << sub.StartSNP;
          EXPECT_EQ(lib.Mask2, built.Mask2) << chip_snps << " from " << sub.StartSNP;
          EXPECT_EQ(lib.MaskTwo1, built.MaskTwo1) << chip_snps << " from " << sub.StartSNP;
          EXPECT_EQ(lib.MaskTwo2, built.MaskTwo2) << chip_snps << " from " << sub.StartSNP;
          EXPECT_EQ(lib.MaskTwo1.size(), static_cast<size_t>(lib.NoHap));
        }
      }
    }
  }
  EXPECT_GT(viewed, 20);
}

// A sub-segment's library counts the stretches of its segment's rows as
// they are cut: it must equal GetUniqueHap of all the stretches copied out,
// each with its row's count. Segments of both chips (the HD chip's span
// libraries join rows), sources that hold their rows and sources that view
// another library's, sub-segments of one word and more at and off word
// boundaries, and two cutoffs.
TEST(PopHapLib, SubSegmentLibraryEqualsTheUniqueHapOfItsStretches) {
  constexpr int kSnp = 300;
  constexpr int kRows = 70;
  std::mt19937 rnd(31);
  PopEngine e({std::string(kSnp, '1'), SparseChip(kSnp, rnd)}, 1);
  e.Wire();
  // Rows of a few founders with a change now and then and a few unknowns,
  // so that many stretches repeat and some join.
  auto random_rows = [&](int len) {
    std::vector<std::string> founders(4, std::string(static_cast<size_t>(len), '1'));
    for (std::string& f : founders)
      for (char& a : f) a = static_cast<char>('1' + rnd() % 2);
    std::vector<std::string> rows;
    for (int h = 0; h < kRows; ++h) {
      std::string row = founders[rnd() % founders.size()];
      for (char& a : row)
        if (rnd() % 60 == 0) a = rnd() % 2 == 0 ? '0' : static_cast<char>('1' + rnd() % 2);
      rows.push_back(row);
    }
    return rows;
  };
  std::vector<int> counts(kRows);
  for (int h = 0; h < kRows; ++h) counts[static_cast<size_t>(h)] = 1 + (kRows - h) / 3;
  int compared = 0;
  for (const int chip : {1, 2}) {
    SSegmInfo w = Window(e, chip, e.imp.NoSNPChr, 0.5);
    e.imp.GetSegmData(&w);
    const SSegmData s0 = w.SegmData.at(0);
    for (const bool viewed_source : {false, true}) {
      SSegmData s = s0;
      // A viewed source shows rows of a wider library from place 3 on.
      SHapData wide_span;
      SHapData wide_chip;
      auto fill = [&](SHapData& lib, SHapData& wide, int len) {
        if (!viewed_source) {
          pop_test::SetLibRows(lib, random_rows(len));
        } else {
          pop_test::SetLibRows(wide, random_rows(len + 3));
          lib.ViewOf = &wide;
          lib.ViewOffset = 3;
          lib.Len = len;
          lib.NoHap = kRows;
          for (int h = 0; h < kRows; ++h) lib.ViewRow.push_back((h * 7) % kRows);
        }
        lib.Count = counts;
      };
      fill(s.HapLib, wide_span, s.NoSNPAll);
      fill(s.HapLibChip, wide_chip, s.NoChipSNP);
      for (const int chip_snps : {30, 64, 100, 129}) {
        for (const int start : {0, 1, 37, 150}) {
          SSegmInfo sub_w = Window(e, chip, chip_snps, 0.0);
          sub_w.StartSNP = start;
          e.imp.GetSegmData(&sub_w);
          for (SSegmData& sub : sub_w.SegmData) {
            for (HapLibKind kind : {HapLibKind::kSpan, HapLibKind::kChip}) {
              for (const double cutoff : {0.5, 0.004}) {
                SCOPED_TRACE(testing::Message() << "chip " << chip << ", viewed " << viewed_source
                                                << ", from " << sub.StartSNP << ", " << chip_snps
                                                << " chip SNPs, cutoff " << cutoff);
                const bool chip_lib = kind == HapLibKind::kChip;
                e.imp.GetSubHapLib(s, sub, kind, cutoff);
                const SHapData& got = chip_lib ? sub.HapLibChip : sub.HapLib;
                const SHapData& source = chip_lib ? s.HapLibChip : s.HapLib;
                const int d = sub.StartSNP - s.StartSNP;
                const int offset =
                    chip_lib
                        ? static_cast<int>(std::lower_bound(s.ChipIdx.begin(), s.ChipIdx.end(), d) -
                                           s.ChipIdx.begin())
                        : d;
                const int width = chip_lib ? sub.NoChipSNP : sub.NoSNPAll;
                CAlleleBits cand(source.NoHap, width);
                for (int h = 0; h < source.NoHap; ++h)
                  CopyHapRow(source.Row(h).From(offset, width), cand, h);
                const bool merge = sub.SegmChip == 1 && !chip_lib;
                SHapData want;
                e.imp.GetUniqueHap(want, &source, cand, source.NoHap, nullptr,
                                   merge ? CImpute::EMerge::kYes : CImpute::EMerge::kNo, cutoff);
                ASSERT_EQ(got.NoHap, want.NoHap);
                EXPECT_EQ(got.Count, want.Count);
                for (int h = 0; h < want.NoHap; ++h)
                  ASSERT_EQ(pop_test::RowBytes(got, h), pop_test::RowBytes(want, h)) << "row " << h;
                ++compared;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 100);
}

TEST(PopHapLib, CutoffScanStopsAtTheFiftyFirstCandidateAboveTheLimit) {
  // 30 sources, 60 haplotypes, each with 1 unknown of 5 (share 0.2 > 0.1).
  PopEngine e({"11111"}, 2);
  std::vector<int> refs;
  for (int i = 0; i < 30; ++i) {
    const int a = e.Animal(1, "80000");
    e.GP(a)[0] = 255;
    refs.push_back(a);
  }
  e.Wire();
  e.References(refs);
  SSegmData s = OneSegment(e);
  double cutoff = -1;
  e.imp.GetHapLib(s, CImpute::kRefSources, HapLibKind::kSpan, cutoff);
  // Code 8: first allele unknown, second 1: first haplotypes have share 0.2,
  // second haplotypes 0. Sorted ascending: 30 x 0, then 30 x 0.2; j = 51 is
  // the first place above 50 whose share exceeds the limit 0.1.
  EXPECT_DOUBLE_EQ(cutoff, 0.2);
  EXPECT_EQ(s.HapLib.NoCand, 60);
  e.imp.PopMode = 2;
  e.imp.GetHapLib(s, CImpute::kRefSources, HapLibKind::kSpan, cutoff);
  EXPECT_DOUBLE_EQ(cutoff, 0.6) << "population mode 2 takes 0.6 whatever the shares";
}

// Two sources over n SNPs: a frequent complete haplotype (count 3) and a
// rarer one with one unknown allele that agrees elsewhere.
struct MergeCase {
  const char* name;
  int n;
  bool hd_chip;
  int no_hap;
};

TEST(PopHapLib, MergeOfRarerCompatibleHaplotypesOnLongHDLibraries) {
  const std::vector<MergeCase> cases = {
      {"HD chip, 100 SNPs: merged", 100, true, 1},
      {"HD chip, 99 SNPs: too short to merge", 99, true, 2},
      {"other chip: no merge", 100, false, 2},
  };
  for (const MergeCase& c : cases) {
    PopEngine e({std::string(static_cast<size_t>(c.n), '1')}, c.hd_chip ? 1 : 2);
    const std::string full(static_cast<size_t>(c.n), '0');
    std::string partial = full;
    partial[5] = '8';  // first allele unknown, second 1
    const int a = e.Animal(1, full);
    const int b = e.Animal(1, full);
    const int p = e.Animal(1, partial);
    e.GP(p)[5] = 255;
    e.Wire();
    e.References({a, b, p});
    SSegmData s = OneSegment(e);
    double cutoff = -1;
    e.imp.GetHapLib(s, CImpute::kRefSources, HapLibKind::kSpan, cutoff);
    EXPECT_EQ(s.HapLib.NoHap, c.no_hap) << c.name;
    EXPECT_EQ(s.HapLib.Count[0], c.no_hap == 1 ? 6 : 5) << c.name;
  }
}

TEST(PopHapLib, DifferentCompleteHaplotypesAreNeverMerged) {
  PopEngine e({std::string(100, '1')});
  std::string other(100, '0');
  other[7] = '2';
  const int a = e.Animal(1, std::string(100, '0'));
  const int b = e.Animal(1, other);
  e.Wire();
  e.References({a, b});
  SSegmData s = OneSegment(e);
  double cutoff = -1;
  e.imp.GetHapLib(s, CImpute::kRefSources, HapLibKind::kSpan, cutoff);
  EXPECT_EQ(s.HapLib.NoHap, 2);
}

TEST(PopHapLib, MasksOfAHundredChipSNPsStopAtTheHundredth) {
  PopEngine e({std::string(100, '1')});
  const int a = e.Animal(1, std::string(100, '0'));
  e.Wire();
  e.imp.Pop.ChipTgtList = {a};
  e.imp.Pop.NoChipTgt = 1;
  SSegmData s = OneSegment(e);
  double cutoff = -1;
  e.imp.GetHapLib(s, CImpute::kRefSources, HapLibKind::kChip, cutoff);
  ASSERT_EQ(s.HapLibChip.NoHap, 1);
  EXPECT_EQ(s.HapLibChip.Mask1[0], ~0ULL);
  ASSERT_EQ(s.HapLibChip.Mask2.size(), 1u);
  EXPECT_EQ(s.HapLibChip.Mask2[0], ~0ULL << 28) << "bits for chip SNPs 64..99 only";
}

TEST(PopHapLib, NoSourceGivesAnEmptyLibrary) {
  PopEngine e({"111"});
  e.Wire();
  SSegmData s = OneSegment(e);
  double cutoff = 0.25;
  e.imp.GetHapLib(s, CImpute::kRefSources, HapLibKind::kSpan, cutoff);
  EXPECT_EQ(s.HapLib.NoHap, 0);
  EXPECT_TRUE(s.HapLib.Mask1.empty());
  EXPECT_DOUBLE_EQ(cutoff, 0.25);
}

}  // namespace

namespace {

// The joining of candidates written plainly: every row sorted bytewise,
// identical neighbours grouped, groups ordered by count, and the merge pass
// comparing every pair over all positions.
struct PlainLibrary {
  std::vector<std::string> rows;
  std::vector<int> counts;
};

PlainLibrary PlainUniqueHap(const std::vector<std::string>& cand, double cutoff, bool merge,
                            bool with_shares) {
  const int len = static_cast<int>(cand[0].size());
  std::vector<int> idx(cand.size());
  for (size_t k = 0; k < idx.size(); ++k) idx[k] = static_cast<int>(k);
  std::sort(idx.begin(), idx.end(), [&](int a, int b) {
    return cand[static_cast<size_t>(a)] < cand[static_cast<size_t>(b)];
  });
  std::vector<std::string> rows;
  std::vector<int> counts;
  for (int r : idx) {
    if (!rows.empty() && rows.back() == cand[static_cast<size_t>(r)]) {
      ++counts.back();
      continue;
    }
    rows.push_back(cand[static_cast<size_t>(r)]);
    counts.push_back(1);
  }
  const int g = static_cast<int>(rows.size());
  std::vector<int> order(static_cast<size_t>(g));
  for (int k = 0; k < g; ++k) order[static_cast<size_t>(k)] = k;
  QSort_Idx_d(0, g - 1, counts.data(), order.data());
  std::vector<std::string> grow;
  std::vector<int> gcount, gu;
  for (int o : order) {
    grow.push_back(rows[static_cast<size_t>(o)]);
    gcount.push_back(counts[static_cast<size_t>(o)]);
    const int u = static_cast<int>(std::count(grow.back().begin(), grow.back().end(), 0));
    gu.push_back(with_shares ? static_cast<int>(Divide(u, len) * len) : u);
  }
  std::vector<char> present(static_cast<size_t>(g), 1);
  const double max_u = cutoff * len;
  if (!merge || len < 100) {
    for (int k = 0; k < g; ++k)
      present[static_cast<size_t>(k)] = gu[static_cast<size_t>(k)] <= max_u;
  } else if (g >= 2) {
    const std::vector<std::string> unfilled = grow;
    for (int j = 0; j + 1 < g; ++j) {
      if (!present[static_cast<size_t>(j)]) continue;
      if (gu[static_cast<size_t>(j)] > max_u) {
        present[static_cast<size_t>(j)] = 0;
        continue;
      }
      std::string& rj = grow[static_cast<size_t>(j)];
      for (int k = j + 1; k < g; ++k) {
        if (!present[static_cast<size_t>(k)]) continue;
        if (gu[static_cast<size_t>(j)] == 0 && gu[static_cast<size_t>(k)] == 0) continue;
        if (gu[static_cast<size_t>(k)] > max_u) {
          present[static_cast<size_t>(k)] = 0;
          continue;
        }
        const std::string& rk = grow[static_cast<size_t>(k)];
        bool mask_clash = false;
        for (int p = 0; p < std::min(len, 128); ++p)
          mask_clash =
              mask_clash || (unfilled[static_cast<size_t>(j)][static_cast<size_t>(p)] == 1 &&
                             unfilled[static_cast<size_t>(k)][static_cast<size_t>(p)] == 2);
        if (mask_clash) continue;
        int equal = 0, clash = 0;
        for (int p = 0; p < len; ++p) {
          if (rj[static_cast<size_t>(p)] == rk[static_cast<size_t>(p)])
            ++equal;
          else if (rj[static_cast<size_t>(p)] != 0 && rk[static_cast<size_t>(p)] != 0)
            ++clash;
        }
        if (clash > 0.00001 * len || equal < 0.7 * (len - gu[static_cast<size_t>(j)])) continue;
        if (gu[static_cast<size_t>(j)] > 0 && gu[static_cast<size_t>(j)] <= max_u)
          for (int p = 0; p < len; ++p)
            if (rj[static_cast<size_t>(p)] == 0 && rk[static_cast<size_t>(p)] != 0) {
              rj[static_cast<size_t>(p)] = rk[static_cast<size_t>(p)];
              --gu[static_cast<size_t>(j)];
            }
        gcount[static_cast<size_t>(j)] += gcount[static_cast<size_t>(k)];
        present[static_cast<size_t>(k)] = 0;
      }
    }
  }
  std::vector<int> left, left_count;
  for (int k = 0; k < g; ++k)
    if (present[static_cast<size_t>(k)]) {
      left.push_back(k);
      left_count.push_back(gcount[static_cast<size_t>(k)]);
    }
  std::vector<int> fin(left.size());
  for (size_t k = 0; k < fin.size(); ++k) fin[k] = static_cast<int>(k);
  QSort_Idx_d(0, static_cast<int>(fin.size()) - 1, left_count.data(), fin.data());
  PlainLibrary lib;
  for (int f : fin) {
    lib.rows.push_back(grow[static_cast<size_t>(left[static_cast<size_t>(f)])]);
    lib.counts.push_back(left_count[static_cast<size_t>(f)]);
  }
  return lib;
}

// Random candidates of few founders, so that rows repeat and merge, with
// unknown_pct percent of the alleles unknown in each; with odd_byte some
// rows carry a byte that is no allele. With len_long, the long rows have
// that many alleles; with_shares passes each row's unknown count as the
// library building does. Checks rounds libraries against the plain version.
void ExpectLikePlain(std::mt19937& rnd, int rounds, int unknown_pct, bool odd_byte,
                     int len_long = 130, bool with_shares = false) {
  for (int round = 0; round < rounds; ++round) {
    const int len = round % 2 == 0 ? len_long : 40;
    const int n = 20 + static_cast<int>(rnd() % 200);
    std::vector<std::string> founders(4, std::string(static_cast<size_t>(len), 1));
    for (auto& f : founders)
      for (auto& a : f) a = static_cast<char>(1 + rnd() % 2);
    std::vector<std::string> cand;
    for (int k = 0; k < n; ++k) {
      std::string r = founders[rnd() % founders.size()];
      for (auto& a : r)
        if (static_cast<int>(rnd() % 100) < unknown_pct) a = 0;
      if (odd_byte && k % 7 == 0) r[rnd() % r.size()] = 3;
      cand.push_back(r);
    }
    const double cutoff = 0.05 + 0.05 * (round % 4);
    const bool merge = round % 3 != 0;
    CAlleleBits rows(n, len);
    for (int k = 0; k < n; ++k) ASSERT_TRUE(rows.Pack(k, cand[static_cast<size_t>(k)].data()));
    std::vector<int> unknowns;
    for (const std::string& r : cand)
      unknowns.push_back(static_cast<int>(std::count(r.begin(), r.end(), 0)));
    CImpute imp;
    SHapData lib;
    imp.GetUniqueHap(lib, nullptr, rows, n, with_shares ? unknowns.data() : nullptr,
                     merge ? CImpute::EMerge::kYes : CImpute::EMerge::kNo, cutoff);
    const PlainLibrary want = PlainUniqueHap(cand, cutoff, merge, with_shares);
    ASSERT_EQ(lib.NoHap, static_cast<int>(want.rows.size())) << round;
    for (int h = 0; h < lib.NoHap; ++h) {
      EXPECT_EQ(pop_test::RowBytes(lib, h), want.rows[static_cast<size_t>(h)]) << round;
      EXPECT_EQ(lib.Count[static_cast<size_t>(h)], want.counts[static_cast<size_t>(h)]) << round;
    }
  }
}

TEST(PopHapLib, JoiningEqualsThePlainVersionOnRandomCandidates) {
  std::mt19937 rnd(17);
  ExpectLikePlain(rnd, 40, 3, false);
}

// Many rows above the unknown limit (the last group among them), and rows
// that cannot be packed as alleles.
TEST(PopHapLib, JoiningEqualsThePlainVersionOnUnusualCandidates) {
  struct Case {
    int unknown_pct;
    bool odd_byte;
  };
  const Case cases[] = {{15, false}, {25, false}, {40, false}, {3, true}, {15, true}};
  std::mt19937 rnd(29);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.unknown_pct << "% unknown, odd byte " << c.odd_byte);
    ExpectLikePlain(rnd, 60, c.unknown_pct, c.odd_byte);
  }
}

// Unknown counts taken from shares can round down ((int)(7 / 214.0 * 214)
// is 6), so a group that is filled can end below zero unknowns and must
// still be compared with complete groups, as the plain version does. Many
// groups, so that the merge screen spans several blocks of 64.
TEST(PopHapLib, JoiningEqualsThePlainVersionWhenSharesRoundDown) {
  ASSERT_EQ(static_cast<int>(Divide(7, 214) * 214), 6);
  std::mt19937 rnd(41);
  for (int unknown_pct : {1, 2, 4}) ExpectLikePlain(rnd, 40, unknown_pct, false, 214, true);
}

}  // namespace

namespace {

// The library of every segment of a window, packed sources or not, against
// the candidates written plainly: each source split into its two rows (one
// of a male on the sex chromosome), rows with too many unknowns left out,
// the rest kept within the library's cutoff in the order found and joined
// by GetUniqueHap. Segments of one word and longer ones (which merge), some
// sources off the HD chip (read from their rows), low confidences, and
// stretches of missing calls so that the unknown limits bite.
TEST(PopHapLib, SegmentLibrariesEqualThePlainCandidates) {
  std::mt19937 rnd(23);
  const int n = 260;
  for (int round = 0; round < 12; ++round) {
    const int seg_len = round % 3 == 0 ? 130 : (round % 3 == 1 ? 40 : 64);
    const bool packed = round % 2 == 0;
    PopEngine e({std::string(n, '1'), std::string(n, '1')});
    std::vector<std::string> founders(5, std::string(n, '1'));
    for (auto& f : founders)
      for (auto& a : f) a = static_cast<char>('1' + rnd() % 2);
    std::vector<int> refs;
    for (int a = 0; a < 60; ++a) {
      const std::string& h1 = founders[rnd() % founders.size()];
      const std::string& h2 = founders[rnd() % founders.size()];
      const bool unphased = a % 4 == 1;
      std::string codes(n, '5');
      for (int k = 0; k < n; ++k) {
        const char x = h1[static_cast<size_t>(k)];
        const char y = h2[static_cast<size_t>(k)];
        codes[static_cast<size_t>(k)] =
            x == y ? (x == '1' ? '0' : '2') : (unphased ? '1' : (x == '1' ? '3' : '4'));
      }
      // A stretch of missing calls of any length, and a few odd codes.
      const int from = static_cast<int>(rnd() % n);
      const int gap = a % 3 == 0 ? static_cast<int>(rnd() % n) : 0;
      for (int k = from; k < std::min(n, from + gap); ++k) codes[static_cast<size_t>(k)] = '5';
      for (int m = 0; m < 3; ++m) codes[rnd() % n] = static_cast<char>('0' + rnd() % 10);
      refs.push_back(e.Animal(a % 9 == 4 ? 2 : 1, codes, a % 5 == 0 ? 'm' : 'f'));
      if (a % 9 != 4)
        for (int k = static_cast<int>(rnd() % 13); k < n; k += 13)
          e.GP(refs.back())[static_cast<size_t>(k)] = static_cast<unsigned char>(rnd() % 40);
    }
    e.Wire();
    e.References(refs);
    e.imp.IsChrX = round % 4 < 2;
    e.imp.SexKnown = true;
    SSegmInfo w = Window(e, 1, seg_len, 0.5);
    e.imp.GetSegmData(&w);
    if (packed) e.imp.PackRefSources(w);
    ASSERT_GE(w.SegmData.size(), 3u);
    for (size_t g = 0; g < w.SegmData.size(); ++g) {
      SSegmData& seg = w.SegmData[g];
      SCOPED_TRACE(testing::Message() << "round " << round << ", segment " << g);
      double cutoff = -1;
      e.imp.GetHapLib(seg, CImpute::kRefSources, HapLibKind::kSpan, cutoff);
      const int len = seg.NoSNPAll;
      CAlleleBits split(2, len);
      std::vector<std::string> cand;
      std::vector<int> unknowns;
      for (int a : refs) {
        const SUnknownPair u =
            SplitCodeBits(e.imp.Gtyp[a] + seg.StartSNP, e.imp.GP[a] + seg.StartSNP, 20, split, 0);
        const bool male_x = e.imp.IsChrX && e.Rec(a).Sex == 'm';
        const int sides = male_x ? 1 : 2;
        for (int r = 0; r < sides; ++r) {
          const int unknown = r == 0 ? u.First : u.Second;
          if (unknown > 0.7 * len || Divide(unknown, len) > cutoff) continue;
          std::string row(static_cast<size_t>(len), 0);
          split.Unpack(r, &row[0]);
          cand.push_back(row);
          unknowns.push_back(unknown);
        }
      }
      EXPECT_EQ(seg.HapLib.NoCand, static_cast<int>(cand.size()));
      if (cand.empty()) {
        EXPECT_EQ(seg.HapLib.NoHap, 0);
        continue;
      }
      CAlleleBits rows(static_cast<int>(cand.size()), len);
      for (size_t k = 0; k < cand.size(); ++k) rows.Pack(static_cast<int>(k), cand[k].data());
      SHapData want;
      e.imp.GetUniqueHap(want, nullptr, rows, static_cast<int>(cand.size()), unknowns.data(),
                         seg.SegmChip == 1 ? CImpute::EMerge::kYes : CImpute::EMerge::kNo, cutoff);
      ASSERT_EQ(seg.HapLib.NoHap, want.NoHap);
      EXPECT_EQ(seg.HapLib.Count, want.Count);
      for (int h = 0; h < want.NoHap; ++h)
        EXPECT_EQ(pop_test::RowBytes(seg.HapLib, h), pop_test::RowBytes(want, h)) << "row " << h;
      CImpute::FreeHapData(seg.HapLib);
    }
    if (packed) e.imp.ReleaseRefSources();
  }
}

}  // namespace
