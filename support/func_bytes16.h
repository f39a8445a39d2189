// Sixteen bytes at a time: a vector of 16 byte lanes for the loops that only
// classify or count the bytes of long rows (genotype codes, confidences).
// The compiler turns the lane operations into the machine's vector
// instructions where it has them and into plain code elsewhere, so results
// never depend on the machine. A compare gives 0xFF in the lanes where it
// holds and 0 elsewhere; subtracting such a mask adds 1 to those lanes.
#ifndef TOLVANE_SUPPORT_FUNC_BYTES16_H
#define TOLVANE_SUPPORT_FUNC_BYTES16_H

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

namespace bytes16 {

typedef unsigned char V16 __attribute__((vector_size(16)));
typedef std::uint16_t V8x16 __attribute__((vector_size(16)));

constexpr int kLanes = 16;
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
// The byte of a 16-bit lane that holds its low half, counted in memory order.
constexpr int kLowByte = kLittleEndian ? 0 : 1;
// Blocks a byte-lane counter takes before it must be summed (1 per block).
constexpr int kLaneBlocks = 255;

inline V16 Load(const unsigned char* p) {
  V16 v;
  memcpy(&v, p, sizeof v);
  return v;
}

inline void Store(V16 v, unsigned char* p) { memcpy(p, &v, sizeof v); }

// Asks for the bytes a little ahead of p in a row being read block by block.
// Rows of long matrices are read faster this way on the machines measured,
// whose own prefetching fell behind such loops; the result is the same
// either way.
inline void PrefetchAhead(const unsigned char* p) {
  constexpr int kAhead = 1024;
  __builtin_prefetch(p + kAhead);
}

inline V16 Splat(unsigned char b) { return V16{} + b; }

// 0xFF in the lanes of x that are at least k, else 0.
inline V16 AtLeast(V16 x, unsigned char k) { return (V16)(x >= Splat(k)); }

// 0xFF in the lanes of x that equal k, else 0.
inline V16 Equal(V16 x, unsigned char k) { return (V16)(x == Splat(k)); }

// 0xFF in the lanes of x in lo..hi (lo <= hi), else 0.
inline V16 InRange(V16 x, unsigned char lo, unsigned char hi) {
  return (V16)((V16)(x - Splat(lo)) <= Splat(static_cast<unsigned char>(hi - lo)));
}

// True when some lane of v is not 0.
inline bool Any(V16 v) {
  std::uint64_t half[2];
  memcpy(half, &v, sizeof v);
  return (half[0] | half[1]) != 0;
}

// Bit i set where lane i of the compare mask m (lanes 0 or 0xFF) is set.
inline std::uint64_t LaneBits(V16 m) {
#if defined(__SSE2__)
  __m128i x;
  memcpy(&x, &m, sizeof m);
  return static_cast<unsigned>(_mm_movemask_epi8(x));
#else
  std::uint64_t half[2];
  memcpy(half, &m, sizeof m);
  std::uint64_t bits = 0;
  for (int h = 0; h < 2; ++h) {
    std::uint64_t x = half[h];
    if (!kLittleEndian) x = __builtin_bswap64(x);
    x &= 0x0101010101010101ULL;
    bits |= ((x * 0x0102040810204080ULL) >> 56) << (8 * h);
  }
  return bits;
#endif
}

// Lane i gets table[idx[i]] where idx[i] < 16, and 0 where it is 16 or more:
// sixteen table lookups in one step where the machine has a byte shuffle.
inline V16 LookUp(V16 table, V16 idx) {
  const V16 in_table = (V16)(idx < Splat(kLanes));
#if defined(__SSSE3__)
  __m128i t, i;
  memcpy(&t, &table, sizeof t);
  memcpy(&i, &idx, sizeof i);
  const __m128i r = _mm_shuffle_epi8(t, i);
  V16 out;
  memcpy(&out, &r, sizeof out);
  return out & in_table;
#else
  V16 out;
  for (int k = 0; k < kLanes; ++k) out[k] = table[idx[k] & (kLanes - 1)];
  return out & in_table;
#endif
}

// Sum of the 16 byte lanes of v.
inline int SumLanes(V16 v) {
  const V8x16 pairs = ((V8x16)v & 0x00FF) + ((V8x16)v >> 8);
  int sum = 0;
  for (int i = 0; i < kLanes / 2; ++i) sum += pairs[i];
  return sum;
}

// Calls count(j) for the start j = 0, 16, 32, ... of each whole block of n
// bytes, where count adds at most 1 per block to byte-lane counters; calls
// flush() to sum those counters before they could overflow, and at the end.
// Returns where the tail of fewer than kLanes bytes starts.
template <typename Count, typename Flush>
int ForEachBlock(int n, Count count, Flush flush) {
  const int blocks = n / kLanes;
  for (int b = 0; b < blocks;) {
    const int end = blocks - b > kLaneBlocks ? b + kLaneBlocks : blocks;
    for (; b < end; ++b) count(kLanes * b);
    flush();
  }
  return blocks * kLanes;
}

// Bytes of row[0..n-1] that are at least k.
inline int CountAtLeast(const unsigned char* row, int n, unsigned char k) {
  int count = 0;
  V16 lanes = {};
  int j = ForEachBlock(
      n,
      [&](int at) {
        PrefetchAhead(row + at);
        lanes -= AtLeast(Load(row + at), k);
      },
      [&] {
        count += SumLanes(lanes);
        lanes = V16{};
      });
  for (; j < n; ++j) count += row[j] >= k;
  return count;
}

}  // namespace bytes16

#endif  // TOLVANE_SUPPORT_FUNC_BYTES16_H
