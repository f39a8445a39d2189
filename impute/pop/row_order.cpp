// Sort keys of packed rows (see the header).
#include "impute/pop/row_order.h"

#include <algorithm>
#include <vector>

#include "support/func_sort.h"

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

struct SKeyed {
  std::uint64_t Lead;  // key word 0
  int At;              // place in idx, and row of the key table
};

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
  std::vector<SKeyed> keyed(static_cast<size_t>(n));
  // Key words after the first, only where there are any.
  const size_t rest = static_cast<size_t>(no_keys - 1);
  std::vector<std::uint64_t> more(rest * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    keyed[static_cast<size_t>(i)] = SKeyed{OrderKey(rows, idx[i], 0), i};
    for (size_t k = 0; k < rest; ++k)
      more[static_cast<size_t>(i) * rest + k] = OrderKey(rows, idx[i], static_cast<int>(k) + 1);
  }
  std::sort(keyed.begin(), keyed.end(), [&](const SKeyed& a, const SKeyed& b) {
    if (a.Lead != b.Lead) return a.Lead < b.Lead;
    const std::uint64_t* ka = more.data() + static_cast<size_t>(a.At) * rest;
    const std::uint64_t* kb = more.data() + static_cast<size_t>(b.At) * rest;
    for (size_t k = 0; k < rest; ++k)
      if (ka[k] != kb[k]) return ka[k] < kb[k];
    return false;
  });
  std::vector<int> sorted(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    sorted[static_cast<size_t>(i)] = idx[keyed[static_cast<size_t>(i)].At];
  std::copy(sorted.begin(), sorted.end(), idx);
}

void SortByCountDown(const int* count, int* idx, int n) {
  // The same partition steps on the same keys: only where a key is read
  // from differs.
  struct SCounted {
    int Count;
    int Idx;
  };
  std::vector<SCounted> items(static_cast<size_t>(std::max(n, 0)));
  for (int k = 0; k < n; ++k) items[static_cast<size_t>(k)] = SCounted{count[idx[k]], idx[k]};
  sorting::PartitionSort(
      0, n - 1, [&items](int k) { return items[static_cast<size_t>(k)].Count; },
      [](int a, int b) { return a > b; },
      [&items](int a, int b) {
        std::swap(items[static_cast<size_t>(a)], items[static_cast<size_t>(b)]);
      });
  for (int k = 0; k < n; ++k) idx[k] = items[static_cast<size_t>(k)].Idx;
}
