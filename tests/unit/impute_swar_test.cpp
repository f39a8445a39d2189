// The eight-codes-at-a-time helpers against a plain count, over rows of
// every length around the word size and every code.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "impute/func_codes_swar.h"

namespace {

TEST(ImputeCodesSwar, CountAndMaskEqualAPlainCount) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> code(0, 9);
  std::vector<int> lengths;
  for (int n = 0; n <= 40; ++n) lengths.push_back(n);
  // Past the words a byte lane takes before it is summed.
  for (int n : {2039, 2040, 2041, 2047, 4100}) lengths.push_back(n);
  for (int n : lengths) {
    std::vector<unsigned char> row(static_cast<size_t>(n) + 8);
    for (auto& c : row) c = static_cast<unsigned char>(code(gen));
    for (unsigned k = 1; k <= 10; ++k) {
      int plain = 0;
      for (int j = 0; j < n; ++j) plain += row[static_cast<size_t>(j)] >= k;
      EXPECT_EQ(codes_swar::CountAtLeast(row.data(), n, k), plain) << n << " " << k;
    }
  }
  for (unsigned k = 1; k <= 10; ++k) {
    for (int b = 0; b <= 127; ++b) {
      const std::uint64_t x = 0x0305000709010402ULL ^ (static_cast<std::uint64_t>(b) << 24);
      const std::uint64_t mask = codes_swar::ByteMaskAtLeast(x, k);
      for (int i = 0; i < 8; ++i) {
        const unsigned byte = (x >> (8 * i)) & 0xFF;
        EXPECT_EQ((mask >> (8 * i)) & 0xFF, byte >= k ? 0xFFu : 0u) << b << " " << k << " " << i;
      }
    }
  }
}

}  // namespace
