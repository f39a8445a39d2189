// Library rows (SHapData, two bit planes per row) read as bytes for the
// steps that walk a row place by place, and copied into packed candidate
// rows for a sub-segment's library.
#ifndef TOLVANE_IMPUTE_POP_LIB_ROWS_H
#define TOLVANE_IMPUTE_POP_LIB_ROWS_H

#include <algorithm>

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

#endif  // TOLVANE_IMPUTE_POP_LIB_ROWS_H
