// Sort keys of packed rows against the rows' bytes: key words compare as
// the bytes do (at key and word boundaries, bytes 0..3, rows past a word's
// end), and the sort of distinct rows gives the order of a plain sort of
// their texts, from any starting order and for a part of an index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "impute/func_impute.h"
#include "impute/pop/allele_bits.h"
#include "impute/pop/row_order.h"

namespace {

// The key words of row r compared in turn: -1, 0 or 1.
int KeyCompare(const CAlleleBits& bits, int r, int s) {
  for (int k = 0; k * kKeyPositions < bits.Length(); ++k) {
    const std::uint64_t a = OrderKey(bits, r, k);
    const std::uint64_t b = OrderKey(bits, s, k);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

int Sign(int x) { return (x > 0) - (x < 0); }

// The n rows of bits in a shuffled order, sorted by SortRowsBytewise (got)
// and by a comparison sort on Before (want).
void SortBothWays(const CAlleleBits& bits, int n, std::mt19937& rnd, std::vector<int>& got,
                  std::vector<int>& want) {
  got.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) got[static_cast<size_t>(k)] = k;
  std::shuffle(got.begin(), got.end(), rnd);
  want = got;
  std::sort(want.begin(), want.end(), [&bits](int a, int b) { return bits.Before(a, b); });
  SortRowsBytewise(bits, got.data(), n);
}

// Distinct rows near a few founders, so that long common prefixes occur.
std::vector<std::string> DistinctRows(std::mt19937& rnd, int len, int n) {
  std::vector<std::string> founders(1 + rnd() % 4, std::string(static_cast<size_t>(len), 0));
  for (auto& f : founders)
    for (char& a : f) a = static_cast<char>(rnd() % 4);
  std::set<std::string> seen;
  std::vector<std::string> rows;
  for (int tries = 0; tries < 4 * n && static_cast<int>(rows.size()) < n; ++tries) {
    std::string r = founders[rnd() % founders.size()];
    if (len > 0)
      for (int c = static_cast<int>(rnd() % 3); c >= 0; --c)
        r[rnd() % r.size()] = static_cast<char>(rnd() % 4);
    if (seen.insert(r).second) rows.push_back(r);
  }
  return rows;
}

CAlleleBits Packed(const std::vector<std::string>& rows, int len) {
  CAlleleBits bits(static_cast<int>(rows.size()), len);
  for (size_t k = 0; k < rows.size(); ++k) bits.Pack(static_cast<int>(k), rows[k].data());
  return bits;
}

// The rows' texts in the order SortRowsBytewise gives them from a shuffled
// start.
std::vector<std::string> SortedByBits(const std::vector<std::string>& rows, int len,
                                      std::mt19937& rnd) {
  const CAlleleBits bits = Packed(rows, len);
  std::vector<int> idx(rows.size());
  for (size_t k = 0; k < idx.size(); ++k) idx[k] = static_cast<int>(k);
  std::shuffle(idx.begin(), idx.end(), rnd);
  SortRowsBytewise(bits, idx.data(), static_cast<int>(idx.size()));
  std::vector<std::string> got;
  for (int k : idx) got.push_back(rows[static_cast<size_t>(k)]);
  return got;
}

std::vector<std::string> SortedTexts(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST(RowOrder, KeysCompareAsTheBytes) {
  std::mt19937 rnd(5);
  for (int len : {1, 2, 31, 32, 33, 63, 64, 65, 96, 130}) {
    const std::vector<std::string> rows = DistinctRows(rnd, len, 40);
    // Rows that differ only at the first and last position of each key word.
    std::vector<std::string> all = rows;
    for (int p = 0; p < len; p += kKeyPositions)
      for (int at : {p, std::min(len, p + kKeyPositions) - 1})
        for (char v = 0; v < 4; ++v) {
          std::string r(static_cast<size_t>(len), 1);
          r[static_cast<size_t>(at)] = v;
          all.push_back(r);
        }
    const CAlleleBits bits = Packed(all, len);
    for (size_t a = 0; a < all.size(); ++a)
      for (size_t b = 0; b < all.size(); ++b)
        ASSERT_EQ(KeyCompare(bits, static_cast<int>(a), static_cast<int>(b)),
                  Sign(all[a].compare(all[b])))
            << "len " << len << " rows " << a << " " << b;
  }
}

TEST(RowOrder, SortEqualsThePlainSortOfTheTexts) {
  std::mt19937 rnd(17);
  for (int round = 0; round < 120; ++round) {
    const int len = static_cast<int>(rnd() % 140);
    const std::vector<std::string> rows = DistinctRows(rnd, len, static_cast<int>(rnd() % 200));
    const int n = static_cast<int>(rows.size());
    const CAlleleBits bits = Packed(rows, len);
    // Rows in a shuffled order, sorted between two untouched places.
    std::vector<int> idx(static_cast<size_t>(n) + 2, -1);
    for (int k = 0; k < n; ++k) idx[static_cast<size_t>(k) + 1] = k;
    std::shuffle(idx.begin() + 1, idx.end() - 1, rnd);
    CImpute::QSortHapIdx(1, n, bits, idx.data());
    ASSERT_EQ(idx.front(), -1);
    ASSERT_EQ(idx.back(), -1);
    std::vector<std::string> got;
    for (int k = 1; k <= n; ++k)
      got.push_back(rows[static_cast<size_t>(idx[static_cast<size_t>(k)])]);
    std::vector<std::string> want = rows;
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got, want) << "len " << len << " rows " << n;
  }
}

// Long rows equal up to a place far in, where the sort reaches the later
// key words only for the rows still tied.
TEST(RowOrder, RowsThatDifferOnlyFarIn) {
  std::mt19937 rnd(23);
  const int len = 1000;
  const std::string base = DistinctRows(rnd, len, 1).front();
  std::vector<std::string> rows;
  for (int at : {999, 998, 961, 960, 959, 640, 639, 33, 32, 0})
    for (char v = 0; v < 4; ++v) {
      std::string r = base;
      r[static_cast<size_t>(at)] = v;
      if (std::find(rows.begin(), rows.end(), r) == rows.end()) rows.push_back(r);
    }
  EXPECT_EQ(SortedByBits(rows, len, rnd), SortedTexts(rows));
}

// Rows of len positions that all share their first `shared` positions; the
// rest comes from a few founders with `changes` positions changed each, so
// that many rows also agree far beyond the shared part. Distinct unless
// `repeats`, which draws every row twice. The bytes are 0..3, or the alleles
// 1 and 2 only.
std::vector<std::string> RowsWithSharedStart(std::mt19937& rnd, int len, int n, int shared,
                                             int changes, bool repeats, bool alleles_only = false) {
  const auto random_byte = [&rnd, alleles_only] {
    return static_cast<char>(alleles_only ? 1 + rnd() % 2 : rnd() % 4);
  };
  const auto random_row = [&random_byte, len] {
    std::string r(static_cast<size_t>(len), 0);
    for (char& a : r) a = random_byte();
    return r;
  };
  const std::string start = random_row();
  std::vector<std::string> founders(1 + rnd() % 3);
  for (auto& f : founders)
    f = start.substr(0, static_cast<size_t>(shared)) +
        random_row().substr(static_cast<size_t>(shared));
  std::set<std::string> seen;
  std::vector<std::string> rows;
  for (int tries = 0; tries < 50 * n && static_cast<int>(rows.size()) < n; ++tries) {
    std::string r = founders[rnd() % founders.size()];
    for (int c = 0; c < changes && shared < len; ++c)
      r[static_cast<size_t>(shared) + rnd() % static_cast<size_t>(len - shared)] = random_byte();
    if (!seen.insert(r).second) continue;
    rows.push_back(r);
    if (repeats) rows.push_back(r);
  }
  return rows;
}

// The radix sort of the key words, and its runs of rows that tie on a key
// word, against a comparison sort of the rows: short and long rows, rows
// that share long starts and few rows, each as a shuffled part of the rows.
// Fewer rows than a radix pass takes, sharing starts across key words,
// break their ties by comparison.
TEST(RowOrder, SortEqualsTheComparisonSort) {
  struct SCase {
    int Len, N, Shared, Changes;
  };
  const SCase cases[] = {
      {1, 4, 0, 1},        {2, 16, 0, 2},       {5, 900, 0, 3},      {31, 300, 0, 3},
      {32, 3000, 0, 4},    {33, 3000, 0, 2},    {33, 1000, 32, 1},   {64, 5000, 0, 3},
      {64, 600, 40, 20},   {65, 2000, 64, 1},   {96, 4000, 32, 3},   {100, 3000, 90, 30},
      {127, 2500, 96, 4},  {128, 3000, 0, 6},   {200, 3000, 150, 2}, {255, 500, 200, 50},
      {256, 3000, 250, 3}, {257, 3000, 256, 1}, {300, 4000, 100, 5}, {300, 2000, 299, 1},
      {300, 300, 0, 1},    {200, 200, 150, 2},  {130, 100, 96, 3},   {97, 150, 64, 1},
      {300, 250, 33, 1},
  };
  std::mt19937 rnd(31);
  for (const SCase& c : cases) {
    const std::vector<std::string> rows =
        RowsWithSharedStart(rnd, c.Len, c.N, c.Shared, c.Changes, false);
    const CAlleleBits bits = Packed(rows, c.Len);
    // Most of the rows, shuffled.
    std::vector<int> idx;
    for (int k = 0; k < static_cast<int>(rows.size()); ++k)
      if (rnd() % 8 != 0) idx.push_back(k);
    std::shuffle(idx.begin(), idx.end(), rnd);
    std::vector<int> want = idx;
    std::sort(want.begin(), want.end(), [&bits](int a, int b) { return bits.Before(a, b); });
    SortRowsBytewise(bits, idx.data(), static_cast<int>(idx.size()));
    ASSERT_EQ(idx, want) << "len " << c.Len << " rows " << idx.size() << " shared " << c.Shared;
  }
}

// Rows with an allele at every position take one key bit a position where
// all rows sorted together have one; a single row with an unknown (0) or
// both (3) at a position makes the rows it is sorted with take two bits
// there. Shared starts put the runs of tied rows at positions 32, 64, 96
// and beyond, so that their keys start inside a word as well as at one.
TEST(RowOrder, RowsOfAllelesOnlyEqualTheComparisonSort) {
  struct SCase {
    int Len, N, Shared, Changes, OddAt;
    char Odd;
  };
  const SCase cases[] = {
      {64, 3000, 0, 3, -1, 0},    {63, 2000, 0, 3, -1, 0},     {64, 500, 40, 4, -1, 0},
      {96, 3000, 32, 3, -1, 0},   {130, 3000, 64, 2, -1, 0},   {130, 3000, 100, 2, -1, 0},
      {100, 2000, 0, 3, 10, 0},   {200, 3000, 150, 2, 170, 0}, {128, 1000, 64, 3, 70, 3},
      {300, 1500, 250, 2, 40, 0}, {65, 300, 0, 2, 64, 3},      {97, 150, 32, 1, 96, 0},
  };
  std::mt19937 rnd(43);
  for (const SCase& c : cases) {
    std::vector<std::string> rows =
        RowsWithSharedStart(rnd, c.Len, c.N, c.Shared, c.Changes, false, true);
    if (c.OddAt >= 0) rows[rows.size() / 2][static_cast<size_t>(c.OddAt)] = c.Odd;
    const CAlleleBits bits = Packed(rows, c.Len);
    std::vector<int> idx, want;
    SortBothWays(bits, static_cast<int>(rows.size()), rnd, idx, want);
    ASSERT_EQ(idx, want) << "len " << c.Len << " rows " << idx.size() << " shared " << c.Shared
                         << " odd place " << c.OddAt;
  }
}

// Rows whose positions take one key bit up to `alleles_to` (alleles 1 and 2
// only), none over [same_from, same_to) (one byte in every row) and two
// elsewhere, so that a key ends inside the second half of its 64 positions,
// spans positions that all rows share, or starts past them.
TEST(RowOrder, KeysOfMixedWidthEqualTheComparisonSort) {
  struct SCase {
    int Len, N, AllelesTo, SameFrom, SameTo;
  };
  const SCase cases[] = {
      {64, 2000, 32, 64, 64}, {64, 2000, 20, 64, 64},   {80, 3000, 50, 64, 64},
      {100, 2000, 0, 10, 60}, {130, 3000, 40, 40, 100}, {200, 500, 64, 64, 190},
      {200, 100, 0, 0, 150},  {70, 300, 63, 63, 63},    {150, 2500, 10, 20, 84},
  };
  std::mt19937 rnd(47);
  for (const SCase& c : cases) {
    const auto byte_at = [&rnd, &c](int q) {
      if (q >= c.SameFrom && q < c.SameTo) return static_cast<char>(q % 4);
      return static_cast<char>(q < c.AllelesTo ? 1 + rnd() % 2 : rnd() % 4);
    };
    std::vector<std::string> founders(1 + rnd() % 3, std::string(static_cast<size_t>(c.Len), 0));
    for (auto& f : founders)
      for (int q = 0; q < c.Len; ++q) f[static_cast<size_t>(q)] = byte_at(q);
    std::set<std::string> seen;
    std::vector<std::string> rows;
    for (int tries = 0; tries < 50 * c.N && static_cast<int>(rows.size()) < c.N; ++tries) {
      std::string r = founders[rnd() % founders.size()];
      for (int k = 0; k < 4; ++k) {
        const int q = static_cast<int>(rnd() % static_cast<unsigned>(c.Len));
        r[static_cast<size_t>(q)] = byte_at(q);
      }
      if (seen.insert(r).second) rows.push_back(r);
    }
    const CAlleleBits bits = Packed(rows, c.Len);
    std::vector<int> idx, want;
    SortBothWays(bits, static_cast<int>(rows.size()), rnd, idx, want);
    ASSERT_EQ(idx, want) << "len " << c.Len << " rows " << idx.size() << " alleles to "
                         << c.AllelesTo << " same " << c.SameFrom << ".." << c.SameTo;
  }
}

// Many rows that differ only in a few leading positions of a key word, and
// one more that differs from one of them only far behind: a digit in which
// a single row stands out still orders that row.
TEST(RowOrder, OneRowDiffersInADigitAllOthersShare) {
  struct SCase {
    int Len, CodeAt, LoneAt;
  };
  const SCase cases[] = {{32, 0, 31}, {32, 0, 20}, {32, 0, 8}, {40, 32, 39}, {40, 32, 37}};
  std::mt19937 rnd(41);
  for (const SCase& c : cases) {
    std::vector<std::string> rows;
    for (int i = 0; i < 300; ++i) {
      std::string r(static_cast<size_t>(c.Len), 1);
      for (int p = 0, code = i; p < 5; ++p, code /= 4)
        r[static_cast<size_t>(c.CodeAt + p)] = static_cast<char>(code % 4);
      rows.push_back(r);
    }
    rows.push_back(rows[7]);
    rows.back()[static_cast<size_t>(c.LoneAt)] = 2;
    const CAlleleBits bits = Packed(rows, c.Len);
    std::vector<int> want(rows.size());
    for (size_t k = 0; k < want.size(); ++k) want[k] = static_cast<int>(k);
    std::sort(want.begin(), want.end(), [&bits](int a, int b) { return bits.Before(a, b); });
    for (int round = 0; round < 4; ++round) {
      std::vector<int> idx = want;
      std::shuffle(idx.begin(), idx.end(), rnd);
      SortRowsBytewise(bits, idx.data(), static_cast<int>(idx.size()));
      ASSERT_EQ(idx, want) << "len " << c.Len << " lone place " << c.LoneAt;
    }
  }
}

// Rows that each come twice, many and few: the copies end up together, in
// the place of their text.
TEST(RowOrder, RepeatedRowsSortAsTheirTexts) {
  std::mt19937 rnd(37);
  for (int len : {3, 32, 70, 200})
    for (int n : {10, 2000}) {
      const std::vector<std::string> rows = RowsWithSharedStart(rnd, len, n, len / 2, 3, true);
      ASSERT_EQ(SortedByBits(rows, len, rnd), SortedTexts(rows))
          << "len " << len << " rows " << rows.size();
    }
}

// No row, one row and two rows in either order.
TEST(RowOrder, SortOfAtMostTwoRows) {
  const std::vector<std::string> rows = {std::string(40, 2), std::string(39, 2) + '\1'};
  const CAlleleBits bits = Packed(rows, 40);
  SortRowsBytewise(bits, nullptr, 0);
  std::vector<int> one = {0};
  SortRowsBytewise(bits, one.data(), 1);
  EXPECT_EQ(one, std::vector<int>({0}));
  for (const std::vector<int>& from : {std::vector<int>{0, 1}, std::vector<int>{1, 0}}) {
    std::vector<int> idx = from;
    SortRowsBytewise(bits, idx.data(), 2);
    EXPECT_EQ(idx, std::vector<int>({1, 0}));
  }
}

TEST(RowOrder, EqualRowsEndUpTogether) {
  const int len = 70;
  std::vector<std::string> rows;
  for (int k = 0; k < 30; ++k)
    rows.push_back(std::string(static_cast<size_t>(len), static_cast<char>(k % 3)));
  const CAlleleBits bits = Packed(rows, len);
  std::vector<int> idx(rows.size());
  for (size_t k = 0; k < idx.size(); ++k) idx[k] = static_cast<int>(idx.size() - 1 - k);
  SortRowsBytewise(bits, idx.data(), static_cast<int>(idx.size()));
  for (size_t k = 0; k < idx.size(); ++k)
    EXPECT_EQ(idx[k] % 3, static_cast<int>(k) / 10) << "place " << k;
}

}  // namespace
