// The search walk a word at a time (see the header).
#include "impute/pop/search_walk.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t kLowBit = 0x0101010101010101ULL;
constexpr int kWordBytes = 8;

std::uint64_t Load(const char* p) {
  std::uint64_t x = 0;
  memcpy(&x, p, sizeof x);
  return x;
}

// Alleles 1 and 2 differ in both bits, so a byte of q | r is 3 exactly at a
// clash; a byte is known where either of its two low bits is set.
void CountWord(std::uint64_t q, std::uint64_t r, SWalkCount& c) {
  const std::uint64_t both = q | r;
  c.Clashes += __builtin_popcountll(both & (both >> 1) & kLowBit);
  const std::uint64_t q_known = (q | (q >> 1)) & kLowBit;
  const std::uint64_t r_known = (r | (r >> 1)) & kLowBit;
  c.Unknown += __builtin_popcountll(q_known & ~r_known);
}

}  // namespace

SWalkCount WalkRow(const char* query, const char* row, int n, int allowed) {
  SWalkCount c;
  int p = 0;
  for (; p + 2 * kWordBytes <= n; p += 2 * kWordBytes) {
    CountWord(Load(query + p), Load(row + p), c);
    CountWord(Load(query + p + kWordBytes), Load(row + p + kWordBytes), c);
    if (c.Clashes > allowed) return c;
  }
  for (; p < n; ++p) {
    const char a = query[p];
    const char b = row[p];
    if (a == 0 || a == b) continue;
    if (b == 0) {
      ++c.Unknown;
    } else if (++c.Clashes > allowed) {
      return c;
    }
  }
  return c;
}
