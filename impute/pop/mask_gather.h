// Mask words of both alleles of a library's rows at scattered chip SNPs:
// the places are the same for every row, so they are grouped once by the
// row word they fall in, and each such word of each plane is read once and
// its places pulled together in one step, instead of a read and a shift for
// every place of every row. Same words as RowMaskWordsOfBoth.
#ifndef TOLVANE_IMPUTE_POP_MASK_GATHER_H
#define TOLVANE_IMPUTE_POP_MASK_GATHER_H

#include <cstdint>
#include <vector>

#include "support/func_segm.h"

// The bits of x where m is set, packed at the bottom in their order (bit i
// of the result is x's bit at the i-th set bit of m, lowest first).
std::uint64_t CompressBits(std::uint64_t x, std::uint64_t m);

class CMaskGather {
 public:
  // Places at[k], k < min(n, 128), strictly increasing and >= 0, of rows
  // that start at bit shift (0..63) of their first word. n <= 0 is fine.
  CMaskGather(const int* at, int n, int shift);

  // Shift of the rows the places were grouped for.
  int Shift() const { return RowShift; }

  // RowMaskWordsOfBoth(row, at, n, ...) of the places given, for a row
  // whose Shift is Shift().
  void Words(const SHapRowBits& row, std::uint64_t& one1, std::uint64_t& one2, std::uint64_t& two1,
             std::uint64_t& two2) const;

 private:
  // The places that fall in one word of a row: the word, the bits they
  // take there, and their first place's number (the place of bit 0 of the
  // packed bits).
  struct SPart {
    int Word;
    int First;
    std::uint64_t Bits;
#if !defined(__BMI2__)
    // The moves of the compress, one per power of two.
    std::uint64_t Move[6];
#endif
  };
  // Bit k of both words of plane for the places, place k < 64 in lo and
  // 64 + k in hi.
  void Gather(const std::uint64_t* plane, std::uint64_t& lo, std::uint64_t& hi) const;

  int RowShift;
  std::vector<SPart> Parts;
};

#endif  // TOLVANE_IMPUTE_POP_MASK_GATHER_H
