// The sixteen-bytes-at-a-time counts against a plain count, over rows of
// every length around the block size, past the blocks a byte lane takes
// before it is summed, and over every byte value; the table lookup over
// every index.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/func_bytes16.h"

namespace {

std::vector<int> RowLengths() {
  std::vector<int> lengths;
  for (int n = 0; n <= 40; ++n) lengths.push_back(n);
  for (int n : {4079, 4080, 4081, 4095, 4096, 8175, 10000}) lengths.push_back(n);
  return lengths;
}

int PlainAtLeast(const std::vector<unsigned char>& row, int n, int k) {
  int count = 0;
  for (int j = 0; j < n; ++j) count += row[static_cast<size_t>(j)] >= k;
  return count;
}

TEST(Bytes16, CountsEqualAPlainCount) {
  std::mt19937 gen(7);
  for (bool any_byte : {false, true}) {
    std::uniform_int_distribution<int> byte(0, any_byte ? 255 : 9);
    for (int n : RowLengths()) {
      std::vector<unsigned char> row(static_cast<size_t>(n) + 16);
      for (auto& c : row) c = static_cast<unsigned char>(byte(gen));
      for (int k : {0, 1, 5, 6, 10, 128, 200, 255}) {
        const int plain = PlainAtLeast(row, n, k);
        const auto uk = static_cast<unsigned char>(k);
        EXPECT_EQ(bytes16::CountAtLeast(row.data(), n, uk), plain) << n << " " << k;
      }
    }
  }
}

TEST(Bytes16, MasksHoldForEveryByte) {
  struct Case {
    unsigned char lo, hi;
  };
  for (int b = 0; b <= 255; ++b) {
    const bytes16::V16 x = bytes16::Splat(static_cast<unsigned char>(b));
    for (int k : {0, 1, 5, 10, 255}) {
      const auto uk = static_cast<unsigned char>(k);
      EXPECT_EQ(bytes16::AtLeast(x, uk)[3], b >= k ? 0xFF : 0) << b << " " << k;
      EXPECT_EQ(bytes16::Equal(x, uk)[15], b == k ? 0xFF : 0) << b << " " << k;
    }
    for (const Case& c : {Case{1, 4}, Case{0, 0}, Case{0, 255}, Case{250, 255}})
      EXPECT_EQ(bytes16::InRange(x, c.lo, c.hi)[0], b >= c.lo && b <= c.hi ? 0xFF : 0)
          << b << " " << int{c.lo} << ".." << int{c.hi};
  }
}

// Every byte as an index into a table of distinct entries: the entry below
// 16, 0 from 16 on (the shuffle's own rule for indexes 16..127 differs), in
// every lane.
TEST(Bytes16, LookUpTakesTheTableBelow16AndZeroAbove) {
  bytes16::V16 table;
  for (int k = 0; k < bytes16::kLanes; ++k) table[k] = static_cast<unsigned char>(100 + k);
  for (int b = 0; b <= 255; ++b) {
    bytes16::V16 idx;
    for (int k = 0; k < bytes16::kLanes; ++k) idx[k] = static_cast<unsigned char>((b + k) % 256);
    const bytes16::V16 got = bytes16::LookUp(table, idx);
    for (int k = 0; k < bytes16::kLanes; ++k) {
      const int i = (b + k) % 256;
      EXPECT_EQ(got[k], i < 16 ? 100 + i : 0) << "index " << i << ", lane " << k;
    }
  }
}

}  // namespace
