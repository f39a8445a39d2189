// Library rows (SHapData, two bit planes per row) read as bytes for the
// steps that walk a row place by place, and cut into packed slices for a
// sub-segment's library.
#ifndef TOLVANE_IMPUTE_POP_LIB_ROWS_H
#define TOLVANE_IMPUTE_POP_LIB_ROWS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "impute/pop/allele_bits.h"
#include "support/func_segm.h"

// Writes the row's Len alleles (0, 1, 2) to bytes.
inline void UnpackHapRow(const SHapRowBits& row, char* bytes) {
  constexpr int kBits = CAlleleBits::kWordBits;
  for (int w = 0; w * kBits < row.Len; ++w)
    CAlleleBits::UnpackWord(row.RawWord(row.One, w), row.RawWord(row.Two, w),
                            std::min(kBits, row.Len - w * kBits), bytes + w * kBits);
}

// Row `to` of rows, whose rows are row.Len places long, becomes row.
inline void CopyHapRow(const SHapRowBits& row, CAlleleBits& rows, int to) {
  std::uint64_t* one = rows.One(to);
  std::uint64_t* two = rows.Two(to);
  for (int w = 0; w < rows.Words(); ++w) {
    one[w] = row.Word(row.One, w);
    two[w] = row.Word(row.Two, w);
  }
}

// The slices of a library's own rows (no view) from column offset on, len
// places long (offset + len <= lib.Len), as packed rows of that length:
// every row starts on a word, so one shift serves every word of every row.
class CRowSlicer {
 public:
  CRowSlicer(const SHapData& lib, int offset, int len)
      : Lib(lib),
        LibWords(lib.Words()),
        Out((len + kBits - 1) / kBits),
        First(offset / kBits),
        Shift(offset % kBits),
        Joined(Shift == 0 ? 0 : std::max(0, std::min(Out, LibWords - First - 1))),
        Last(LastWordMask(len - kBits * (Out - 1))) {}

  // Writes row h's slice to dst: Out words of plane One, then Out of plane
  // Two (a CAlleleBits row of len places), every word written. len 0
  // writes nothing.
  void Slice(int h, std::uint64_t* dst) const {
    if (Out == 0) return;
    const std::uint64_t* src = Lib.Hap.data() + static_cast<size_t>(h) * 2 * LibWords + First;
    for (int plane = 0; plane < 2; ++plane, src += LibWords, dst += Out) {
      int w = 0;
      for (; w < Joined; ++w) dst[w] = (src[w] >> Shift) | (src[w + 1] << (kBits - Shift));
      for (; w < Out; ++w) dst[w] = src[w] >> Shift;
      dst[Out - 1] &= Last;
    }
  }

 private:
  static constexpr int kBits = CAlleleBits::kWordBits;
  static std::uint64_t LastWordMask(int left) {
    return left >= kBits ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
  }

  const SHapData& Lib;
  const int LibWords;
  const int Out;  // words of one plane of a slice
  const int First;
  const int Shift;
  // Words of a slice that take bits from the word after theirs too.
  const int Joined;
  const std::uint64_t Last;  // the places of a slice's last word
};

#endif  // TOLVANE_IMPUTE_POP_LIB_ROWS_H
