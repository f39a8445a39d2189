// Sort keys of packed rows (see the header).
#include "impute/pop/row_order.h"

#include <algorithm>
#include <vector>

#if defined(__BMI2__)
#include <immintrin.h>
#endif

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
// radix sort; from this many on, digits of 11 bits cost less than those of
// 8 (fewer passes over the rows, more buckets per pass).
constexpr int kRadixMin = 256;
constexpr int kWideDigitsMin = 2048;
// Up to this many rows are compared whole, without keys: making keys
// means a pass over the rows and a pass over their planes first.
constexpr int kCompareMax = 8;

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

// Bit i of the low 32 bits of low to bit 2 i, of high to bit 2 i + 1.
[[gnu::always_inline]] inline std::uint64_t Pair(std::uint64_t low, std::uint64_t high) {
#if defined(__BMI2__)
  return _pdep_u64(low, 0x5555555555555555ULL) | _pdep_u64(high, 0xAAAAAAAAAAAAAAAAULL);
#else
  return Interleave((low & 0xFFFFFFFFULL) | (high << 32));
#endif
}

// The bits of x where m is set, in their order, as the low bits.
[[gnu::always_inline]] inline std::uint64_t ExtractBits(std::uint64_t x, std::uint64_t m) {
#if defined(__BMI2__)
  return _pext_u64(x, m);
#else
  std::uint64_t out = 0;
  for (std::uint64_t bit = 1; m != 0; m &= m - 1, bit <<= 1)
    if ((x & m & (~m + 1)) != 0) out |= bit;
  return out;
#endif
}

// Positions p .. p + 63 of a plane of row r, position p in bit 0; positions
// past the row's end are 0.
[[gnu::always_inline]] inline std::uint64_t PlaneFrom(const CAlleleBits& rows,
                                                      const std::uint64_t* plane, int p) {
  const int w = p / CAlleleBits::kWordBits;
  const int s = p % CAlleleBits::kWordBits;
  if (s == 0) return plane[w];
  const std::uint64_t next =
      w + 1 < rows.Words() ? plane[w + 1] << (CAlleleBits::kWordBits - s) : 0;
  return (plane[w] >> s) | next;
}

// The key bits of up to 64 positions: per position the bit of plane Two
// where the rows differ in it, and that of plane One where they differ in
// it and some row holds neither or both alleles there (else One follows
// from Two). Bits of both planes in pairs, Two the low bit of each.
struct SKeyBits {
  std::uint64_t Low, High;  // positions 0..31 and 32..63
  int LowCount, Count;      // bits in Low; in both
  int Positions;            // positions the key orders
};

// The key bits of the positions [0, span) of windows whose planes differ
// from the first row's at vary_one and vary_two, and where one_of has the
// bits of the positions at which every row holds exactly one allele; the
// positions end where a 65th bit would be needed.
SKeyBits KeyBitsOf(std::uint64_t vary_one, std::uint64_t vary_two, std::uint64_t one_of, int span) {
  const std::uint64_t need_one = vary_one & ~one_of;
  SKeyBits k;
  k.Low = Pair(vary_two, need_one);
  k.High = Pair(vary_two >> 32, need_one >> 32);
  k.LowCount = BitCount(k.Low);
  k.Count = k.LowCount + BitCount(k.High);
  k.Positions = span;
  if (k.Count <= 64) return k;
  int high = 0;
  k.Count = k.LowCount;
  for (; k.Count + BitCount((k.High >> (2 * high)) & 3) <= 64; ++high)
    k.Count += BitCount((k.High >> (2 * high)) & 3);
  k.High &= (std::uint64_t{1} << (2 * high)) - 1;
  k.Positions = std::min(span, kKeyPositions + high);
  return k;
}

// Sorts the rows a[0..n-1].Row by insertion, comparing them whole; their
// keys are left as they are.
void InsertRows(const CAlleleBits& rows, SKeyed* a, int n) {
  for (int i = 1; i < n; ++i) {
    const SKeyed x = a[i];
    int j = i;
    for (; j > 0 && rows.Before(x.Row, a[j - 1].Row); --j) a[j] = a[j - 1];
    a[j] = x;
  }
}

// Sorts the rows a[0..n-1].Row, which agree on their positions before p,
// into bytewise order; tmp holds n as well. A key orders as many positions
// from p on as fit in 64 bits, where each position takes only the bits in
// which the rows sorted together differ: none where all agree, one where
// they differ only between alleles 1 and 2 (or in one plane), else two.
// Only the rows that tie on a key go on to the positions after it; few
// rows are sorted by comparison, of keys or, fewer still, of whole rows.
void SortFrom(const CAlleleBits& rows, SKeyed* a, SKeyed* tmp, int n, int p, SSortRoom& room) {
  if (n <= kCompareMax) {
    InsertRows(rows, a, n);
    return;
  }
  const int len = rows.Length();
  const int span = std::min(2 * kKeyPositions, len - p);
  const std::uint64_t in_span = span == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << span) - 1;
  // Each row's planes over the span, plane One in a[i].Key and Two in
  // tmp[i].Key until the keys are made: each row is read once.
  const std::uint64_t first_one = PlaneFrom(rows, rows.One(a[0].Row), p) & in_span;
  const std::uint64_t first_two = PlaneFrom(rows, rows.Two(a[0].Row), p) & in_span;
  std::uint64_t vary_one = 0;
  std::uint64_t vary_two = 0;
  std::uint64_t one_of = in_span;
  for (int i = 0; i < n; ++i) {
    const int r = a[i].Row;
    const std::uint64_t one = PlaneFrom(rows, rows.One(r), p) & in_span;
    const std::uint64_t two = PlaneFrom(rows, rows.Two(r), p) & in_span;
    a[i].Key = one;
    tmp[i].Key = two;
    vary_one |= one ^ first_one;
    vary_two |= two ^ first_two;
    one_of &= one ^ two;
  }
  const SKeyBits k = KeyBitsOf(vary_one, vary_two, one_of, span);
  // Position p's bits end up on top, Two above One.
  for (int i = 0; i < n; ++i) {
    const std::uint64_t one = a[i].Key;
    const std::uint64_t two = tmp[i].Key;
    std::uint64_t bits = ExtractBits(Pair(two, one), k.Low);
    if (k.High != 0) bits |= ExtractBits(Pair(two >> 32, one >> 32), k.High) << k.LowCount;
    a[i].Key = ReverseBits(bits);
  }
  if (k.Count > 0) {
    if (n < kRadixMin)
      std::sort(a, a + n, [](const SKeyed& x, const SKeyed& y) { return x.Key < y.Key; });
    else if (n >= kWideDigitsMin)
      RadixByKey<11>(a, tmp, n, k.Count, room.Count);
    else
      RadixByKey<8>(a, tmp, n, k.Count, room.Count);
  }
  const int next = p + k.Positions;
  if (next >= len) return;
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
  thread_local SSortRoom room;  // kept between sorts; libraries may be built at once
  room.Keyed.resize(std::max(room.Keyed.size(), static_cast<size_t>(n)));
  room.Moved.resize(room.Keyed.size());
  SKeyed* const keyed = room.Keyed.data();
  for (int i = 0; i < n; ++i) keyed[i].Row = idx[i];
  SortFrom(rows, keyed, room.Moved.data(), n, 0, room);
  for (int i = 0; i < n; ++i) idx[i] = keyed[i].Row;
}
