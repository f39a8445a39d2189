// Sources packed block by block against the split over bytes: segments that
// start inside a block and cross block ends, in order and out of it, sources
// not held, and rows written after packing (packed again or not). Then the
// library of a segment from the packed reference animals against the one
// read from their rows, also after a write into a reference animal's row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "impute/pop/code_bits.h"
#include "impute/pop/confidence_planes.h"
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

// A turn's write into source s over [first, first + n): random codes and
// confidences at t - 1 or t, marked written in the blocks.
void WriteTurn(CSourceBlocks& blocks, Rows& rows, std::mt19937& rnd, int s, int first, int n,
               int t) {
  for (int k = first; k < first + n; ++k) {
    rows.Codes[static_cast<size_t>(s)][static_cast<size_t>(k)] =
        static_cast<unsigned char>(rnd() % 12);
    rows.GP[static_cast<size_t>(s)][static_cast<size_t>(k)] =
        static_cast<unsigned char>(t - 1 + static_cast<int>(rnd() % 2));
  }
  blocks.MarkWritten(s, first, n);
}

// Split of source s over [first, first + n) from the blocks (a varying
// source at threshold gp_varying) and from the bytes at gp_min agree word
// for word and in their unknown counts.
void ExpectSameSplit(const CSourceBlocks& blocks, const Rows& rows, int s, int gp_min, int first,
                     int n, int gp_varying = 0) {
  SCOPED_TRACE(testing::Message() << "source " << s << ", first " << first << ", n " << n
                                  << ", threshold " << gp_min);
  CAlleleBits packed(4, n);
  CAlleleBits plain(4, n);
  const SUnknownPair a = blocks.Split(s, first, packed, 1, gp_varying);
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
  const SWordSplit one = SplitCodeWord(blocks.WordReader(first, n).Planes(s, gp_varying), n);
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

// The confidences below a threshold from the bit planes are those below it
// byte by byte, for thresholds at and around the bits' edges and counts of
// whole and part lanes; their least value over some positions is that of
// the bytes.
TEST(ConfidencePlanes, BelowMaskEqualsTheByteCompare) {
  std::mt19937 rnd(13);
  const int thresholds[] = {-1, 0, 1, 19, 20, 21, 64, 127, 128, 129, 200, 253, 254, 255, 256};
  const int counts[] = {0, 1, 7, 15, 16, 17, 40, 63, 64};
  for (int count : counts) {
    for (int round = 0; round < 20; ++round) {
      std::vector<unsigned char> gp(64, 0);
      const int t0 = thresholds[rnd() % 15];
      for (int k = 0; k < count; ++k) {
        // Half of the confidences on or beside a threshold, the rest anywhere.
        const int near = std::min(255, std::max(0, t0 + static_cast<int>(rnd() % 3) - 1));
        gp[static_cast<size_t>(k)] = static_cast<unsigned char>(rnd() % 2 ? near : rnd() % 256);
      }
      const SConfidencePlanes planes = PackConfidencePlanes(gp.data(), count);
      const std::uint64_t in_count =
          count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
      for (int b = 0; b < SConfidencePlanes::kBits; ++b)
        EXPECT_EQ(planes.Bit[b] & ~in_count, 0u) << "no bit from count on";
      for (int t : thresholds) {
        std::uint64_t want = 0;
        for (int k = 0; k < count; ++k)
          if (gp[static_cast<size_t>(k)] < t) want |= std::uint64_t{1} << k;
        EXPECT_EQ(BelowMask(planes, t) & in_count, want) << "count " << count << ", t " << t;
      }
      // The least confidence at some of the positions is the highest
      // threshold none of them is below.
      for (const std::uint64_t at :
           {in_count, in_count & std::uint64_t{0x5555555555555555},
            in_count & (std::uint64_t{1} << (count / 2)), std::uint64_t{0}}) {
        int least = 255;
        for (int k = 0; k < count; ++k)
          if ((at >> k) & 1) least = std::min(least, static_cast<int>(gp[static_cast<size_t>(k)]));
        EXPECT_EQ(LeastConfidence(planes, at), least) << "count " << count;
      }
    }
  }
}

// Rows of sources whose confidences lie on the edges of threshold t (t - 1,
// t, 254, 255) or anywhere.
Rows EdgeRows(std::mt19937& rnd, int no_src, int len, int t) {
  Rows r = RandomRows(rnd, no_src, len);
  const int edges[] = {t - 1, t, 254, 255};
  for (auto& g : r.GP)
    for (auto& x : g) x = static_cast<unsigned char>(rnd() % 2 ? edges[rnd() % 4] : rnd() % 256);
  return r;
}

// EdgeRows with every source held: its codes and confidences as SetRows
// takes them.
struct EdgeSources {
  EdgeSources(std::mt19937& rnd, int no_src, int len, int t) : rows(EdgeRows(rnd, no_src, len, t)) {
    for (int s = 0; s < no_src; ++s) {
      codes.push_back(rows.Codes[static_cast<size_t>(s)].data());
      gp.push_back(rows.GP[static_cast<size_t>(s)].data());
    }
  }
  Rows rows;
  std::vector<const unsigned char*> codes, gp;
};

// Sources whose threshold comes with each split split as the bytes do at
// that threshold, whichever it is; the others keep the threshold they were
// given; on and off the block edges, in one word and in several, and after
// writes packed again.
TEST(SourceBlocks, VaryingThresholdsSplitAsTheBytesAtEachThreshold) {
  std::mt19937 rnd(17);
  const int no_src = 7;
  const int row_len = 520;
  const int fixed_min = 20;
  // The thresholds of the segments: none cut (0), the least one, the most
  // one, and between.
  const int thresholds[] = {20, 254, 0, 21, 128, 200, 253, 37};
  Rows rows = EdgeRows(rnd, no_src, row_len, 128);
  std::vector<const unsigned char*> codes, gp;
  const std::vector<char> varies = {1, 0, 1, 1, 0, 1, 1};
  for (int s = 0; s < no_src; ++s) {
    codes.push_back(s == 5 ? nullptr : rows.Codes[static_cast<size_t>(s)].data());
    gp.push_back(rows.GP[static_cast<size_t>(s)].data());
  }
  CSourceBlocks blocks;
  const int span_first = 5;
  const int span_len = 500;
  blocks.SetRows(codes, gp, fixed_min, span_first, span_len);
  blocks.SetVarying(varies);
  const int lengths[] = {1, 59, 64, 65, 128, 130, 190, 20, 64};
  int first = span_first;
  for (int round = 0; round < 240; ++round) {
    const int t = thresholds[round % 8];
    const int n = lengths[round % 9];
    first = round % 3 == 0 ? span_first + 64 * static_cast<int>(rnd() % 7) - 5
                           : first + static_cast<int>(rnd() % 13);
    if (first < span_first) first = span_first;
    if (first + n > span_first + span_len) first = span_first + span_len - n;
    ASSERT_TRUE(blocks.Ensure(first, n));
    // A write into a held stretch of a varying source, across a block end
    // and at the edge confidences, is packed again before the next split.
    if (round % 10 == 9) {
      const int s = round % 20 == 9 ? 2 : 1;
      const int from = first + n / 2;
      const int to = std::min(first + n, from + 70);
      for (int k = from; k < to; ++k) {
        rows.Codes[static_cast<size_t>(s)][static_cast<size_t>(k)] =
            static_cast<unsigned char>(rnd() % 12);
        rows.GP[static_cast<size_t>(s)][static_cast<size_t>(k)] =
            static_cast<unsigned char>(t - 1 + static_cast<int>(rnd() % 2));
      }
      blocks.MarkWritten(s, from, to - from);
      ASSERT_TRUE(blocks.Ensure(first, n));
    }
    for (int s = 0; s < no_src; ++s)
      if (blocks.Holds(s))
        ExpectSameSplit(blocks, rows, s, varies[static_cast<size_t>(s)] ? t : fixed_min, first, n,
                        t);
  }
  EXPECT_FALSE(blocks.Holds(5));
}

// A threshold that cuts changes the split of a source with confidences
// below it: the blocks do not merely agree with the bytes because no
// threshold mattered.
TEST(SourceBlocks, VaryingThresholdCutsWhereTheConfidenceIsBelowIt) {
  const int n = 100;
  std::vector<unsigned char> codes(static_cast<size_t>(n), 0);  // homozygous 1 1
  std::vector<unsigned char> gp(static_cast<size_t>(n), 255);
  struct Case {
    int at, gp;
    int threshold;
    int unknown;  // of each haplotype
  };
  const Case cases[] = {{70, 99, 100, 1}, {70, 100, 100, 0}, {3, 253, 254, 1},
                        {3, 254, 254, 0}, {63, 255, 254, 0}, {64, 0, 1, 1}};
  for (const Case& c : cases) {
    std::vector<unsigned char> g = gp;
    g[static_cast<size_t>(c.at)] = static_cast<unsigned char>(c.gp);
    CSourceBlocks blocks;
    blocks.SetRows({codes.data()}, {g.data()}, 20, 0, n);
    blocks.SetVarying({1});
    ASSERT_TRUE(blocks.Ensure(0, n));
    CAlleleBits rows(2, n);
    const SUnknownPair u = blocks.Split(0, 0, rows, 0, c.threshold);
    EXPECT_EQ(u.First, c.unknown) << c.at << " " << c.gp << " " << c.threshold;
    EXPECT_EQ(u.Second, c.unknown) << c.at << " " << c.gp << " " << c.threshold;
  }
}

// One segment of a run of segments: read from source from_src on, then
// written over [write_first, write_first + write_n) and marked.
struct BlockStep {
  int first, n, from_src;
  int write_first, write_n;
};

// Runs the steps on blocks of src's rows (varies as SetVarying takes it,
// threshold t for the varying sources, 20 for the others) packed on
// `threads` threads: every split of a step's sources is that of the bytes,
// and each step writes into the sources `written`.
void CheckSteps(EdgeSources& src, std::mt19937& rnd, const std::vector<char>& varies, int t,
                const std::vector<BlockStep>& steps, const std::vector<int>& written, int threads) {
  CWorkerPool pool(threads - 1);
  CSourceBlocks blocks;
  blocks.SetRows(src.codes, src.gp, 20, 0, static_cast<int>(src.rows.Codes[0].size()));
  blocks.SetVarying(varies);
  blocks.SetThreads(&pool, threads);
  for (const BlockStep& st : steps) {
    SCOPED_TRACE(testing::Message() << threads << " threads, from source " << st.from_src);
    ASSERT_TRUE(blocks.Ensure(st.first, st.n, st.from_src));
    for (int s = st.from_src; s < static_cast<int>(varies.size()); ++s)
      ExpectSameSplit(blocks, src.rows, s, varies[static_cast<size_t>(s)] ? t : 20, st.first, st.n,
                      t);
    for (int s : written) WriteTurn(blocks, src.rows, rnd, s, st.write_first, st.write_n, t);
  }
}

// Segments that ask for the last sources only, and later ones that ask for
// more over the same blocks, split as the bytes do: the blocks held from a
// later source on take the sources before them, whether they were written
// in between or not, also while the ring grows; fixed and varying sources.
TEST(SourceBlocks, SegmentsOfTheLastSourcesLeaveTheOthersForLater) {
  std::mt19937 rnd(47);
  EdgeSources src(rnd, 7, 900, 90);
  const std::vector<BlockStep> steps = {
      {0, 100, 4, 50, 100},    {0, 100, 0, 0, 0},   {50, 120, 5, 60, 30},   {60, 200, 2, 0, 0},
      {64, 64, 6, 100, 64},    {64, 64, 1, 0, 0},   {200, 400, 7, 250, 40}, {200, 400, 3, 0, 0},
      {150, 500, 0, 700, 100}, {640, 200, 5, 0, 0}, {600, 300, 0, 0, 0},    {0, 900, 4, 0, 0},
      {0, 900, 0, 0, 0},
  };
  CheckSteps(src, rnd, {1, 0, 1, 0, 0, 1, 0}, 90, steps, {1, 5}, 1);
}

// Enough sources for a block to be packed in shares: packed on threads, every
// split is that of the bytes, with sources read from any first one on and
// written between the segments.
TEST(SourceBlocks, PackedOnThreadsSplitsAsTheBytes) {
  const int no_src = 2600;
  std::vector<char> varies;
  for (int s = 0; s < no_src; ++s) varies.push_back(s % 3 == 0 ? 1 : 0);
  const std::vector<BlockStep> steps = {{0, 150, 1500, 10, 60},
                                        {0, 150, 0, 10, 60},
                                        {100, 200, 2100, 110, 60},
                                        {120, 280, 0, 130, 60},
                                        {0, 400, 7, 10, 60}};
  for (int threads : {1, 3}) {
    std::mt19937 rnd(53);
    EdgeSources src(rnd, no_src, 400, 90);
    CheckSteps(src, rnd, varies, 90, steps, {1, 1100, 2500}, threads);
  }
}

// Segments whose blocks would take more than the bytes allowed are refused
// (their libraries read the rows); the smaller ones are still held, also
// those packed before a refusal.
TEST(SourceBlocks, EnsureRefusesSegmentsOverTheBytesAllowed) {
  std::mt19937 rnd(19);
  const Rows rows = RandomRows(rnd, 4, 1200);
  std::vector<const unsigned char*> codes, gp;
  for (int s = 0; s < 4; ++s) {
    codes.push_back(rows.Codes[static_cast<size_t>(s)].data());
    gp.push_back(rows.GP[static_cast<size_t>(s)].data());
  }
  CSourceBlocks blocks;
  blocks.SetRows(codes, gp, 20, 0, 1200);
  blocks.SetVarying({1, 0, 1, 0});
  // Two varying and two fixed sources: a ring of 8 blocks (6 and the
  // spares) fits, one of 9 does not; once made, the ring takes any segment
  // of up to 8 blocks.
  // A varying source's block takes its confidence planes and their least
  // value beside its codes.
  const size_t per_block = 4 * sizeof(SCodeWord) + 2 * (sizeof(SConfidencePlanes) + 1);
  blocks.SetMaxBytes(8 * per_block);
  struct Case {
    int first, n;
    bool held;
  };
  const Case cases[] = {{10, 64 * 6, false},     {0, 64 * 6, true}, {10, 64 * 6, true},
                        {64, 64 * 7, true},      {600, 100, true},  {0, 64 * 8 + 1, false},
                        {100, 64 * 7 + 1, true}, {0, 1200, false}};
  for (const Case& c : cases) {
    ASSERT_EQ(blocks.Ensure(c.first, c.n), c.held) << c.first << " " << c.n;
    EXPECT_LE(blocks.Bytes(), 8 * per_block);
    if (c.held)
      for (int s = 0; s < 4; ++s)
        ExpectSameSplit(blocks, rows, s, s % 2 == 0 ? 90 : 20, c.first, c.n, 90);
  }
}

// A write into a packed row is seen by the next split once the touched
// positions are packed again; positions beside it keep their words.
TEST(SourceBlocks, AMarkedWriteShowsTheNewCodesAfterEnsure) {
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
  blocks.MarkWritten(1, 120, 20);
  blocks.MarkWritten(1, 390, 50);  // past the blocks held: nothing
  blocks.MarkWritten(7, 120, 20);  // no such source: nothing
  ASSERT_TRUE(blocks.Ensure(50, 300));
  for (int s = 0; s < 3; ++s) ExpectSameSplit(blocks, rows, s, gp_min, 50, 300);
}

// Writes marked rather than packed at once are seen by the splits after the
// next Ensure: segments that overlap the written stretch in part, one that
// goes back before it, and rings that grow in between (keeping what they
// held), for fixed and varying sources.
TEST(SourceBlocks, MarkedWritesAreSeenAfterTheNextEnsure) {
  std::mt19937 rnd(37);
  const int no_src = 4;
  const int t = 90;
  Rows rows = EdgeRows(rnd, no_src, 900, t);
  std::vector<const unsigned char*> codes, gp;
  for (int s = 0; s < no_src; ++s) {
    codes.push_back(rows.Codes[static_cast<size_t>(s)].data());
    gp.push_back(rows.GP[static_cast<size_t>(s)].data());
  }
  const std::vector<char> varies = {1, 0, 1, 0};
  CSourceBlocks blocks;
  blocks.SetRows(codes, gp, 20, 0, 900);
  blocks.SetVarying(varies);
  struct Step {
    int first, n;              // the segment read
    int write_first, write_n;  // then written into sources 0 and 1, and marked
  };
  const Step steps[] = {
      {0, 200, 0, 200},    {100, 200, 100, 200}, {150, 300, 400, 100}, {250, 100, 0, 0},
      {40, 100, 300, 500}, {300, 600, 500, 64},  {700, 150, 0, 0},     {0, 900, 0, 0},
      {64, 64, 10, 880},   {500, 1, 0, 0},       {499, 130, 0, 0},
  };
  for (const Step& st : steps) {
    ASSERT_TRUE(blocks.Ensure(st.first, st.n));
    for (int s = 0; s < no_src; ++s)
      ExpectSameSplit(blocks, rows, s, varies[static_cast<size_t>(s)] ? t : 20, st.first, st.n, t);
    for (int s : {0, 1}) WriteTurn(blocks, rows, rnd, s, st.write_first, st.write_n, t);
  }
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
  const pop_test::CSavedRows saved(e, refs, n);
  const std::vector<std::string> packed = libraries(true);
  saved.Restore(e);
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
  ASSERT_GT(pop_test::ChangedRows(plain, start), 0)
      << "the window step writes into the reference animals";
  for (size_t a = 0; a < plain.size(); ++a) EXPECT_EQ(packed[a], plain[a]) << "animal " << a;
}

}  // namespace

namespace {

// An LD chip (every third SNP) beside the HD chip; HD reference animals,
// two references on the LD chip (one of them listed among its targets too)
// and LD targets, with confidences anywhere from 0 to 255 off their chip.
struct LowDensityPopulation {
  static constexpr int kSNP = 420;
  static constexpr int kLD = 2;
  explicit LowDensityPopulation(unsigned seed) : e({std::string(kSNP, '1'), LDChip()}) {
    std::mt19937 rnd(seed);
    const std::string ld = LDChip();
    for (int a = 0; a < 34; ++a) {
      const bool on_ld = a >= 14 || a == 3 || a == 8;
      std::string codes(kSNP, '0');
      for (int k = 0; k < kSNP; ++k)
        codes[static_cast<size_t>(k)] = "00012234"[(k / 9 + a % 5) % 8];
      for (int m = 0; m < 12; ++m) codes[rnd() % kSNP] = static_cast<char>('0' + rnd() % 10);
      if (a % 4 == 1)
        for (char& c : codes)
          if (c == '3' || c == '4') c = '1';
      const int id = e.Animal(on_ld ? kLD : 1, codes, a % 7 == 0 ? 'm' : 'f');
      for (int k = 0; k < kSNP; ++k)
        if (!on_ld || ld[static_cast<size_t>(k)] != '1')
          e.GP(id)[static_cast<size_t>(k)] = static_cast<unsigned char>(rnd() % 256);
      (a < 14 ? refs : targets).push_back(id);
    }
    e.Wire();
    e.References(refs);
    // The map stretches along the chromosome, so that the segments' match
    // quality, and with it their confidence threshold, differ.
    for (int k = 0; k < kSNP; ++k) e.imp.MapPos[static_cast<size_t>(k)] = 0.05 * k * k;
    e.imp.ChipSNP.assign(3, std::vector<unsigned char>(kSNP, 1));
    for (int k = 0; k < kSNP; ++k) e.imp.ChipSNP[kLD][static_cast<size_t>(k)] = ld[k] == '1';
    e.imp.MakeChipTgtList(kLD);
  }
  static std::string LDChip() {
    std::string ld(kSNP, '0');
    for (int k = 0; k < kSNP; k += 3) ld[static_cast<size_t>(k)] = '1';
    return ld;
  }
  std::vector<int> All() const {
    std::vector<int> all = refs;
    all.insert(all.end(), targets.begin(), targets.end());
    return all;
  }
  PopEngine e;
  std::vector<int> refs, targets;
};

// A library's cutoff, rows and counts as text.
std::string LibraryText(const SHapData& lib, double cutoff) {
  std::string text = std::to_string(cutoff) + ":" + std::to_string(lib.NoCand) + ":";
  for (int h = 0; h < lib.NoHap; ++h) {
    for (int k = 0; k < lib.Len; ++k) text += static_cast<char>('0' + lib.Row(h).At(k));
    text += "x" + std::to_string(lib.Count[static_cast<size_t>(h)]) + " ";
  }
  return text;
}

// Every span library of an LD window's segments, from the chip's sources
// and from the reference animals, packed or read from the rows, at each
// segment's own confidence threshold; also after writes into a target's,
// an HD reference's and the twice-listed reference's rows, packed again as
// the window step does after each target animal.
TEST(SourceBlocks, PackedChipSourcesBuildTheSameLibraries) {
  LowDensityPopulation p(29);
  PopEngine& e = p.e;
  ASSERT_EQ(e.imp.Pop.NoChipTgt, static_cast<int>(p.targets.size()) + 2 + 14)
      << "the LD references are among the chip's targets and in the reference list";
  std::vector<int> thresholds;
  size_t packed_bytes = 0;
  auto libraries = [&](bool packed) {
    SSegmInfo w = Window(e, LowDensityPopulation::kLD, 24, 0.5);
    e.imp.GetSegmData(&w);
    if (packed) e.imp.PackChipSources(w);
    std::vector<std::string> libs;
    thresholds.clear();
    for (size_t g = 0; g < w.SegmData.size(); ++g) {
      SSegmData& s = w.SegmData[g];
      const double q = e.imp.SegmQuality(s);
      thresholds.push_back(std::max(20, static_cast<int>(254 * q * q)));
      for (bool use_ref : {CImpute::kChipTgtSources, CImpute::kRefSources}) {
        double cutoff = -1;
        e.imp.GetHapLib(s, use_ref, HapLibKind::kSpan, cutoff);
        libs.push_back(LibraryText(s.HapLib, cutoff));
        CImpute::FreeHapData(s.HapLib);
      }
      if (packed) packed_bytes = std::max(packed_bytes, e.imp.Pop.RefBlocks.Bytes());
      if (g + 1 == w.SegmData.size()) continue;
      const SSegmData& next = w.SegmData[g + 1];
      for (int a : {p.targets[g % p.targets.size()], p.refs[1], p.refs[3]}) {
        for (int k = next.StartSNP; k < next.StartSNP + next.NoSNPAll; k += 4) {
          e.imp.Gtyp[a][k] = static_cast<unsigned char>(3 + k % 2);
          e.imp.GP[a][k] = static_cast<unsigned char>(thresholds.back() - 1 + k % 3);
        }
        if (packed) e.imp.RefreshRefSource(a, next);
      }
    }
    if (packed) e.imp.ReleaseRefSources();
    return libs;
  };
  const pop_test::CSavedRows saved(e, p.All(), LowDensityPopulation::kSNP);
  const std::vector<std::string> packed = libraries(true);
  saved.Restore(e);
  const std::vector<std::string> plain = libraries(false);
  ASSERT_GE(plain.size(), 6u);
  EXPECT_GT(packed_bytes, 0u) << "the libraries read packed blocks";
  const std::set<int> distinct(thresholds.begin(), thresholds.end());
  EXPECT_GT(distinct.size(), 2u) << "the segments' thresholds differ";
  EXPECT_EQ(packed, plain);
}

// An LD window step gives the same rows and confidences with its sources
// packed or read from the rows, as the targets' turns write into them.
TEST(SourceBlocks, LowDensityWindowStepGivesTheSameRowsPackedOrNot) {
  for (unsigned seed : {3u, 31u}) {
    auto run = [&](bool packed) {
      LowDensityPopulation p(seed);
      SSegmInfo w = Window(p.e, LowDensityPopulation::kLD, 20, 0.5);
      SWindowRun how;
      how.Chip = LowDensityPopulation::kLD;
      how.Subsegm = true;
      how.PackRefs = packed;
      const std::vector<std::string> before = pop_test::RowsAndConfidences(p.e, p.All());
      p.e.imp.PopImpute(w, how);
      const std::vector<std::string> after = pop_test::RowsAndConfidences(p.e, p.All());
      EXPECT_NE(before, after) << "the window step writes into its targets";
      return after;
    };
    EXPECT_EQ(run(true), run(false)) << "seed " << seed;
  }
}

}  // namespace
