// Genotype-code rows eight bytes at a time: the loops over animals x SNPs
// that only classify codes (missing shares, confidences, output characters).
// Every function assumes bytes of 0..127 (genotype codes are 0..9 outside the
// pedigree phasing), so no addition carries into the next byte.
#ifndef TOLVANE_IMPUTE_FUNC_CODES_SWAR_H
#define TOLVANE_IMPUTE_FUNC_CODES_SWAR_H

#include <bitset>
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

// Bytes of row[0..n-1] that are at least k (1..128).
inline int CountAtLeast(const unsigned char* row, int n, unsigned k) {
  int count = 0;
  int j = 0;
  for (; j + 8 <= n; j += 8)
    count += static_cast<int>(std::bitset<64>(HighBitsAtLeast(Load(row + j), k)).count());
  for (; j < n; ++j) count += row[j] >= k;
  return count;
}

}  // namespace codes_swar

#endif  // TOLVANE_IMPUTE_FUNC_CODES_SWAR_H
