// The search walk a word at a time (see the header).
#include "impute/pop/search_walk.h"

#include <cstdint>
#include <cstring>

#include "impute/pop/allele_bits.h"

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

// Sum of the bytes of x, each at most 31: the multiply adds them all into
// the top byte (no bit-count instruction needed).
int SumBytes(std::uint64_t x) { return static_cast<int>((x * kLowBit) >> 56); }

// Alleles 1 and 2 differ in both bits, so a byte of q | r is 3 exactly at a
// clash. Adds 1 to the bytes of clashes and unknown at the places counted.
void CountWord(std::uint64_t q, std::uint64_t r, std::uint64_t& clashes, std::uint64_t& unknown) {
  const std::uint64_t both = q | r;
  clashes += both & (both >> 1) & kLowBit;
  unknown += KnownBits(q) & ~KnownBits(r);
}

// WalkBits over the row's planes as read by row_one(w) and row_two(w). Past
// the query's places its planes are 0, so the row's bits there (a view may
// have some) count nothing. Most rows walked are left at their first clash:
// the clashes are counted first, word by word, and the unknowns only on a
// row that passes, whose words are in the cache by then.
template <typename ReadOne, typename ReadTwo>
SWalkCount WalkPlanes(const std::uint64_t* one, const std::uint64_t* two, int words, int allowed,
                      ReadOne row_one, ReadTwo row_two) {
  SWalkCount c;
  for (int w = 0; w < words; ++w) {
    const std::uint64_t clash = (one[w] & row_two(w)) | (two[w] & row_one(w));
    if (clash == 0) continue;
    c.Clashes += BitCount(clash);
    if (c.Clashes > allowed) return c;
  }
  for (int w = 0; w < words; ++w)
    c.Unknown += BitCount((one[w] | two[w]) & ~(row_one(w) | row_two(w)));
  return c;
}

}  // namespace

SWalkCount WalkRow(const char* query, const char* row, int n, int allowed) {
  SWalkCount c;
  int p = 0;
  for (; p + 2 * kWordBytes <= n; p += 2 * kWordBytes) {
    std::uint64_t clashes = 0;
    std::uint64_t unknown = 0;
    CountWord(Load(query + p), Load(row + p), clashes, unknown);
    CountWord(Load(query + p + kWordBytes), Load(row + p + kWordBytes), clashes, unknown);
    c.Clashes += SumBytes(clashes);
    c.Unknown += SumBytes(unknown);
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

SWalkCount WalkBits(const std::uint64_t* one, const std::uint64_t* two, int words,
                    const SHapRowBits& row, int allowed) {
  if (row.Shift == 0)
    return WalkPlanes(
        one, two, words, allowed, [&](int w) { return row.One[w]; },
        [&](int w) { return row.Two[w]; });
  return WalkPlanes(
      one, two, words, allowed, [&](int w) { return row.RawWord(row.One, w); },
      [&](int w) { return row.RawWord(row.Two, w); });
}

SWalkCount WalkPlaces(const int* pos, const char* allele, int n, const SHapRowBits& row,
                      int allowed) {
  SWalkCount c;
  for (int q = 0; q < n; ++q) {
    const char b = row.At(pos[q]);
    if (b == allele[q]) continue;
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
  for (; p + kWordBytes <= n; p += kWordBytes) known += SumBytes(KnownBits(Load(query + p)));
  for (; p < n; ++p) known += query[p] != 0;
  return known;
}
