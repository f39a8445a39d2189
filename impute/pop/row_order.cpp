// Sort keys of packed rows (see the header).
#include "impute/pop/row_order.h"

#include <algorithm>
#include <vector>

namespace {

// Bit i of the low 32 bits of x to bit 2 i.
std::uint64_t Spread(std::uint64_t x) {
  x &= 0xFFFFFFFFULL;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFULL;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFULL;
  x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0FULL;
  x = (x | (x << 2)) & 0x3333333333333333ULL;
  return (x | (x << 1)) & 0x5555555555555555ULL;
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
  const std::uint64_t one = rows.One(r)[w] >> shift;
  const std::uint64_t two = rows.Two(r)[w] >> shift;
  // Field p holds the byte of position p: plane One its low bit.
  return ReverseFields(Spread(one) | (Spread(two) << 1));
}

void SortRowsBytewise(const CAlleleBits& rows, int* idx, int n) {
  if (n < 2) return;
  const int no_keys = (rows.Length() + kKeyPositions - 1) / kKeyPositions;
  if (no_keys == 0) return;
  // The first two key words (a row of one word whole) sit beside the row;
  // rows that agree there, which few do, are compared in their planes.
  struct SKeyPair {
    std::uint64_t Lead, Next;
    int Row;
  };
  std::vector<SKeyPair> pairs(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    pairs[static_cast<size_t>(i)] =
        SKeyPair{OrderKey(rows, idx[i], 0), no_keys > 1 ? OrderKey(rows, idx[i], 1) : 0, idx[i]};
  const bool longer = no_keys > 2;
  std::sort(pairs.begin(), pairs.end(), [&rows, longer](const SKeyPair& a, const SKeyPair& b) {
    if (a.Lead != b.Lead) return a.Lead < b.Lead;
    if (a.Next != b.Next) return a.Next < b.Next;
    return longer && rows.Before(a.Row, b.Row);
  });
  for (int i = 0; i < n; ++i) idx[i] = pairs[static_cast<size_t>(i)].Row;
}
