// Library rows (SHapData, two bit planes per row) read as bytes for the
// steps that walk a row place by place, and copied into packed candidate
// rows for a sub-segment's library.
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

// Rows 0..lib.NoHap - 1 of cand become lib's rows from column offset on,
// cand.Length() long (offset + cand.Length() <= lib.Len), every word
// written, as CopyHapRow of each row's slice. lib holds its rows (no view):
// they all start on a word, so one shift serves every word of every row.
inline void CopyRowSlices(const SHapData& lib, int offset, CAlleleBits& cand) {
  constexpr int kBits = CAlleleBits::kWordBits;
  const int n = cand.Words();
  if (n == 0) return;
  const int words = lib.Words();
  const int first = offset / kBits;
  const int shift = offset % kBits;
  // Words of the slice that take bits from the word after theirs too.
  const int joined = shift == 0 ? 0 : std::max(0, std::min(n, words - first - 1));
  const int left = cand.Length() - kBits * (n - 1);
  const std::uint64_t last = left >= kBits ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
  for (int h = 0; h < lib.NoHap; ++h) {
    const std::uint64_t* src = lib.Hap.data() + static_cast<size_t>(h) * 2 * words + first;
    std::uint64_t* dst = cand.One(h);
    for (int plane = 0; plane < 2; ++plane, src += words, dst += n) {
      int w = 0;
      for (; w < joined; ++w) dst[w] = (src[w] >> shift) | (src[w + 1] << (kBits - shift));
      for (; w < n; ++w) dst[w] = src[w] >> shift;
      dst[n - 1] &= last;
    }
  }
}

#endif  // TOLVANE_IMPUTE_POP_LIB_ROWS_H
