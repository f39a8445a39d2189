// The eight-codes-at-a-time byte mask against a byte-by-byte test.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/func_bytes8.h"

namespace {

TEST(ImputeCodesSwar, ByteMaskMarksTheBytesAtLeastK) {
  for (unsigned k = 1; k <= 10; ++k) {
    for (int b = 0; b <= 127; ++b) {
      // XOR with b<<24 touches only byte 3, which starts at 9, so as b runs from 0 to 127 that
      // byte takes every value from 0 to 127 while the other seven bytes stay fixed.
      const std::uint64_t x = 0x0305000709010402ULL ^ (static_cast<std::uint64_t>(b) << 24);
      const std::uint64_t mask = bytes8::ByteMaskAtLeast(x, k);
      for (int i = 0; i < 8; ++i) {
        const unsigned byte = (x >> (8 * i)) & 0xFF;
        EXPECT_EQ((mask >> (8 * i)) & 0xFF, byte >= k ? 0xFFu : 0u) << b << " " << k << " " << i;
      }
    }
  }
}

}  // namespace
