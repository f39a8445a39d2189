// The packed scans of the parentage test equal the straightforward
// locus-by-locus scans on random rows: every count, every early stop, for
// row lengths around word boundaries and sex-chromosome ranges that do not
// start or end on one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "parentage/func_parentagetest_bits.h"
#include "parentage/func_parentagetest_tiles.h"
#include "tests/unit/parentage_scan_support.h"

namespace {

struct Shape {
  int n;
  int x_first;
  int x_last;
};

// Rows of codes 0, 1, 2, 5; related rows share most codes so that the
// scans run long before they stop.
std::vector<std::string> RandomRows(std::mt19937& rng, int no_row, int n) {
  std::vector<std::string> rows(static_cast<size_t>(no_row),
                                std::string(static_cast<size_t>(n), 0));
  std::uniform_int_distribution<int> pick(0, 99);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int miss = pick(rng) % 4 == 0 ? 60 : 3;
    const bool copy = i > 0 && pick(rng) < 50;
    for (int j = 0; j < n; ++j) {
      const int r = pick(rng);
      char c = static_cast<char>(r % 3);
      if (copy && r >= 8) c = rows[i - 1][static_cast<size_t>(j)];
      if (pick(rng) < miss) c = 5;
      rows[i][static_cast<size_t>(j)] = c;
    }
  }
  return rows;
}

TEST(ParentageScan, PackedScansEqualTheStraightforwardOnes) {
  std::mt19937 rng(20261212);
  const std::vector<Shape> shapes = {{1, 0, 0},         {63, 10, 63},    {64, 0, 0},
                                     {65, 60, 65},      {200, 70, 130},  {1000, 0, 0},
                                     {1000, 937, 1000}, {777, 128, 192}, {300, 0, 300}};
  constexpr int kRows = 12;
  for (const Shape& s : shapes) {
    SCOPED_TRACE("n=" + std::to_string(s.n) + " x=" + std::to_string(s.x_first) + ".." +
                 std::to_string(s.x_last));
    const std::vector<std::string> rows = RandomRows(rng, kRows, s.n);
    std::vector<char*> ptr;
    for (const std::string& r : rows) ptr.push_back(const_cast<char*>(r.data()));
    parentage::CPackedRows packed;
    packed.Pack(ptr.data(), kRows, s.n, s.x_first, s.x_last);
    const int nw = packed.NoWord;
    std::vector<parentage::Word> all_cols(static_cast<size_t>(nw), ~parentage::Word{0});
    for (int a = 0; a < kRows; ++a) {
      for (int b = 0; b < kRows; ++b) {
        const char* ra = rows[static_cast<size_t>(a)].data();
        const char* rb = rows[static_cast<size_t>(b)].data();
        const parentage::SPackedRow pa = packed.Row(a);
        const parentage::SPackedRow pb = packed.Row(b);
        for (const int limit : {0, 1, 3, s.n / 20, s.n / 4, s.n}) {
          int d1, b1, d2, b2;
          const bool kept1 = parentage_ref::Identical(ra, rb, s.n, limit, d1, b1);
          const bool kept2 = parentage::IdenticalScan(pa, pb, nw, limit, d2, b2);
          ASSERT_EQ(kept1, kept2);
          if (kept1) {
            EXPECT_EQ(d1, d2);
            EXPECT_EQ(b1, b2);
          }
          EXPECT_EQ(parentage_ref::Opposite(ra, rb, s.n, s.x_first, s.x_last, limit),
                    parentage::OppositeScan(pa, pb, packed.OffX.data(), nw, limit));
          EXPECT_EQ(parentage_ref::Opposite(ra, rb, s.n, 0, 0, limit),
                    parentage::OppositeScan(pa, pb, all_cols.data(), nw, limit));
          for (const int limit_x : {0, 2, limit}) {
            const parentage::SPseudoCount r =
                parentage_ref::Pseudo(ra, rb, s.n, s.x_first, s.x_last, limit, limit_x);
            const parentage::SPseudoCount p = parentage::PseudoScan(pa, pb, packed, limit, limit_x);
            ASSERT_EQ(r.Dropped, p.Dropped);
            if (r.Dropped) continue;
            EXPECT_EQ(r.Total, p.Total);
            EXPECT_EQ(r.Opposite, p.Opposite);
            EXPECT_EQ(r.TotalX, p.TotalX);
            EXPECT_EQ(r.OppositeX, p.OppositeX);
          }
          const char* rc = rows[static_cast<size_t>((a + b) % kRows)].data();
          int i1, c1, i2, c2;
          const bool t1 = parentage_ref::Trio(rc, ra, rb, s.n, limit, i1, c1);
          const bool t2 =
              parentage::TrioScan(packed.Row((a + b) % kRows), pa, pb, nw, limit, i2, c2);
          ASSERT_EQ(t1, t2);
          if (t1) {
            EXPECT_EQ(i1, i2);
            EXPECT_EQ(c1, c2);
          }
        }
        const parentage::SFullCount f1 = parentage_ref::Full(ra, rb, s.n, s.x_first, s.x_last);
        const parentage::SFullCount f2 = parentage::FullCount(pa, pb, packed.OffX.data(), nw);
        EXPECT_EQ(f1.Compared, f2.Compared);
        EXPECT_EQ(f1.All, f2.All);
        EXPECT_EQ(f1.Differ, f2.Differ);
      }
    }
  }
}

// The tiled pair loop against the plain one: every pair once, each pair's
// row a inside the tile announced before it, and for every row the pairs
// that hold it in the plain order (the candidate lists are built from
// those). Tiles and blocks of one row, of sizes that do not divide the
// rows, larger than the rows, and ranges of one row or none.
TEST(ParentageScan, TiledPairsKeepEachRowsOrder) {
  const struct {
    int first, last, n, tile, block;
  } cases[] = {
      {1, 10, 10, 1, 1},  {1, 10, 10, 3, 4},  {1, 10, 10, 64, 512}, {5, 7, 20, 2, 3},
      {1, 20, 20, 20, 1}, {1, 20, 20, 1, 20}, {4, 17, 30, 5, 7},    {9, 9, 12, 4, 2},
      {12, 12, 12, 3, 3}, {3, 2, 10, 2, 2},   {1, 1, 1, 1, 1},      {2, 29, 31, 6, 6},
  };
  using Pair = std::pair<int, int>;
  for (const auto& c : cases) {
    const std::string at = "case " + std::to_string(&c - cases);
    // Pairs holding each row, in the plain loop's order.
    std::vector<std::vector<Pair>> want(static_cast<size_t>(c.n) + 1), got = want;
    std::set<Pair> plain;
    for (int a = c.first; a <= c.last; ++a)
      for (int b = a + 1; b <= c.n; ++b) {
        want[static_cast<size_t>(a)].push_back({a, b});
        want[static_cast<size_t>(b)].push_back({a, b});
        plain.insert({a, b});
      }
    std::set<Pair> seen;
    int t0 = 0, t1 = -1, next_tile = c.first;
    parentage::ForEachPairInTiles(
        c.first, c.last, c.n, c.tile, c.block,
        [&](int from, int to) {
          EXPECT_EQ(from, next_tile) << at;
          EXPECT_LE(to - from + 1, c.tile) << at;
          t0 = from;
          t1 = to;
          next_tile = to + 1;
        },
        [&](int a, int b) {
          EXPECT_TRUE(a >= t0 && a <= t1) << at << ": row " << a << " outside its tile";
          EXPECT_TRUE(seen.insert({a, b}).second) << at << ": pair " << a << "," << b << " twice";
          got[static_cast<size_t>(a)].push_back({a, b});
          got[static_cast<size_t>(b)].push_back({a, b});
        });
    EXPECT_EQ(seen, plain) << at;
    EXPECT_EQ(next_tile, std::max(c.first, c.last + 1)) << at << ": tiles end at the last row";
    for (size_t r = 0; r < want.size(); ++r) EXPECT_EQ(got[r], want[r]) << at << ", row " << r;
  }
}

}  // namespace
