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

// OrderKey. The loops of the sorts below over every row take it and the
// other key steps inline: as calls they cost about a tenth of a sort.
[[gnu::always_inline]] inline std::uint64_t RowKey(const CAlleleBits& rows, int r, int k) {
  const int w = k / 2;
  const int shift = (k % 2) * kKeyPositions;
  const std::uint64_t one = (rows.One(r)[w] >> shift) & 0xFFFFFFFFULL;
  const std::uint64_t two = rows.Two(r)[w] >> shift << 32;
  // Field p holds the byte of position p: plane One its low bit.
  return ReverseFields(Interleave(one | two));
}

}  // namespace

std::uint64_t OrderKey(const CAlleleBits& rows, int r, int k) { return RowKey(rows, r, k); }

namespace {

// A row and one of its key words.
struct SKeyed {
  std::uint64_t Key;
  int Row;
};

// Below this many rows a comparison sort costs less than the passes of a
// radix sort; from this many on, digits of 11 bits cost less than those of
// 8 (fewer passes over the rows, more buckets per pass).
constexpr int kRadixMin = 256;
constexpr int kWideDigitsMin = 2048;

// Room of the sorts, kept from one sort to the next: the rows with their
// keys, as many again to move them through, and the bucket counts of every
// digit.
struct SSortRoom {
  std::vector<SKeyed> Keyed, Moved;
  std::vector<int> Count;
};

// Sorts a[0..n-1] by Key, stably, a digit of kDigitBits bits at a time from
// the lowest one that holds a position (the low 64 - bits bits of every key
// are 0); tmp holds n as well, counts the counts of every digit. A digit
// that all keys share costs no pass.
template <int kDigitBits>
void RadixByKey(SKeyed* const a, SKeyed* const tmp, int n, int bits, std::vector<int>& counts) {
  constexpr int kDigits = (64 + kDigitBits - 1) / kDigitBits;
  constexpr int kBuckets = 1 << kDigitBits;
  auto digit = [](std::uint64_t key, int d) {
    return static_cast<unsigned>(key >> (d * kDigitBits)) & (kBuckets - 1);
  };
  const int first = (64 - bits) / kDigitBits;
  if (counts.size() < static_cast<size_t>(kDigits * kBuckets))
    counts.resize(static_cast<size_t>(kDigits * kBuckets));
  int* const count = counts.data();
  std::fill(count + first * kBuckets, count + kDigits * kBuckets, 0);
  for (int i = 0; i < n; ++i)
    for (int d = first; d < kDigits; ++d) ++count[d * kBuckets + digit(a[i].Key, d)];
  SKeyed* from = a;
  SKeyed* to = tmp;
  for (int d = first; d < kDigits; ++d) {
    int* const c = count + d * kBuckets;
    if (c[digit(from[0].Key, d)] == n) continue;
    int sum = 0;
    for (int b = 0; b < kBuckets; ++b) {
      const int here = c[b];
      c[b] = sum;
      sum += here;
    }
    for (int i = 0; i < n; ++i) to[c[digit(from[i].Key, d)]++] = from[i];
    std::swap(from, to);
  }
  if (from != a) std::copy(from, from + n, a);
}

// The 64 bits of x in reverse order.
[[gnu::always_inline]] inline std::uint64_t ReverseBits(std::uint64_t x) {
  x = ReverseFields(x);
  return ((x >> 1) & 0x5555555555555555ULL) | ((x & 0x5555555555555555ULL) << 1);
}

// Positions p .. p + 63 of a plane of row r (p a multiple of 32), position p
// in bit 0; positions past the row's end are 0.
[[gnu::always_inline]] inline std::uint64_t PlaneAt(const CAlleleBits& rows,
                                                    const std::uint64_t* plane, int p) {
  const int w = p / CAlleleBits::kWordBits;
  if (p % CAlleleBits::kWordBits == 0) return plane[w];
  const std::uint64_t next = w + 1 < rows.Words() ? plane[w + 1] << 32 : 0;
  return (plane[w] >> 32) | next;
}

// Sorts the rows a[0..n-1].Row, which agree on their positions before p (a
// multiple of 32), into bytewise order; tmp holds n as well. Where every
// row holds allele 1 or 2 at each of the next 64 positions, the allele-2
// bits of those positions order them, 64 positions a key; else a key holds
// the bytes of 32 positions (OrderKey). Only the rows that tie on a key go
// on to the positions after it; few rows are sorted by comparison.
void SortFrom(const CAlleleBits& rows, SKeyed* a, SKeyed* tmp, int n, int p, SSortRoom& room) {
  const int len = rows.Length();
  const int span = std::min(2 * kKeyPositions, len - p);
  const std::uint64_t in_span = span == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << span) - 1;
  // A row with neither or both alleles at a position ends the look.
  bool alleles = true;
  for (int i = 0; i < n && alleles; ++i) {
    const int r = a[i].Row;
    alleles = (~(PlaneAt(rows, rows.One(r), p) ^ PlaneAt(rows, rows.Two(r), p)) & in_span) == 0;
  }
  const int positions = alleles ? span : std::min(kKeyPositions, span);
  for (int i = 0; i < n; ++i) {
    const int r = a[i].Row;
    a[i].Key =
        alleles ? ReverseBits(PlaneAt(rows, rows.Two(r), p)) : RowKey(rows, r, p / kKeyPositions);
  }
  const int next = p + positions;
  const bool more = next < len;
  if (n < kRadixMin) {
    std::sort(a, a + n, [&rows, more](const SKeyed& x, const SKeyed& y) {
      if (x.Key != y.Key) return x.Key < y.Key;
      return more && rows.Before(x.Row, y.Row);
    });
    return;
  }
  const int bits = alleles ? positions : 2 * positions;
  if (n >= kWideDigitsMin)
    RadixByKey<11>(a, tmp, n, bits, room.Count);
  else
    RadixByKey<8>(a, tmp, n, bits, room.Count);
  if (!more) return;
  for (int from = 0; from < n;) {
    int to = from + 1;
    while (to < n && a[to].Key == a[from].Key) ++to;
    if (to - from > 1) SortFrom(rows, a + from, tmp + from, to - from, next, room);
    from = to;
  }
}

}  // namespace

void SortRowsBytewise(const CAlleleBits& rows, int* idx, int n) {
  if (n < 2 || rows.Length() == 0) return;
  static SSortRoom room;
  room.Keyed.resize(std::max(room.Keyed.size(), static_cast<size_t>(n)));
  room.Moved.resize(room.Keyed.size());
  SKeyed* const keyed = room.Keyed.data();
  for (int i = 0; i < n; ++i) keyed[i].Row = idx[i];
  SortFrom(rows, keyed, room.Moved.data(), n, 0, room);
  for (int i = 0; i < n; ++i) idx[i] = keyed[i].Row;
}
