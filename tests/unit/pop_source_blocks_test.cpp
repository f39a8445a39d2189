// Sources packed block by block against the split over bytes: segments that
// start inside a block and cross block ends, in order and out of it, sources
// not held, and rows written after packing (packed again or not). Then the
// library of a segment from the packed reference animals against the one
// read from their rows, also after a write into a reference animal's row.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "impute/pop/code_bits.h"
#include "impute/pop/source_blocks.h"
#include "tests/unit/pop_support.h"

namespace {

using pop_test::PopEngine;
using pop_test::Window;

// Random codes 0..11 (phased ones dropped in some rows, so the first
// unphased heterozygote counts) and confidences of no_src rows of len.
struct Rows {
  std::vector<std::vector<unsigned char>> Codes, GP;
};

Rows RandomRows(std::mt19937& rnd, int no_src, int len) {
  Rows r;
  for (int s = 0; s < no_src; ++s) {
    std::vector<unsigned char> c(static_cast<size_t>(len));
    std::vector<unsigned char> g(static_cast<size_t>(len));
    const bool unphased_only = s % 3 == 1;
    for (int k = 0; k < len; ++k) {
      unsigned char x = static_cast<unsigned char>(rnd() % 12);
      if (unphased_only && (x == 3 || x == 4)) x = 1;
      c[static_cast<size_t>(k)] = x;
      g[static_cast<size_t>(k)] = static_cast<unsigned char>(rnd() % 40);
    }
    r.Codes.push_back(c);
    r.GP.push_back(g);
  }
  return r;
}

// Split of source s over [first, first + n) from the blocks and from the
// bytes agree word for word and in their unknown counts.
void ExpectSameSplit(const CSourceBlocks& blocks, const Rows& rows, int s, int gp_min, int first,
                     int n) {
  SCOPED_TRACE(testing::Message() << "source " << s << ", first " << first << ", n " << n);
  CAlleleBits packed(4, n);
  CAlleleBits plain(4, n);
  const SUnknownPair a = blocks.Split(s, first, packed, 1);
  const SUnknownPair b =
      SplitCodeBits(rows.Codes[static_cast<size_t>(s)].data() + first,
                    rows.GP[static_cast<size_t>(s)].data() + first, gp_min, plain, 1);
  EXPECT_EQ(a.First, b.First);
  EXPECT_EQ(a.Second, b.Second);
  for (int r = 0; r < 4; ++r)
    for (int w = 0; w < 2 * packed.Words(); ++w)
      ASSERT_EQ(packed.One(r)[w], plain.One(r)[w]) << "row " << r << ", word " << w;
  // A segment of one word also splits from its planes in registers.
  if (n == 0 || n > CAlleleBits::kWordBits) return;
  const SWordSplit one = SplitCodeWord(blocks.WordReader(first, n).Planes(s), n);
  EXPECT_EQ(one.Unknown.First, b.First);
  EXPECT_EQ(one.Unknown.Second, b.Second);
  EXPECT_EQ(one.First1, plain.One(1)[0]);
  EXPECT_EQ(one.First2, plain.Two(1)[0]);
  EXPECT_EQ(one.Second1, plain.One(2)[0]);
  EXPECT_EQ(one.Second2, plain.Two(2)[0]);
}

TEST(SourceBlocks, SplitEqualsTheSplitOverBytes) {
  std::mt19937 rnd(7);
  const int no_src = 6;
  const int row_len = 700;
  const int gp_min = 20;
  const Rows rows = RandomRows(rnd, no_src, row_len);
  std::vector<const unsigned char*> codes, gp;
  for (int s = 0; s < no_src; ++s) {
    // Source 4 is not held: the library reads its bytes.
    codes.push_back(s == 4 ? nullptr : rows.Codes[static_cast<size_t>(s)].data());
    gp.push_back(rows.GP[static_cast<size_t>(s)].data());
  }
  // The span starts off a block boundary of the rows; segments in order,
  // then anywhere, of lengths around the block ends.
  const int span_first = 37;
  const int span_len = 600;
  CSourceBlocks blocks;
  blocks.SetRows(codes, gp, gp_min, span_first, span_len);
  const int lengths[] = {0, 1, 20, 63, 64, 65, 127, 128, 129, 200, 33, 57};
  int first = span_first;
  for (int round = 0; round < 360; ++round) {
    const int n = lengths[round % 12];
    if (round < 180)
      first += static_cast<int>(rnd() % 9);
    else
      first = span_first + static_cast<int>(rnd() % static_cast<unsigned>(span_len));
    if (first + n > span_first + span_len) first = span_first + span_len - n;
    ASSERT_TRUE(blocks.Ensure(first, n));
    for (int s = 0; s < no_src; ++s)
      if (blocks.Holds(s)) ExpectSameSplit(blocks, rows, s, gp_min, first, n);
  }
  EXPECT_FALSE(blocks.Holds(4));
  EXPECT_GT(blocks.Bytes(), 0u);
}

TEST(SourceBlocks, EnsureRefusesWhatLiesOutsideTheSpan) {
  const std::vector<unsigned char> row(300, 0);
  CSourceBlocks blocks;
  blocks.SetRows({row.data()}, {row.data()}, 20, 10, 200);
  struct Case {
    int first, n;
    bool held;
  };
  const Case cases[] = {{10, 200, true},  {9, 5, false},  {200, 10, true},
                        {201, 10, false}, {210, 0, true}, {150, -1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(blocks.Ensure(c.first, c.n), c.held) << c.first << " " << c.n;
  blocks.Clear();
  EXPECT_FALSE(blocks.Ensure(10, 5)) << "nothing held after Clear";
  EXPECT_EQ(blocks.Bytes(), 0u);
}

// A write into a packed row is seen by the next split once the touched
// positions are packed again; positions beside it keep their words.
TEST(SourceBlocks, RefreshAfterAWriteShowsTheNewCodes) {
  std::mt19937 rnd(11);
  const int gp_min = 20;
  Rows rows = RandomRows(rnd, 3, 400);
  std::vector<const unsigned char*> codes, gp;
  for (int s = 0; s < 3; ++s) {
    codes.push_back(rows.Codes[static_cast<size_t>(s)].data());
    gp.push_back(rows.GP[static_cast<size_t>(s)].data());
  }
  CSourceBlocks blocks;
  blocks.SetRows(codes, gp, gp_min, 0, 400);
  ASSERT_TRUE(blocks.Ensure(50, 300));
  // A stretch across a block end of source 1: phased heterozygotes where
  // confidence was low, then raised confidence.
  for (int k = 120; k < 140; ++k) {
    rows.Codes[1][static_cast<size_t>(k)] = 3;
    rows.GP[1][static_cast<size_t>(k)] = 200;
  }
  CAlleleBits stale(2, 300);
  CAlleleBits plain(2, 300);
  blocks.Split(1, 50, stale, 0);
  SplitCodeBits(rows.Codes[1].data() + 50, rows.GP[1].data() + 50, gp_min, plain, 0);
  EXPECT_NE(stale.Known(0), plain.Known(0)) << "the write changes the split";
  blocks.Refresh(1, 120, 20);
  blocks.Refresh(1, 390, 50);  // past the blocks held: nothing
  blocks.Refresh(7, 120, 20);  // no such source: nothing
  for (int s = 0; s < 3; ++s) ExpectSameSplit(blocks, rows, s, gp_min, 50, 300);
}

// Every library of a window's segments from the packed reference animals,
// one of them off the HD chip (its rows read as bytes), equals the library
// from their rows; also after writes into the rows of two of them, packed
// again as the window step does after each target animal.
TEST(SourceBlocks, PackedReferencesBuildTheSameLibraries) {
  const int n = 300;
  std::mt19937 rnd(5);
  PopEngine e({std::string(n, '1'), std::string(n, '1')});
  std::vector<int> refs;
  for (int a = 0; a < 40; ++a) {
    std::string codes(n, '0');
    // Few haplotypes, so that the libraries merge and count.
    for (int k = 0; k < n; ++k) codes[static_cast<size_t>(k)] = "00012234"[(k / 7 + a % 5) % 8];
    for (int m = 0; m < 6; ++m) codes[rnd() % n] = static_cast<char>('0' + rnd() % 10);
    refs.push_back(e.Animal(a == 3 ? 2 : 1, codes, a % 7 == 0 ? 'm' : 'f'));
    for (int k = 0; k < n; k += 11) e.GP(refs.back())[static_cast<size_t>(k)] = 15;
  }
  e.Wire();
  e.References(refs);
  auto libraries = [&](bool packed) {
    SSegmInfo w = Window(e, 1, 90, 0.5);
    e.imp.GetSegmData(&w);
    if (packed) e.imp.PackRefSources(w);
    std::vector<std::string> libs;
    for (size_t g = 0; g < w.SegmData.size(); ++g) {
      SSegmData& s = w.SegmData[g];
      double cutoff = -1;
      e.imp.GetHapLib(s, CImpute::kRefSources, HapLibKind::kSpan, cutoff);
      std::string text = std::to_string(cutoff) + ":";
      for (int h = 0; h < s.HapLib.NoHap; ++h) {
        for (int k = 0; k < s.HapLib.Len; ++k)
          text += static_cast<char>('0' + s.HapLib.Row(h).At(k));
        text += "x" + std::to_string(s.HapLib.Count[static_cast<size_t>(h)]) + " ";
      }
      libs.push_back(text);
      CImpute::FreeHapData(s.HapLib);
      // After the first segment two references get new codes in the next
      // segment's span, as a fill writes them.
      if (g == 0) {
        const SSegmData& next = w.SegmData[1];
        for (int a : {refs[1], refs[2]}) {
          for (int k = next.StartSNP; k < next.StartSNP + next.NoSNPAll; k += 3) {
            e.imp.Gtyp[a][k] = 4;
            e.imp.GP[a][k] = 100;
          }
          if (packed) e.imp.RefreshRefSource(a, next);
        }
      }
    }
    if (packed) e.imp.ReleaseRefSources();
    return libs;
  };
  // The rows as they were, for the run over bytes.
  std::vector<std::vector<unsigned char>> codes, gp;
  for (int a : refs) {
    codes.emplace_back(e.imp.Gtyp[a], e.imp.Gtyp[a] + n);
    gp.emplace_back(e.imp.GP[a], e.imp.GP[a] + n);
  }
  const std::vector<std::string> packed = libraries(true);
  for (size_t r = 0; r < refs.size(); ++r) {
    std::copy(codes[r].begin(), codes[r].end(), e.imp.Gtyp[refs[r]]);
    std::copy(gp[r].begin(), gp[r].end(), e.imp.GP[refs[r]]);
  }
  const std::vector<std::string> plain = libraries(false);
  ASSERT_GE(plain.size(), 3u);
  EXPECT_EQ(packed, plain);
}

}  // namespace

namespace {

// A window of the HD chip whose reference animals are its targets: fills
// and phases written into a reference animal's row in one segment are read
// by the libraries of the next ones, packed or from the rows alike.
TEST(SourceBlocks, WindowStepGivesTheSameRowsPackedOrNot) {
  const int n = 240;
  auto run = [&](bool packed, std::vector<std::string>& before) {
    std::mt19937 rnd(3);
    PopEngine e({std::string(n, '1')});
    std::vector<int> refs;
    for (int a = 0; a < 30; ++a) {
      std::string codes(n, '0');
      for (int k = 0; k < n; ++k)
        codes[static_cast<size_t>(k)] = "0021200234"[(k / 5 + a % 4) % 10];
      // Unphased animals and missing calls, for the window step to fill.
      for (int m = 0; m < 25; ++m) codes[rnd() % n] = '5';
      if (a % 3 == 0)
        for (char& c : codes)
          if (c == '3' || c == '4') c = '1';
      refs.push_back(e.Animal(1, codes));
    }
    e.Wire();
    e.References(refs);
    before.clear();
    for (int a : refs) before.push_back(e.Codes(a));
    SSegmInfo w = Window(e, 1, 30, 0.6);
    SWindowRun how;
    how.Chip = 1;
    how.PackRefs = packed;
    e.imp.PopImpute(w, how);
    return pop_test::RowsAndConfidences(e, refs);
  };
  std::vector<std::string> start;
  const std::vector<std::string> packed = run(true, start);
  const std::vector<std::string> plain = run(false, start);
  int changed = 0;
  for (size_t a = 0; a < start.size(); ++a)
    changed += plain[a].compare(0, static_cast<size_t>(n), start[a]) != 0;
  ASSERT_GT(changed, 0) << "the window step writes into the reference animals";
  for (size_t a = 0; a < plain.size(); ++a) EXPECT_EQ(packed[a], plain[a]) << "animal " << a;
}

}  // namespace
