// Groups of identical haplotype rows for the library building: one pass of
// open addressing over a table of row numbers with a 64-bit hash of each
// row, so that only rows with equal hashes are compared and nothing is
// allocated per row. Rows are words (the packed rows of CAlleleBits) or
// bytes.
#ifndef TOLVANE_IMPUTE_POP_ROW_GROUPS_H
#define TOLVANE_IMPUTE_POP_ROW_GROUPS_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Rows 0..n-1 of len bytes, row k at rows + k * stride (stride >= len).
// rep gets the first row of each group in order of first appearance,
// group_of[k] the place in rep of row k's group. n == 0 and len == 0 are
// fine (len 0: every row is one group).
void GroupIdenticalRows(const char* rows, int stride, int len, int n, std::vector<int>& rep,
                        std::vector<int>& group_of);

// The same for rows of `words` 64-bit words, row k at rows + k * stride
// (stride >= words).
void GroupIdenticalRows(const std::uint64_t* rows, size_t stride, int words, int n,
                        std::vector<int>& rep, std::vector<int>& group_of);

#endif  // TOLVANE_IMPUTE_POP_ROW_GROUPS_H
