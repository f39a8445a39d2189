// Sort keys of packed rows (see the header).
#include "impute/pop/row_order.h"

#include <algorithm>
#include <cstddef>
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

struct SKeyed {
  std::uint64_t Key;  // the key word the run in hand is sorted by
  int Row;
};

// Places [Begin, End) of the keyed rows, equal in their key words before
// Level, still to be put in order from key word Level on.
struct SRun {
  size_t Begin, End;
  int Level;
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
  // Sorted by the first key word, then each run of equal words by the
  // next: rows that differ early never have their later words made.
  std::vector<SKeyed> keyed(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    keyed[static_cast<size_t>(i)] = SKeyed{OrderKey(rows, idx[i], 0), idx[i]};
  std::vector<SRun> runs{SRun{0, keyed.size(), 0}};
  while (!runs.empty()) {
    const SRun run = runs.back();
    runs.pop_back();
    const auto first = keyed.begin() + static_cast<std::ptrdiff_t>(run.Begin);
    const auto last = keyed.begin() + static_cast<std::ptrdiff_t>(run.End);
    if (run.Level > 0)
      for (auto e = first; e != last; ++e) e->Key = OrderKey(rows, e->Row, run.Level);
    std::sort(first, last, [](const SKeyed& a, const SKeyed& b) { return a.Key < b.Key; });
    if (run.Level + 1 == no_keys) continue;
    for (size_t b = run.Begin; b < run.End;) {
      size_t e = b + 1;
      while (e < run.End && keyed[e].Key == keyed[b].Key) ++e;
      if (e - b > 1) runs.push_back(SRun{b, e, run.Level + 1});
      b = e;
    }
  }
  for (int i = 0; i < n; ++i) idx[i] = keyed[static_cast<size_t>(i)].Row;
}
