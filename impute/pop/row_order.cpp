// Sort keys of packed rows (see the header).
#include "impute/pop/row_order.h"

#include <algorithm>
#include <vector>

namespace {

// Bit i of the low half of x to bit 2 i, bit i of the high half to bit 2 i + 1.
std::uint64_t Interleave(std::uint64_t x) {
  std::uint64_t t = (x ^ (x >> 16)) & 0x00000000FFFF0000ULL;
  x ^= t ^ (t << 16);
  t = (x ^ (x >> 8)) & 0x0000FF000000FF00ULL;
  x ^= t ^ (t << 8);
  t = (x ^ (x >> 4)) & 0x00F000F000F000F0ULL;
  x ^= t ^ (t << 4);
  t = (x ^ (x >> 2)) & 0x0C0C0C0C0C0C0C0CULL;
  x ^= t ^ (t << 2);
  t = (x ^ (x >> 1)) & 0x2222222222222222ULL;
  return x ^ t ^ (t << 1);
}

// The 32 two-bit fields of x in reverse order, each field kept as it is.
std::uint64_t ReverseFields(std::uint64_t x) {
  x = __builtin_bswap64(x);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
  return ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
}

}  // namespace

std::uint64_t OrderKey(const CAlleleBits& rows, int r, int k) {
  const int w = k / 2;
  const int shift = (k % 2) * kKeyPositions;
  const std::uint64_t one = (rows.One(r)[w] >> shift) & 0xFFFFFFFFULL;
  const std::uint64_t two = rows.Two(r)[w] >> shift << 32;
  // Field p holds the byte of position p: plane One its low bit.
  return ReverseFields(Interleave(one | two));
}

namespace {

// A row and one of its key words.
struct SKeyed {
  std::uint64_t Key;
  int Row;
};

// Below this many rows a comparison sort costs less than the passes of a
// radix sort.
constexpr int kRadixMin = 256;
constexpr int kDigitBits = 11;
constexpr int kDigits = (64 + kDigitBits - 1) / kDigitBits;
constexpr int kBuckets = 1 << kDigitBits;

unsigned Digit(std::uint64_t key, int d) {
  return static_cast<unsigned>(key >> (d * kDigitBits)) & (kBuckets - 1);
}

// Sorts a[0..n-1] by Key, stably, a digit of 11 bits at a time from the
// lowest one that holds a position (the low 64 - bits bits of every key are
// 0); tmp holds n as well. A digit that all keys share costs no pass.
void RadixByKey(SKeyed* const a, SKeyed* const tmp, int n, int bits) {
  const int first = (64 - bits) / kDigitBits;
  std::vector<int> start(static_cast<size_t>(kDigits * kBuckets), 0);
  for (int i = 0; i < n; ++i)
    for (int d = first; d < kDigits; ++d)
      ++start[static_cast<size_t>(d * kBuckets) + Digit(a[i].Key, d)];
  SKeyed* from = a;
  SKeyed* to = tmp;
  for (int d = first; d < kDigits; ++d) {
    int* const c = start.data() + d * kBuckets;
    if (c[Digit(from[0].Key, d)] == n) continue;
    int sum = 0;
    for (int b = 0; b < kBuckets; ++b) {
      const int here = c[b];
      c[b] = sum;
      sum += here;
    }
    for (int i = 0; i < n; ++i) to[c[Digit(from[i].Key, d)]++] = from[i];
    std::swap(from, to);
  }
  if (from != a) std::copy(from, from + n, a);
}

// Sorts a[0..n-1], which hold key word k of their rows and agree on the key
// words before it, into bytewise order of their rows; tmp holds n as well.
// Only the rows that tie on word k go on to word k + 1; few rows are sorted
// by comparison.
void SortFromKey(const CAlleleBits& rows, SKeyed* a, SKeyed* tmp, int n, int k) {
  const int no_keys = (rows.Length() + kKeyPositions - 1) / kKeyPositions;
  const bool more = k + 1 < no_keys;
  if (n < kRadixMin) {
    std::sort(a, a + n, [&rows, more](const SKeyed& x, const SKeyed& y) {
      if (x.Key != y.Key) return x.Key < y.Key;
      return more && rows.Before(x.Row, y.Row);
    });
    return;
  }
  const int positions = std::min(kKeyPositions, rows.Length() - k * kKeyPositions);
  RadixByKey(a, tmp, n, 2 * positions);
  if (!more) return;
  for (int from = 0; from < n;) {
    int to = from + 1;
    while (to < n && a[to].Key == a[from].Key) ++to;
    if (to - from > 1) {
      for (int i = from; i < to; ++i) a[i].Key = OrderKey(rows, a[i].Row, k + 1);
      SortFromKey(rows, a + from, tmp + from, to - from, k + 1);
    }
    from = to;
  }
}

}  // namespace

void SortRowsBytewise(const CAlleleBits& rows, int* idx, int n) {
  if (n < 2 || rows.Length() == 0) return;
  std::vector<SKeyed> keyed(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    keyed[static_cast<size_t>(i)] = SKeyed{OrderKey(rows, idx[i], 0), idx[i]};
  std::vector<SKeyed> tmp(n >= kRadixMin ? static_cast<size_t>(n) : 0);
  SortFromKey(rows, keyed.data(), tmp.data(), n, 0);
  for (int i = 0; i < n; ++i) idx[i] = keyed[static_cast<size_t>(i)].Row;
}
