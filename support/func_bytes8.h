// Genotype-code rows eight bytes at a time, for the loops that turn codes
// into other bytes (output characters) or compare rows a word at a time.
// Every function assumes bytes of 0..127 (genotype codes are 0..9 outside the
// pedigree phasing), so no addition carries into the next byte.
#ifndef TOLVANE_SUPPORT_FUNC_BYTES8_H
#define TOLVANE_SUPPORT_FUNC_BYTES8_H

#include <cstdint>
#include <cstring>

namespace bytes8 {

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

}  // namespace bytes8

#endif  // TOLVANE_SUPPORT_FUNC_BYTES8_H
