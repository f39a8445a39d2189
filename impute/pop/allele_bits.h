// Haplotype rows of bytes 0 (unknown allele), 1 and 2 (the alleles) and 3
// as two bit planes, 64 positions a word: plane One holds bit 0 of each
// byte, plane Two bit 1, so allele 1 sets One, allele 2 sets Two and an
// unknown allele neither. Rows are compared, hashed, ordered, filled and
// moved a word at a time instead of a byte at a time, at a quarter of the
// bytes. Positions past a row's end are 0 in both planes, so they never
// count as a difference. The buffer keeps its memory when it is reset, so
// one buffer serves rows of every length without allocating again.
#ifndef TOLVANE_IMPUTE_POP_ALLELE_BITS_H
#define TOLVANE_IMPUTE_POP_ALLELE_BITS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Set bits of x. Machines without a bit-count instruction would otherwise
// call a library routine per word; this stays in registers.
inline int BitCount(std::uint64_t x) {
#if defined(__POPCNT__)
  return __builtin_popcountll(x);
#else
  x -= (x >> 1) & 0x5555555555555555ULL;
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
#endif
}

class CAlleleBits {
 public:
  static constexpr int kWordBits = 64;

  CAlleleBits() = default;
  // Room for n rows of len positions, all unknown.
  CAlleleBits(int n, int len) { Reset(n, len); }

  // n rows of len positions, all unknown (n, len >= 0).
  void Reset(int n, int len) {
    Len = len;
    NoWords = (len + kWordBits - 1) / kWordBits;
    NoRows = 0;
    EnsureRows(n);
    std::fill(Bits.begin(), Bits.begin() + static_cast<std::ptrdiff_t>(Offset(n)), 0);
  }
  // At least n rows: rows kept keep their bits, the bits of rows added are
  // left as they are until written (Pack or the caller's own words).
  void EnsureRows(int n) {
    if (n <= NoRows) return;
    NoRows = n;
    if (Offset(n) <= Bits.size()) return;
    // Growth stays within room already taken (ReserveRows) where it can.
    const size_t grown = Bits.size() + Bits.size() / 2;
    const size_t room = Bits.capacity();
    Bits.resize(std::max(Offset(n), room > Bits.size() ? std::min(grown, room) : grown));
  }
  // Room for n rows taken at once, for a caller that knows how many rows it
  // may add: a buffer grown into is copied at every step and held twice
  // meanwhile, which for the rows of a wide segment is a hundred MB. Rows
  // held keep their bits; the room's pages are not touched until rows are.
  void ReserveRows(int n) {
    if (Offset(n) <= Bits.capacity()) return;
    if (NoRows == 0) std::vector<std::uint64_t>().swap(Bits);
    Bits.reserve(Offset(n));
  }

  int Length() const { return Len; }
  int Words() const { return NoWords; }
  int Rows() const { return NoRows; }
  // Row r: Words() words of plane One, then Words() of plane Two.
  const std::uint64_t* One(int r) const { return Bits.data() + Offset(r); }
  const std::uint64_t* Two(int r) const { return One(r) + NoWords; }
  std::uint64_t* One(int r) { return Bits.data() + Offset(r); }
  std::uint64_t* Two(int r) { return One(r) + NoWords; }
  // The words of all rows, 2 * Words() per row.
  const std::uint64_t* Data() const { return Bits.data(); }
  int RowWords() const { return 2 * NoWords; }

  // Packs row r from Len bytes; false when a byte is above 3 (the row then
  // holds the byte's two low bits there).
  bool Pack(int r, const char* bytes) {
    std::uint64_t* one = One(r);
    std::uint64_t* two = Two(r);
    std::uint64_t odd = 0;
    // Whole steps read their eight bytes at once; only a row's last step
    // may be shorter, and reads no byte past the row.
    auto step = [&](std::uint64_t x, int p, std::uint64_t& o, std::uint64_t& t) {
      if (!kLittleEndian) x = __builtin_bswap64(x);
      odd |= x & kNotLowTwo;
      o |= GatherLowBits(x & kLowBits) << p;
      t |= GatherLowBits((x >> 1) & kLowBits) << p;
    };
    for (int w = 0; w < NoWords; ++w) {
      std::uint64_t o = 0;
      std::uint64_t t = 0;
      const char* from = bytes + static_cast<std::ptrdiff_t>(w) * kWordBits;
      const int count = std::min(kWordBits, Len - w * kWordBits);
      int p = 0;
      for (; p + kBytesPerStep <= count; p += kBytesPerStep) {
        std::uint64_t x = 0;
        memcpy(&x, from + p, kBytesPerStep);
        step(x, p, o, t);
      }
      if (p < count) {
        std::uint64_t x = 0;
        memcpy(&x, from + p, static_cast<size_t>(count - p));
        step(x, p, o, t);
      }
      one[w] = o;
      two[w] = t;
    }
    return odd == 0;
  }

  // Writes row r as Len bytes 0..3 to bytes.
  void Unpack(int r, char* bytes) const {
    const std::uint64_t* one = One(r);
    const std::uint64_t* two = Two(r);
    for (int w = 0; w < NoWords; ++w) {
      const int from = w * kWordBits;
      UnpackWord(one[w], two[w], std::min(kWordBits, Len - from), bytes + from);
    }
  }

  // Writes places 0..count-1 (count <= 64) of the plane words one and two
  // as bytes 0..3 to bytes.
  static void UnpackWord(std::uint64_t one, std::uint64_t two, int count, char* bytes) {
    for (int p = 0; p < count; p += kBytesPerStep) {
      const unsigned o = static_cast<unsigned>(one >> p) & 0xFFu;
      const unsigned t = static_cast<unsigned>(two >> p) & 0xFFu;
      std::uint64_t x = SpreadBits(o) | (SpreadBits(t) << 1);
      if (!kLittleEndian) x = __builtin_bswap64(x);
      memcpy(bytes + p, &x, static_cast<size_t>(std::min(kBytesPerStep, count - p)));
    }
  }

  // Bytes of one packed row.
  size_t RowBytes() const { return Offset(1) * sizeof(std::uint64_t); }

  // Gives the buffer's memory back: no rows are left.
  void Release() {
    std::vector<std::uint64_t>().swap(Bits);
    NoRows = 0;
  }

  // Row to becomes a copy of row from.
  void CopyRow(int to, int from) {
    if (to != from && NoWords > 0) memcpy(One(to), One(from), RowBytes());
  }

  // Positions of row r that are not 0.
  int Known(int r) const {
    const std::uint64_t* one = One(r);
    const std::uint64_t* two = Two(r);
    int known = 0;
    for (int w = 0; w < NoWords; ++w) known += BitCount(one[w] | two[w]);
    return known;
  }

  // True when row r comes before row s in bytewise order of their bytes
  // (the first position where they differ holds the smaller byte in r).
  bool Before(int r, int s) const {
    const std::uint64_t* r_one = One(r);
    const std::uint64_t* r_two = Two(r);
    const std::uint64_t* s_one = One(s);
    const std::uint64_t* s_two = Two(s);
    for (int w = 0; w < NoWords; ++w) {
      const std::uint64_t d = (r_one[w] ^ s_one[w]) | (r_two[w] ^ s_two[w]);
      if (d == 0) continue;
      const int b = __builtin_ctzll(d);
      const unsigned rv = ((r_one[w] >> b) & 1u) | (((r_two[w] >> b) & 1u) << 1);
      const unsigned sv = ((s_one[w] >> b) & 1u) | (((s_two[w] >> b) & 1u) << 1);
      return rv < sv;
    }
    return false;
  }

  // Gives row r the byte of row s where r has 0; returns how many it gave.
  int FillFrom(int r, int s) {
    std::uint64_t* one = One(r);
    std::uint64_t* two = Two(r);
    const std::uint64_t* s_one = One(s);
    const std::uint64_t* s_two = Two(s);
    int given = 0;
    for (int w = 0; w < NoWords; ++w) {
      const std::uint64_t open = ~(one[w] | two[w]) & (s_one[w] | s_two[w]);
      one[w] |= s_one[w] & open;
      two[w] |= s_two[w] & open;
      given += BitCount(open);
    }
    return given;
  }

  // True when rows r and s differ in at most max_clash positions where both
  // are not 0 and are equal in at least min_equal positions. Stops as soon
  // as either can no longer hold.
  bool Agree(int r, int s, double max_clash, double min_equal) const {
    const std::uint64_t* r_one = One(r);
    const std::uint64_t* r_two = Two(r);
    const std::uint64_t* s_one = One(s);
    const std::uint64_t* s_two = Two(s);
    int clash = 0;
    int differ = 0;
    for (int w = 0; w < NoWords; ++w) {
      const std::uint64_t d = (r_one[w] ^ s_one[w]) | (r_two[w] ^ s_two[w]);
      const std::uint64_t both = (r_one[w] | r_two[w]) & (s_one[w] | s_two[w]);
      clash += BitCount(d & both);
      differ += BitCount(d);
      if (clash > max_clash || Len - differ < min_equal) return false;
    }
    return true;
  }

 private:
  static constexpr int kBytesPerStep = 8;
  static constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  static constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
  static constexpr std::uint64_t kNotLowTwo = 0xFCFCFCFCFCFCFCFCULL;

  // Bit 0 of each of the 8 bytes of x (and nothing else set), byte i first
  // in memory order of a little-endian word, into bits 0..7.
  static std::uint64_t GatherLowBits(std::uint64_t x) { return (x * 0x0102040810204080ULL) >> 56; }
  // Bits 0..7 of b into bit 0 of bytes 0..7: b in every byte, bit i kept
  // in byte i, and each byte that is not 0 carried into its top bit.
  static std::uint64_t SpreadBits(unsigned b) {
    const std::uint64_t picked = (b * kLowBits) & 0x8040201008040201ULL;
    return ((picked + 0x7F7F7F7F7F7F7F7FULL) >> 7) & kLowBits;
  }

  size_t Offset(int r) const { return 2 * static_cast<size_t>(r) * static_cast<size_t>(NoWords); }

  int Len = 0;
  int NoWords = 0;
  int NoRows = 0;
  // Per row NoWords words of plane One, then of plane Two; room for NoRows
  // rows or more.
  std::vector<std::uint64_t> Bits;
};

#endif  // TOLVANE_IMPUTE_POP_ALLELE_BITS_H
