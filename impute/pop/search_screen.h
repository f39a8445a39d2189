// Mask screen of the haplotype search: which library haplotypes of a block
// of 64 have no allele 1 where the query has allele 2 at the first 128 chip
// SNPs. The search walks only those, in library order, so it meets the same
// haplotypes as a walk that tests the masks one by one, without a branch
// per rejected haplotype.
//
// Two forms give the same answer. SearchMaskBlock reads the masks row by
// row (64 rows a block). SearchColumnBlock reads them by column: for each
// allele 2 of the query, the block's rows with allele 1 there, one word;
// it stops as soon as every row of the block is rejected, which with a
// library of distinct haplotypes is after a few of the query's alleles.
#ifndef TOLVANE_IMPUTE_POP_SEARCH_SCREEN_H
#define TOLVANE_IMPUTE_POP_SEARCH_SCREEN_H

#include <cstdint>
#include <vector>

constexpr int kSearchBlock = 64;

// Bit i set for haplotype from + i (i < 64, from + i < no_hap) when
// (w1 & mask1[h]) and, with mask2 given, (w2 & mask2[h]) are both 0. mask1
// (and mask2) hold no_hap words. from >= no_hap gives 0.
std::uint64_t SearchMaskBlock(const std::uint64_t* mask1, const std::uint64_t* mask2, int from,
                              int no_hap, std::uint64_t w1, std::uint64_t w2);

// Columns of no_hap mask words (mask2 null: one word a row): for block b
// (rows 64 b .. 64 b + 63) the words cols[b * no_col + c], no_col 64 without
// mask2 and 128 with it, where bit i of column c (< 64) is bit c of
// mask1[64 b + i] and of column 64 + c bit c of mask2[64 b + i]. Bits of
// rows past no_hap are 0. no_hap == 0 gives no columns.
std::vector<std::uint64_t> MaskColumns(const std::uint64_t* mask1, const std::uint64_t* mask2,
                                       int no_hap);

// As SearchMaskBlock(mask1, mask2, from, no_hap, w1, w2) for the columns of
// those masks (MaskColumns), from a multiple of 64: pass w2 = 0 when the
// masks have no second word.
std::uint64_t SearchColumnBlock(const std::uint64_t* cols, int no_col, int from, int no_hap,
                                std::uint64_t w1, std::uint64_t w2);

#endif  // TOLVANE_IMPUTE_POP_SEARCH_SCREEN_H
