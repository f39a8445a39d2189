// The search's block mask screens against the plain test of one library
// haplotype at a time: one and two mask words, blocks that end past the
// library, and a library of no haplotypes; the column screen against the
// row screen on random masks, sparse and dense (every row rejected early);
// the chunk screen against the row screen over libraries that end inside,
// at and past the edges of blocks and chunks; the clash filter of the rows
// that passed against the plain test.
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

// Bit i of column c of block b is bit c of row 64 b + i's first mask word
// (c < 64) or of its second (c >= 64); rows past the library are 0.
TEST(SearchScreen, ColumnsHoldTheMasksBitsByBlock) {
  std::mt19937_64 rnd(29);
  for (int round = 0; round < 60; ++round) {
    const int no_hap = static_cast<int>(rnd() % 300);
    const bool two = round % 2 == 0;
    std::vector<std::uint64_t> mask1(static_cast<size_t>(no_hap));
    std::vector<std::uint64_t> mask2(static_cast<size_t>(no_hap));
    for (int h = 0; h < no_hap; ++h) {
      mask1[static_cast<size_t>(h)] = rnd();
      mask2[static_cast<size_t>(h)] = rnd() & rnd();
    }
    const std::vector<std::uint64_t> cols =
        MaskColumns(mask1.data(), two ? mask2.data() : nullptr, no_hap);
    const int no_col = two ? 128 : 64;
    const int no_block = (no_hap + 63) / 64;
    ASSERT_EQ(cols.size(), static_cast<size_t>(no_block * no_col));
    for (int b = 0; b < no_block; ++b)
      for (int c = 0; c < no_col; ++c)
        for (int i = 0; i < 64; ++i) {
          const int h = 64 * b + i;
          const std::uint64_t word = h >= no_hap ? 0
                                     : c < 64    ? mask1[static_cast<size_t>(h)]
                                                 : mask2[static_cast<size_t>(h)];
          ASSERT_EQ((cols[static_cast<size_t>(b * no_col + c)] >> i) & 1, (word >> (c & 63)) & 1)
              << "round " << round << ", block " << b << ", column " << c << ", row " << i;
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
}

// Libraries whose last block or chunk is full, one short and one over.
struct ChunkShape {
  int no_hap;
  bool two;  // masks of two words
};

TEST(SearchScreen, ChunkEqualsRowBlockOverAllShapes) {
  const ChunkShape shapes[] = {{1, false},   {63, true},    {64, false},  {65, true},
                               {511, false}, {512, true},   {513, false}, {513, true},
                               {1023, true}, {1024, false}, {1100, true}};
  std::mt19937_64 rnd(41);
  auto sparse = [&] { return rnd() & rnd() & rnd() & rnd(); };
  for (const ChunkShape& shape : shapes) {
    const int no_hap = shape.no_hap;
    for (int round = 0; round < 6; ++round) {
      const bool dense = round % 2 == 0;
      auto draw = [&] { return dense ? rnd() & rnd() : sparse(); };
      std::vector<std::uint64_t> mask1(static_cast<size_t>(no_hap));
      std::vector<std::uint64_t> mask2(static_cast<size_t>(no_hap));
      for (int h = 0; h < no_hap; ++h) {
        mask1[static_cast<size_t>(h)] = draw();
        mask2[static_cast<size_t>(h)] = draw();
      }
      const std::uint64_t* m2 = shape.two ? mask2.data() : nullptr;
      const std::vector<std::uint64_t> cols = ScreenColumns(mask1.data(), m2, no_hap);
      const int col_words = ScreenColumnWords(no_hap);
      ASSERT_EQ(col_words % kScreenChunk, 0);
      ASSERT_GE(col_words * 64, no_hap);
      ASSERT_LT((col_words - kScreenChunk) * 64, no_hap);
      ASSERT_EQ(cols.size(), static_cast<size_t>(col_words * (shape.two ? 128 : 64)));
      // No allele 2, a few, many (most rows rejected), one in the second
      // word only.
      const std::uint64_t queries[][2] = {
          {0, 0}, {sparse(), sparse()}, {rnd(), rnd()}, {0, std::uint64_t{1} << (rnd() % 64)}};
      for (const auto& q : queries) {
        const std::uint64_t w2 = shape.two ? q[1] : 0;
        int query[128];
        const int no_query = QueryColumns(q[0], w2, query);
        ASSERT_EQ(no_query, __builtin_popcountll(q[0]) + __builtin_popcountll(w2));
        for (int chunk = 0; chunk < col_words; chunk += kScreenChunk) {
          std::uint64_t pass[kScreenChunk];
          ScreenChunk(cols.data(), col_words, query, no_query, chunk, no_hap, pass);
          for (int k = 0; k < kScreenChunk; ++k) {
            const int from = (chunk + k) * 64;
            EXPECT_EQ(pass[k], SearchMaskBlock(mask1.data(), m2, from, no_hap, q[0], w2))
                << "rows " << no_hap << ", round " << round << ", from " << from;
          }
        }
      }
    }
  }
}

// The clash filter of the rows that passed a block's screen against the
// plain test of each row: blocks at the start, inside and at the end of a
// library, passes empty, full, sparse and with the top row only, and
// queries with no allele 1, allele 1 in one word, and dense ones.
TEST(SearchScreen, ClashFreeRowsEqualThePlainTest) {
  struct Shape {
    int no_hap;
    bool two;  // masks of two words
  };
  const Shape shapes[] = {{1, false}, {64, true}, {65, false}, {130, true}, {200, true}};
  std::mt19937_64 rnd(43);
  auto sparse = [&] { return rnd() & rnd() & rnd() & rnd(); };
  for (const Shape& shape : shapes) {
    std::vector<std::uint64_t> two1(static_cast<size_t>(shape.no_hap));
    std::vector<std::uint64_t> two2(static_cast<size_t>(shape.no_hap));
    for (int h = 0; h < shape.no_hap; ++h) {
      two1[static_cast<size_t>(h)] = h % 3 == 0 ? sparse() : rnd() & rnd();
      two2[static_cast<size_t>(h)] = h % 2 == 0 ? 0 : sparse();
    }
    // Without a second word the search passes the first for both.
    const std::uint64_t* second = shape.two ? two2.data() : two1.data();
    for (int from = 0; from < shape.no_hap; from += 64) {
      const std::uint64_t rows = BlockRows(from, shape.no_hap);
      const std::uint64_t passes[] = {0, rows, rows & sparse(), rows & (rnd() | rnd()),
                                      rows & (std::uint64_t{1} << 63)};
      const std::uint64_t queries[][2] = {
          {0, 0}, {sparse(), 0}, {0, sparse()}, {sparse(), sparse()}, {rnd(), rnd()}};
      for (const std::uint64_t pass : passes) {
        for (const auto& q : queries) {
          const std::uint64_t q2 = shape.two ? q[1] : 0;
          std::uint64_t want = 0;
          for (int i = 0; i < 64; ++i) {
            if (((pass >> i) & 1) == 0) continue;
            const size_t h = static_cast<size_t>(from + i);
            if ((q[0] & two1[h]) == 0 && (q2 & second[h]) == 0) want |= std::uint64_t{1} << i;
          }
          EXPECT_EQ(ClashFreeRows(pass, from, two1.data(), second, q[0], q2), want)
              << "rows " << shape.no_hap << ", from " << from << ", pass " << pass;
        }
      }
    }
  }
}

TEST(SearchScreen, QueryColumnsListTheFirstWordThenTheSecond) {
  int cols[128];
  EXPECT_EQ(QueryColumns(0, 0, cols), 0);
  const int n =
      QueryColumns(std::uint64_t{1} << 63 | 0x5, std::uint64_t{1} | std::uint64_t{1} << 63, cols);
  ASSERT_EQ(n, 5);
  EXPECT_EQ(std::vector<int>(cols, cols + n), (std::vector<int>{0, 2, 63, 64, 127}));
  EXPECT_EQ(QueryColumns(~std::uint64_t{0}, ~std::uint64_t{0}, cols), 128);
  EXPECT_EQ(cols[127], 127);
}

TEST(SearchScreen, BlockRowsEndAtTheLibrary) {
  EXPECT_EQ(BlockRows(0, 0), 0u);
  EXPECT_EQ(BlockRows(0, 1), 1u);
  EXPECT_EQ(BlockRows(0, 64), ~std::uint64_t{0});
  EXPECT_EQ(BlockRows(64, 70), 0x3Fu);
  EXPECT_EQ(BlockRows(128, 70), 0u);
  EXPECT_TRUE(ScreenColumns(nullptr, nullptr, 0).empty());
}

}  // namespace
