// The bit count as built for machines with a bit-count instruction: this
// file alone is compiled with it, so the branch that the default build
// never takes is run too.
#include <gtest/gtest.h>

#include "tests/support/bit_count_support.h"

#if !defined(__POPCNT__)
#error "this test is meant to be built with the bit-count instruction"
#endif

TEST(BitCountWithInstruction, EqualsThePlainCount) { ExpectBitCountEqualsThePlainCount(5); }
