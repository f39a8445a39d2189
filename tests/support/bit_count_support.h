// The bit count against a plain count of the bits, shared by the default
// build's test and the one built with the bit-count instruction.
#ifndef TOLVANE_TESTS_SUPPORT_BIT_COUNT_SUPPORT_H
#define TOLVANE_TESTS_SUPPORT_BIT_COUNT_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "impute/pop/allele_bits.h"

inline void ExpectBitCountEqualsThePlainCount(unsigned seed) {
  std::mt19937_64 rnd(seed);
  for (int k = 0; k < 1000; ++k) {
    const std::uint64_t x = rnd() & rnd();
    int plain = 0;
    for (int b = 0; b < 64; ++b) plain += static_cast<int>((x >> b) & 1u);
    EXPECT_EQ(BitCount(x), plain) << x;
  }
  EXPECT_EQ(BitCount(0), 0);
  EXPECT_EQ(BitCount(~std::uint64_t{0}), 64);
}

#endif  // TOLVANE_TESTS_SUPPORT_BIT_COUNT_SUPPORT_H
