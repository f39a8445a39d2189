// Haplotype rows of alleles 0 (unknown), 1 and 2 as two bit sets, one per
// allele, 64 positions a word, so that two rows are compared a word at a
// time instead of a byte at a time. Positions past a row's end are 0 in
// both sets, so they never count as a difference.
#ifndef TOLVANE_IMPUTE_POP_ALLELE_BITS_H
#define TOLVANE_IMPUTE_POP_ALLELE_BITS_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

class CAlleleBits {
 public:
  static constexpr int kWordBits = 64;

  // Room for n rows of len positions, all unknown.
  CAlleleBits(int n, int len)
      : Len(len),
        NoWords((len + kWordBits - 1) / kWordBits),
        Bits(2 * static_cast<size_t>(n) * static_cast<size_t>(NoWords), 0) {}

  int Words() const { return NoWords; }
  const std::uint64_t* One(int r) const { return Bits.data() + Offset(r); }
  const std::uint64_t* Two(int r) const { return One(r) + NoWords; }

  // Packs row r from len bytes; false when a byte is not 0, 1 or 2.
  bool Pack(int r, const char* bytes) {
    std::uint64_t* one = Bits.data() + Offset(r);
    std::uint64_t* two = one + NoWords;
    std::uint64_t odd = 0;
    for (int p = 0; p < Len; p += kBytesPerStep) {
      std::uint64_t x = 0;
      memcpy(&x, bytes + p, static_cast<size_t>(std::min(kBytesPerStep, Len - p)));
      odd |= x & kNotAllele;
      const int shift = p % kWordBits;
      one[p / kWordBits] |= Gather(x & kLowBits) << shift;
      two[p / kWordBits] |= Gather((x >> 1) & kLowBits) << shift;
    }
    return odd == 0 && !Overlap(r);
  }

  // Gives row r the alleles of row s where r has none.
  void FillFrom(int r, int s) {
    std::uint64_t* one = Bits.data() + Offset(r);
    std::uint64_t* two = one + NoWords;
    const std::uint64_t* s_one = One(s);
    const std::uint64_t* s_two = Two(s);
    for (int w = 0; w < NoWords; ++w) {
      const std::uint64_t open = ~(one[w] | two[w]);
      one[w] |= s_one[w] & open;
      two[w] |= s_two[w] & open;
    }
  }

  // True when rows r and s differ in at most max_clash positions where both
  // know the allele and agree (same allele or both unknown) in at least
  // min_equal positions. Stops as soon as either can no longer hold.
  bool Agree(int r, int s, double max_clash, double min_equal) const {
    const std::uint64_t* r_one = One(r);
    const std::uint64_t* r_two = Two(r);
    const std::uint64_t* s_one = One(s);
    const std::uint64_t* s_two = Two(s);
    int clash = 0;
    int differ = 0;
    for (int w = 0; w < NoWords; ++w) {
      const std::uint64_t c = (r_one[w] & s_two[w]) | (r_two[w] & s_one[w]);
      const std::uint64_t known_once = (r_one[w] | r_two[w]) ^ (s_one[w] | s_two[w]);
      clash += __builtin_popcountll(c);
      differ += __builtin_popcountll(c | known_once);
      if (clash > max_clash || Len - differ < min_equal) return false;
    }
    return true;
  }

 private:
  static constexpr int kBytesPerStep = 8;
  static constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
  static constexpr std::uint64_t kNotAllele = 0xFCFCFCFCFCFCFCFCULL;
  // Bit 0 of each of the 8 bytes of x (and nothing else set) into bits 0..7.
  static std::uint64_t Gather(std::uint64_t x) { return (x * 0x0102040810204080ULL) >> 56; }

  size_t Offset(int r) const { return 2 * static_cast<size_t>(r) * static_cast<size_t>(NoWords); }
  // A byte 3 sets both alleles.
  bool Overlap(int r) const {
    for (int w = 0; w < NoWords; ++w)
      if ((One(r)[w] & Two(r)[w]) != 0) return true;
    return false;
  }

  int Len;
  int NoWords;
  std::vector<std::uint64_t> Bits;  // per row: NoWords words of allele 1, then of allele 2
};

#endif  // TOLVANE_IMPUTE_POP_ALLELE_BITS_H
