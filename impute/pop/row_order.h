// Bytewise order of packed haplotype rows (CAlleleBits) through sort keys:
// each row becomes words that compare, as unsigned numbers, the way its
// bytes compare, so that rows are sorted by the digits of their first word,
// and by the next words only where they tie, instead of walking two bit
// planes of two rows per comparison. The sort's own keys keep only the bits
// in which the rows sorted together differ, so that one key orders up to 64
// positions and positions that all those rows share cost nothing.
#ifndef TOLVANE_IMPUTE_POP_ROW_ORDER_H
#define TOLVANE_IMPUTE_POP_ROW_ORDER_H

#include <cstdint>

#include "impute/pop/allele_bits.h"

// Positions per key word: two bits each.
constexpr int kKeyPositions = 32;

// Key word k of row r: the bytes (0..3) of positions 32 k .. 32 k + 31, two
// bits each, the first position in the top bits; positions past the row's
// end are 0. Rows of one length compare, key word by key word, as their
// bytes do.
std::uint64_t OrderKey(const CAlleleBits& rows, int r, int k);

// Sorts idx[0..n-1] so that the rows idx[k] come in ascending bytewise order
// (as CAlleleBits::Before). For distinct rows the order is the one any exact
// sort gives; equal rows end up next to each other in no set order. Its room
// is kept from one sort to the next (one sort at a time).
void SortRowsBytewise(const CAlleleBits& rows, int* idx, int n);

#endif  // TOLVANE_IMPUTE_POP_ROW_ORDER_H
