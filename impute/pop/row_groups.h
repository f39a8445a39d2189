// Groups of identical haplotype rows for the library building: one pass of
// open addressing over a table of row numbers with a 64-bit hash of each
// row read a word at a time, so that only rows with equal hashes are
// compared byte by byte and nothing is allocated per row.
#ifndef TOLVANE_IMPUTE_POP_ROW_GROUPS_H
#define TOLVANE_IMPUTE_POP_ROW_GROUPS_H

#include <cstdint>
#include <vector>

// Rows 0..n-1 of len bytes, row k at rows + k * stride (stride >= len).
// rep gets the first row of each group in order of first appearance,
// group_of[k] the place in rep of row k's group. n == 0 and len == 0 are
// fine (len 0: every row is one group).
void GroupIdenticalRows(const char* rows, int stride, int len, int n, std::vector<int>& rep,
                        std::vector<int>& group_of);

#endif  // TOLVANE_IMPUTE_POP_ROW_GROUPS_H
