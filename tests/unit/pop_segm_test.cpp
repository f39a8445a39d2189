// Windows and segments: the per-chromosome window plan, the cutting of a
// window into segments and the trimming of a segment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/pop_support.h"

namespace {

using pop_test::PopEngine;
using pop_test::Window;

void DefaultWindowOptions(CMO& mo) {
  for (int c = 0; c <= kMaxChip; ++c) {
    mo.SwShrinkFactor[c] = 0.15;
    mo.SwOverlap[c] = 0.65;
    mo.SwSimilarity[c] = 0.9995;
  }
}

TEST(PopWindowPlan, DefaultsGiveFortyOneSizesLargestFirstWithReducedOverlapForSmallWindows) {
  PopEngine e({std::string(3000, '1')});
  DefaultWindowOptions(e.mo);
  e.imp.SplitChr2Segm();
  const std::vector<int> ascending = {2,   3,   4,   5,   6,   7,   9,   11,  13,  15,  17,
                                      20,  23,  26,  30,  35,  40,  46,  53,  61,  70,  81,
                                      93,  107, 123, 141, 162, 186, 214, 246, 283, 325, 374,
                                      430, 495, 569, 654, 752, 865, 995, 1000};
  const std::vector<SSegmInfo>& w = e.imp.Pop.ChrSw[1];
  ASSERT_EQ(w.size(), ascending.size());
  for (size_t i = 0; i < w.size(); ++i) {
    const SSegmInfo& win = w[w.size() - 1 - i];
    EXPECT_EQ(win.NoSNP, ascending[i]) << i;
    // 3000 / (0.35 x size) exceeds 1000 up to size 8: those get 0.8 x 0.65.
    EXPECT_DOUBLE_EQ(win.Overlap, win.NoSNP <= 8 ? 0.8 * 0.65 : 0.65) << win.NoSNP;
    EXPECT_EQ(win.SegmChip, 1);
    EXPECT_EQ(win.StartSNP, 0);
    EXPECT_EQ(win.EndSNP, 2999);
    EXPECT_EQ(win.NoChipSNP, 3000);
  }
  EXPECT_EQ(e.imp.Subsegm[1], 10);
}

TEST(PopWindowPlan, EachChromosomeMakesItsOwnPlanAndSwWindowsStayAsWritten) {
  PopEngine e({std::string(40, '1'), std::string(1, '1') + std::string(39, '0')});
  DefaultWindowOptions(e.mo);
  e.mo.SwMaxSize[1] = 5000;
  SSegmInfo sw;
  sw.NoSNP = 7;
  sw.Overlap = 0.3;
  sw.Similarity = 0.9;
  e.mo.Sw[2] = {sw};
  e.mo.NoSw[2] = 1;
  e.mo.SwFromCtr[2] = true;
  e.imp.SplitChr2Segm();
  // Largest size lowered to the 40 SNPs of chip 1 on this chromosome.
  EXPECT_EQ(e.imp.Pop.ChrSw[1].front().NoSNP, 40);
  ASSERT_EQ(e.imp.Pop.ChrSw[2].size(), 1u);
  EXPECT_EQ(e.imp.Pop.ChrSw[2][0].NoSNP, 7);
  EXPECT_EQ(e.imp.Pop.ChrSw[2][0].NoChipSNP, 1);
  EXPECT_EQ(e.mo.Sw[1].size(), 0u) << "the plan is never written into the options";
  EXPECT_EQ(e.mo.SwMaxSize[1], 5000);
}

TEST(PopWindowPlan, ChipWithFewSNPsGetsOneWindowOfThatCount) {
  PopEngine e({"1000000000", "0000000000"});
  DefaultWindowOptions(e.mo);
  e.imp.SplitChr2Segm();
  ASSERT_EQ(e.imp.Pop.ChrSw[1].size(), 1u);
  EXPECT_EQ(e.imp.Pop.ChrSw[1][0].NoSNP, 1);
  ASSERT_EQ(e.imp.Pop.ChrSw[2].size(), 1u);
  EXPECT_EQ(e.imp.Pop.ChrSw[2][0].NoSNP, 0);
  SSegmInfo w = e.imp.Pop.ChrSw[2][0];
  e.imp.GetSegmData(&w);
  EXPECT_EQ(w.NoSegm, 0) << "a chip without SNPs on the chromosome gives no segments";
}

struct CutCase {
  const char* name;
  std::string chip;  // SNPs of the chip over the map
  int size;
  double overlap;
  std::vector<std::pair<int, int>> places;  // StartInChip, EndInChip
};

TEST(PopSegments, CuttingTable) {
  const std::vector<CutCase> cases = {
      {"size 10 overlap 0.5 over 23",
       std::string(23, '1'),
       10,
       0.5,
       {{0, 9}, {5, 14}, {10, 19}, {13, 22}}},
      {"size above the chip count", std::string(5, '1'), 8, 0.5, {{0, 4}}},
      {"size 1", "111", 1, 0.5, {{0, 0}, {1, 1}, {2, 2}}},
      {"small step raised to one", "11111", 2, 0.9, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
  };
  for (const CutCase& c : cases) {
    PopEngine e({c.chip});
    SSegmInfo w = Window(e, 1, c.size, c.overlap);
    e.imp.GetSegmData(&w);
    ASSERT_EQ(w.NoSegm, static_cast<int>(c.places.size())) << c.name;
    for (size_t i = 0; i < c.places.size(); ++i) {
      EXPECT_EQ(w.SegmData[i].StartInChip, c.places[i].first) << c.name << " " << i;
      EXPECT_EQ(w.SegmData[i].EndInChip, c.places[i].second) << c.name << " " << i;
      EXPECT_EQ(w.SegmData[i].NoChipSNP, c.places[i].second - c.places[i].first + 1);
    }
  }
}

TEST(PopSegments, FirstAndLastSegmentReachTheChromosomeEnds) {
  // Chip SNPs at 2, 4, 6, 8 of ten; the first segment starts at SNP 0 and
  // the last ends at SNP 9 though neither is on the chip.
  PopEngine e({"0010101010"});
  SSegmInfo w = Window(e, 1, 2, 0.5);
  e.imp.GetSegmData(&w);
  ASSERT_EQ(w.NoSegm, 3);
  const SSegmData& first = w.SegmData[0];
  EXPECT_EQ(first.StartSNP, 0);
  EXPECT_EQ(first.EndSNP, 4);
  EXPECT_EQ(first.ChipIdx, (std::vector<int>{2, 4}));
  EXPECT_EQ(first.NoSNPAll, 5);
  EXPECT_DOUBLE_EQ(first.Length, 4.0);
  EXPECT_DOUBLE_EQ(first.Density, 0.5);
  const SSegmData& last = w.SegmData[2];
  EXPECT_EQ(last.StartSNP, 6);
  EXPECT_EQ(last.EndSNP, 9);
  EXPECT_EQ(last.ChipIdx, (std::vector<int>{0, 2}));
}

TEST(PopSegments, EightyThousandSegmentsSkipTheWindowWithItsInfoLine) {
  PopEngine e({std::string(80001, '1')}, 1, 10.0);
  SSegmInfo w = Window(e, 1, 2, 0.5);
  testing::internal::CaptureStdout();
  e.imp.GetSegmData(&w);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "SegmInfo->NoSNP : 2\n");
  EXPECT_EQ(w.NoSegm, 0);
  EXPECT_TRUE(w.SegmData.empty());
}

struct TrimCase {
  const char* name;
  int known;  // chip SNPs with a call and a known allele, in the middle segment
  double overlap;
  double trim_segm_pop;
  int trim;  // expected per side
};

TEST(PopSegments, TrimTable) {
  const std::vector<TrimCase> cases = {
      {"41 known, overlap 0.5", 41, 0.5, -1.0, 2},
      {"trim_segm_pop 0.3, overlap 0.2", 41, 0.2, 0.3, 8},
      {"never more than 20", 200, 0.5, 0.5, 20},
  };
  for (const TrimCase& c : cases) {
    // Three segments of c.known chip SNPs; trim the middle one.
    const int n = 3 * c.known;
    PopEngine e({std::string(static_cast<size_t>(n), '1')});
    e.imp.TrimSegmPop = c.trim_segm_pop;
    SSegmInfo w = Window(e, 1, c.known, 0.0);
    e.imp.GetSegmData(&w);
    ASSERT_EQ(w.NoSegm, 3) << c.name;
    const SSegmData& s = w.SegmData[1];
    std::vector<char> hap(static_cast<size_t>(s.NoSNPAll), 1);
    std::vector<unsigned char> calls(static_cast<size_t>(s.NoSNPAll), 0);
    SSpan span = e.imp.TrimSegm(hap.data(), s, c.overlap, 0.05, calls.data(), HapLibKind::kSpan);
    EXPECT_EQ(span.First, c.trim) << c.name;
    EXPECT_EQ(span.Last, c.known - 1 - c.trim) << c.name;
    span = e.imp.TrimSegm(hap.data(), s, c.overlap, 0.05, calls.data(), HapLibKind::kChip);
    EXPECT_EQ(span.First, c.trim) << c.name;
    // The first and last segments reach the chromosome's ends untrimmed there.
    const SSegmData& s0 = w.SegmData[0];
    span = e.imp.TrimSegm(hap.data(), s0, c.overlap, 0.05, calls.data(), HapLibKind::kSpan);
    EXPECT_EQ(span.First, 0) << c.name;
    EXPECT_EQ(span.Last, c.known - 1 - c.trim) << c.name;
  }
}

TEST(PopSegments, TrimCountsOnlyCalledKnownChipSNPs) {
  PopEngine e({"1111111111"});
  SSegmInfo w = Window(e, 1, 10, 0.5);
  e.imp.GetSegmData(&w);
  SSegmData s = w.SegmData[0];
  s.StartSNP = 1;  // as if inside the chromosome
  std::vector<char> hap = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  std::vector<unsigned char> calls = {0, 5, 0, 0, 0, 0, 0, 0, 0, 5};
  const SSpan span = e.imp.TrimSegm(hap.data(), s, 0.5, 0.3, calls.data(), HapLibKind::kChip);
  // Known and called: places 2..8, 7 of them; t = MyRound(0.3 x 7) = 2.
  EXPECT_EQ(span.First, 4);
  EXPECT_EQ(span.Last, 9) << "the segment reaches the chromosome's end";
}

// The calls outside a trimmed span put back from a saved copy, against the
// plain loop: spans inside the row, at either end, the whole row, empty
// (First past Last) and reaching past either end, and an empty row.
TEST(PopSegments, RestoreOutsideTable) {
  const struct {
    int n;
    SSpan keep;
  } cases[] = {
      {20, {5, 12}},  {20, {0, 12}},  {20, {5, 19}},  {20, {0, 19}},  {20, {7, 6}},
      {20, {12, 5}},  {20, {-3, 4}},  {20, {15, 30}}, {20, {-5, 40}}, {20, {25, 30}},
      {20, {-9, -2}}, {20, {10, 10}}, {1, {0, 0}},    {1, {1, 0}},    {0, {0, -1}},
  };
  for (const auto& c : cases) {
    const size_t n = static_cast<size_t>(c.n);
    std::vector<unsigned char> saved(n), row(n + 1, 99);
    for (size_t p = 0; p < n; ++p) saved[p] = static_cast<unsigned char>(p + 1);
    std::vector<unsigned char> want = row;
    for (int p = 0; p < c.n; ++p)
      if (p < c.keep.First || p > c.keep.Last)
        want[static_cast<size_t>(p)] = saved[static_cast<size_t>(p)];
    RestoreOutside(saved.data(), c.n, c.keep, row.data());
    EXPECT_EQ(row, want) << "n " << c.n << ", keep " << c.keep.First << ".." << c.keep.Last;
  }
}

}  // namespace
