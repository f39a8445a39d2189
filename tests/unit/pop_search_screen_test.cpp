// The search's block mask screens against the plain test of one library
// haplotype at a time: one and two mask words, blocks that end past the
// library, and a library of no haplotypes; the column screen against the
// row screen on random masks, sparse and dense (every row rejected early);
// the packed query and row comparison against the byte walk it replaces.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "impute/pop/search_screen.h"

namespace {

TEST(SearchScreen, BlockEqualsThePlainMaskTest) {
  std::mt19937_64 rnd(13);
  auto sparse = [&] { return rnd() & rnd() & rnd() & rnd(); };
  for (int round = 0; round < 400; ++round) {
    const int no_hap = static_cast<int>(rnd() % 200);
    std::vector<std::uint64_t> mask1(static_cast<size_t>(no_hap));
    std::vector<std::uint64_t> mask2(static_cast<size_t>(no_hap));
    for (int h = 0; h < no_hap; ++h) {
      mask1[static_cast<size_t>(h)] = sparse();
      mask2[static_cast<size_t>(h)] = sparse();
    }
    const bool two = round % 2 == 0;
    const std::uint64_t w1 = sparse();
    const std::uint64_t w2 = sparse();
    for (int from = 0; from <= no_hap + 64; from += 64) {
      std::uint64_t want = 0;
      for (int i = 0; i < 64 && from + i < no_hap; ++i) {
        const size_t h = static_cast<size_t>(from + i);
        if ((w1 & mask1[h]) == 0 && (!two || (w2 & mask2[h]) == 0)) want |= std::uint64_t{1} << i;
      }
      EXPECT_EQ(SearchMaskBlock(mask1.data(), two ? mask2.data() : nullptr, from, no_hap, w1, w2),
                want)
          << "round " << round << ", from " << from;
    }
  }
}

TEST(SearchScreen, EmptyLibraryAndQueryWithoutAllele2) {
  EXPECT_EQ(SearchMaskBlock(nullptr, nullptr, 0, 0, ~std::uint64_t{0}, 0), 0u);
  const std::vector<std::uint64_t> mask(70, ~std::uint64_t{0});
  EXPECT_EQ(SearchMaskBlock(mask.data(), mask.data(), 0, 70, 0, 0), ~std::uint64_t{0});
  EXPECT_EQ(SearchMaskBlock(mask.data(), mask.data(), 64, 70, 0, 0), 0x3Fu);
  EXPECT_EQ(SearchMaskBlock(mask.data(), nullptr, 64, 70, 1, 0), 0u);
}

TEST(SearchScreen, ColumnBlockEqualsRowBlock) {
  std::mt19937_64 rnd(29);
  auto sparse = [&] { return rnd() & rnd() & rnd() & rnd(); };
  for (int round = 0; round < 600; ++round) {
    const int no_hap = static_cast<int>(rnd() % 300);
    const bool two = round % 2 == 0;
    const bool dense = round % 3 == 0;
    auto draw = [&] { return dense ? rnd() : sparse(); };
    std::vector<std::uint64_t> mask1(static_cast<size_t>(no_hap));
    std::vector<std::uint64_t> mask2(static_cast<size_t>(no_hap));
    for (int h = 0; h < no_hap; ++h) {
      mask1[static_cast<size_t>(h)] = draw();
      mask2[static_cast<size_t>(h)] = draw();
    }
    // Some rows repeat an earlier one, as a library's rows can share masks.
    for (int h = 1; h < no_hap; h += 7) mask1[static_cast<size_t>(h)] = mask1[0];
    const std::vector<std::uint64_t> cols =
        MaskColumns(mask1.data(), two ? mask2.data() : nullptr, no_hap);
    const int no_col = two ? 128 : 64;
    ASSERT_EQ(cols.size(), static_cast<size_t>((no_hap + 63) / 64 * no_col));
    for (int q = 0; q < 4; ++q) {
      const std::uint64_t w1 = q == 0 ? 0 : (q == 1 ? sparse() : rnd());
      const std::uint64_t w2 = two ? (q == 3 ? 0 : draw()) : 0;
      for (int from = 0; from <= no_hap + 64; from += 64)
        EXPECT_EQ(SearchColumnBlock(cols.data(), no_col, from, no_hap, w1, w2),
                  SearchMaskBlock(mask1.data(), two ? mask2.data() : nullptr, from, no_hap, w1, w2))
            << "round " << round << ", query " << q << ", from " << from;
    }
  }
}

TEST(SearchScreen, ColumnsOfNoRowsAndOfOneRow) {
  EXPECT_TRUE(MaskColumns(nullptr, nullptr, 0).empty());
  const std::uint64_t one = std::uint64_t{1} << 63 | 1;
  const std::uint64_t two = std::uint64_t{1} << 5;
  const std::vector<std::uint64_t> cols = MaskColumns(&one, &two, 1);
  ASSERT_EQ(cols.size(), 128u);
  for (int c = 0; c < 128; ++c)
    EXPECT_EQ(cols[static_cast<size_t>(c)], c == 0 || c == 63 || c == 69 ? 1u : 0u) << c;
  EXPECT_EQ(SearchColumnBlock(cols.data(), 128, 0, 1, std::uint64_t{1} << 62, 1), 1u);
  EXPECT_EQ(SearchColumnBlock(cols.data(), 128, 0, 1, 0, two), 0u);
}

// The byte walk of the search: clashes and unknown places of query q against
// row r over len places; false once the clashes pass allowed.
bool ByteWalk(const std::vector<char>& q, const std::vector<char>& r, int allowed, int& unknown) {
  int clashes = 0;
  unknown = 0;
  for (size_t p = 0; p < q.size(); ++p) {
    if (q[p] == 0 || r[p] == q[p]) continue;
    if (r[p] == 0) {
      ++unknown;
    } else if (++clashes > allowed) {
      return false;
    }
  }
  return true;
}

TEST(SearchPlanes, PackAndCompareEqualTheByteWalk) {
  std::mt19937_64 rnd(31);
  for (int round = 0; round < 2000; ++round) {
    const int len = static_cast<int>(rnd() % 300);
    const int unknown_in = static_cast<int>(rnd() % 4);  // 0: no unknowns
    auto draw = [&](std::vector<char>& v) {
      v.resize(static_cast<size_t>(len));
      for (char& c : v)
        c = static_cast<char>(rnd() % 4 < static_cast<unsigned>(unknown_in) ? 0 : 1 + rnd() % 2);
    };
    std::vector<char> q;
    std::vector<char> r;
    draw(q);
    r = q;
    // A few differences, so that some rows pass and some do not.
    const int flips = static_cast<int>(rnd() % 6);
    for (int f = 0; f < flips && len > 0; ++f) {
      char& c = r[static_cast<size_t>(rnd() % static_cast<unsigned>(len))];
      c = static_cast<char>(rnd() % 3);
    }
    const int words = PlaneWords(len);
    std::vector<std::uint64_t> pq(2 * static_cast<size_t>(words) + 1, ~std::uint64_t{0});
    std::vector<std::uint64_t> pr(2 * static_cast<size_t>(words) + 1, ~std::uint64_t{0});
    ASSERT_TRUE(PackAlleles(q.data(), len, pq.data(), pq.data() + words));
    ASSERT_TRUE(PackAlleles(r.data(), len, pr.data(), pr.data() + words));
    for (int p = 0; p < len; ++p) {
      const size_t w = static_cast<size_t>(p / 64);
      const int b = p % 64;
      ASSERT_EQ((pq[w] >> b & 1) != 0, q[static_cast<size_t>(p)] == 1) << round << " " << p;
      ASSERT_EQ((pq[words + w] >> b & 1) != 0, q[static_cast<size_t>(p)] == 2) << round << " " << p;
    }
    for (int allowed = 0; allowed < 3; ++allowed) {
      int want_unknown = -1;
      int unknown = -1;
      const bool want = ByteWalk(q, r, allowed, want_unknown);
      ASSERT_EQ(ComparePlanes(pq.data(), pq.data() + words, pr.data(), pr.data() + words, words,
                              allowed, unknown),
                want)
          << round;
      if (want) {
        EXPECT_EQ(unknown, want_unknown) << round;
      }
    }
  }
}

TEST(SearchPlanes, BytesOtherThanAllelesAreRefused) {
  std::uint64_t one[2];
  std::uint64_t two[2];
  for (char bad : {static_cast<char>(3), static_cast<char>(4), static_cast<char>(-1)}) {
    std::vector<char> row(70, 1);
    row[69] = bad;
    EXPECT_FALSE(PackAlleles(row.data(), 70, one, two)) << static_cast<int>(bad);
    // Past len it is not read.
    EXPECT_TRUE(PackAlleles(row.data(), 69, one, two));
  }
  EXPECT_TRUE(PackAlleles(nullptr, 0, one, two));
}

}  // namespace
