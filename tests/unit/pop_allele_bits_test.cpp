// Haplotype rows as allele bit sets: packing, the pair test a word at a time
// against a plain count over the bytes, and the filling of unknown alleles.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "impute/pop/allele_bits.h"

namespace {

std::string RandomRow(std::mt19937& rnd, int len, int unknown_pct) {
  std::string r(static_cast<size_t>(len), 0);
  for (char& a : r)
    a = static_cast<int>(rnd() % 100) < unknown_pct ? 0 : static_cast<char>(1 + rnd() % 2);
  return r;
}

// The pair test over the bytes: clashes within max_clash, equal positions at
// least min_equal.
bool PlainAgree(const std::string& a, const std::string& b, double max_clash, double min_equal) {
  int clash = 0;
  int equal = 0;
  for (size_t p = 0; p < a.size(); ++p) {
    if (a[p] == b[p])
      ++equal;
    else if (a[p] != 0 && b[p] != 0)
      ++clash;
  }
  return clash <= max_clash && equal >= min_equal;
}

TEST(AlleleBits, PairTestEqualsThePlainCount) {
  struct Case {
    int len;
    int unknown_pct;
    double max_clash;
    double equal_share;
  };
  // Lengths at and around word ends; clash allowances below and above one.
  const Case cases[] = {{1, 30, 0.5, 0.7},    {63, 10, 0.5, 0.7},   {64, 20, 1.0, 0.5},
                        {65, 40, 2.0, 0.6},   {130, 5, 0.5, 0.9},   {200, 30, 3.5, 0.3},
                        {1000, 2, 0.01, 0.7}, {1000, 50, 9.0, 0.45}};
  std::mt19937 rnd(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "len " << c.len << ", max clash " << c.max_clash);
    // Rows of two founders with a few changes, so that both outcomes occur.
    const std::string founder = RandomRow(rnd, c.len, 0);
    std::vector<std::string> rows;
    for (int k = 0; k < 12; ++k) {
      std::string r = k % 3 == 0 ? RandomRow(rnd, c.len, 0) : founder;
      for (char& a : r)
        if (static_cast<int>(rnd() % 100) < c.unknown_pct) a = 0;
      r[rnd() % r.size()] = static_cast<char>(rnd() % 3);
      rows.push_back(r);
    }
    CAlleleBits bits(static_cast<int>(rows.size()), c.len);
    for (size_t k = 0; k < rows.size(); ++k)
      ASSERT_TRUE(bits.Pack(static_cast<int>(k), rows[k].data()));
    int agreeing = 0;
    for (size_t a = 0; a < rows.size(); ++a)
      for (size_t b = 0; b < rows.size(); ++b) {
        const double min_equal = c.equal_share * c.len;
        const bool want = PlainAgree(rows[a], rows[b], c.max_clash, min_equal);
        EXPECT_EQ(bits.Agree(static_cast<int>(a), static_cast<int>(b), c.max_clash, min_equal),
                  want)
            << a << " " << b;
        agreeing += want;
      }
    EXPECT_GT(agreeing, static_cast<int>(rows.size()));  // more than each row with itself
  }
}

TEST(AlleleBits, OnlyAllelesPack) {
  const std::string ok("\0\1\2\2\1\0\1\2\1", 9);
  CAlleleBits bits(1, 9);
  EXPECT_TRUE(bits.Pack(0, ok.data()));
  for (char odd : {3, 4, 5, 9, 127, -1}) {
    std::string r = ok;
    r[6] = odd;
    CAlleleBits other(1, 9);
    EXPECT_FALSE(other.Pack(0, r.data())) << static_cast<int>(odd);
  }
}

TEST(AlleleBits, FillGivesUnknownAllelesOnly) {
  const std::string a("\0\1\0\2\0", 5);
  const std::string b("\2\2\1\0\0", 5);
  const std::string filled("\2\1\1\2\0", 5);
  CAlleleBits bits(3, 5);
  ASSERT_TRUE(bits.Pack(0, a.data()));
  ASSERT_TRUE(bits.Pack(1, b.data()));
  ASSERT_TRUE(bits.Pack(2, filled.data()));
  bits.FillFrom(0, 1);
  for (int w = 0; w < bits.Words(); ++w) {
    EXPECT_EQ(bits.One(0)[w], bits.One(2)[w]);
    EXPECT_EQ(bits.Two(0)[w], bits.Two(2)[w]);
  }
}

}  // namespace
