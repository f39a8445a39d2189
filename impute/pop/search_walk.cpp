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

// Bit 0 of each byte of x that holds a known allele: one of its two low
// bits is set.
std::uint64_t KnownBits(std::uint64_t x) { return (x | (x >> 1)) & kLowBit; }

// Alleles 1 and 2 differ in both bits, so a byte of q | r is 3 exactly at a
// clash.
void CountWord(std::uint64_t q, std::uint64_t r, SWalkCount& c) {
  const std::uint64_t both = q | r;
  c.Clashes += __builtin_popcountll(both & (both >> 1) & kLowBit);
  c.Unknown += __builtin_popcountll(KnownBits(q) & ~KnownBits(r));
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

int CountKnownAlleles(const char* query, int n) {
  int known = 0;
  int p = 0;
  for (; p + kWordBytes <= n; p += kWordBytes)
    known += __builtin_popcountll(KnownBits(Load(query + p)));
  for (; p < n; ++p) known += query[p] != 0;
  return known;
}
