// The bit count as built for machines with a bit-count instruction: this
// file alone is compiled with it, so the branch that the default build
// never takes is run too.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "impute/pop/allele_bits.h"

#if !defined(__POPCNT__)
#error "this test is meant to be built with the bit-count instruction"
#endif

TEST(BitCountWithInstruction, EqualsThePlainCount) {
  std::mt19937_64 rnd(5);
  for (int k = 0; k < 1000; ++k) {
    const std::uint64_t x = rnd() & rnd();
    int plain = 0;
    for (int b = 0; b < 64; ++b) plain += static_cast<int>((x >> b) & 1u);
    EXPECT_EQ(BitCount(x), plain) << x;
  }
  EXPECT_EQ(BitCount(0), 0);
  EXPECT_EQ(BitCount(~std::uint64_t{0}), 64);
}
