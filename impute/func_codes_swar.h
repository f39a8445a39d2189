// Genotype-code rows eight bytes at a time: the loops over animals x SNPs
// that only classify codes (missing shares, confidences, output characters).
// Every function assumes bytes of 0..127 (genotype codes are 0..9 outside the
// pedigree phasing), so no addition carries into the next byte.
#ifndef TOLVANE_IMPUTE_FUNC_CODES_SWAR_H
#define TOLVANE_IMPUTE_FUNC_CODES_SWAR_H

#include <cstdint>
#include <cstring>

namespace codes_swar {

constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

inline std::uint64_t Load(const unsigned char* p) {
  std::uint64_t x;
  memcpy(&x, p, 8);
  return x;
}

inline void Store(std::uint64_t x, unsigned char* p) { memcpy(p, &x, 8); }

// The high bit of every byte of x that is at least k (1..128), else 0.
inline std::uint64_t HighBitsAtLeast(std::uint64_t x, unsigned k) {
  return (x + (128 - k) * kEachByte) & kHighBits;
}

// 0xFF in every byte of x that is at least k (1..128), else 0.
inline std::uint64_t ByteMaskAtLeast(std::uint64_t x, unsigned k) {
  return (HighBitsAtLeast(x, k) >> 7) * 0xFF;
}

// Sum of the eight byte lanes of x.
inline int SumBytes(std::uint64_t x) {
  constexpr std::uint64_t kLowByteOfLane16 = 0x00FF00FF00FF00FFULL;
  constexpr std::uint64_t kEachLane16 = 0x0001000100010001ULL;
  const std::uint64_t pairs = (x & kLowByteOfLane16) + ((x >> 8) & kLowByteOfLane16);
  return static_cast<int>((pairs * kEachLane16) >> 48);
}

// Words a byte-lane counter takes before it must be summed (1 per word).
constexpr int kLaneWords = 255;

// Bytes of row[0..n-1] that are at least k (1..128). The 0/1 bytes of up to
// kLaneWords words are added lane by lane, then summed.
inline int CountAtLeast(const unsigned char* row, int n, unsigned k) {
  int count = 0;
  int j = 0;
  while (j + 8 <= n) {
    std::uint64_t lanes = 0;
    for (int w = 0; w < kLaneWords && j + 8 <= n; ++w, j += 8)
      lanes += HighBitsAtLeast(Load(row + j), k) >> 7;
    count += SumBytes(lanes);
  }
  for (; j < n; ++j) count += row[j] >= k;
  return count;
}

// CountAtLeast for two thresholds lo and hi (1..128) in one pass.
inline void CountAtLeastTwo(const unsigned char* row, int n, unsigned lo, unsigned hi, int& at_lo,
                            int& at_hi) {
  at_lo = at_hi = 0;
  int j = 0;
  while (j + 8 <= n) {
    std::uint64_t lanes_lo = 0;
    std::uint64_t lanes_hi = 0;
    for (int w = 0; w < kLaneWords && j + 8 <= n; ++w, j += 8) {
      const std::uint64_t x = Load(row + j);
      lanes_lo += HighBitsAtLeast(x, lo) >> 7;
      lanes_hi += HighBitsAtLeast(x, hi) >> 7;
    }
    at_lo += SumBytes(lanes_lo);
    at_hi += SumBytes(lanes_hi);
  }
  for (; j < n; ++j) {
    at_lo += row[j] >= lo;
    at_hi += row[j] >= hi;
  }
}

}  // namespace codes_swar

#endif  // TOLVANE_IMPUTE_FUNC_CODES_SWAR_H
