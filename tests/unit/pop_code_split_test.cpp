// Codes split into two haplotypes sixteen at a time against the plain
// table lookup: every code 0-9, codes above 9, rows shorter than one block,
// several blocks and a tail, and the counts of known alleles and of phased
// and unphased heterozygotes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "data/func_haplib_section.h"
#include "impute/pop/code_split.h"

namespace {

TEST(CodeSplit, EqualsThePlainTableOnRandomRows) {
  std::mt19937 rnd(31);
  for (int round = 0; round < 500; ++round) {
    const int n = static_cast<int>(rnd() % 300);
    std::vector<unsigned char> codes(static_cast<size_t>(n));
    for (unsigned char& c : codes)
      c = static_cast<unsigned char>(rnd() % 20 == 0 ? 10 + rnd() % 246 : rnd() % 10);
    std::string first(static_cast<size_t>(n) + 1, 9);
    std::string second(static_cast<size_t>(n) + 1, 9);
    const SCodeSplit got = SplitCodeRow(codes.data(), n, &first[0], &second[0]);
    SCodeSplit want;
    for (int p = 0; p < n; ++p) {
      const unsigned char c = codes[static_cast<size_t>(p)];
      const char a = c < 10 ? kFirstAllele[c] : 0;
      const char b = c < 10 ? kSecondAllele[c] : 0;
      EXPECT_EQ(first[static_cast<size_t>(p)], a) << "round " << round << ", place " << p;
      EXPECT_EQ(second[static_cast<size_t>(p)], b) << "round " << round << ", place " << p;
      want.KnownFirst += a != 0;
      want.KnownSecond += b != 0;
      want.Phased += c == 3 || c == 4;
      want.Unphased += c == 1;
    }
    EXPECT_EQ(first.back(), 9) << "wrote past the row";
    EXPECT_EQ(got.KnownFirst, want.KnownFirst) << round;
    EXPECT_EQ(got.KnownSecond, want.KnownSecond) << round;
    EXPECT_EQ(got.Phased, want.Phased) << round;
    EXPECT_EQ(got.Unphased, want.Unphased) << round;
  }
}

// More blocks than a byte-lane counter holds before it is summed.
TEST(CodeSplit, LongRowOfOneCode) {
  const int n = 16 * 300 + 5;
  const std::vector<unsigned char> codes(static_cast<size_t>(n), 3);
  std::vector<char> first(static_cast<size_t>(n)), second(static_cast<size_t>(n));
  const SCodeSplit got = SplitCodeRow(codes.data(), n, first.data(), second.data());
  EXPECT_EQ(got.KnownFirst, n);
  EXPECT_EQ(got.KnownSecond, n);
  EXPECT_EQ(got.Phased, n);
  EXPECT_EQ(got.Unphased, 0);
  EXPECT_EQ(first[static_cast<size_t>(n) - 1], 1);
  EXPECT_EQ(second[0], 2);
}

}  // namespace
