// Mask screen of the haplotype search: which library haplotypes of a block
// of 64 have no allele 1 where the query has allele 2 at the first 128 chip
// SNPs. The search walks only those, in library order, so it meets the same
// haplotypes as a walk that tests the masks one by one, without a branch
// per rejected haplotype.
#ifndef TOLVANE_IMPUTE_POP_SEARCH_SCREEN_H
#define TOLVANE_IMPUTE_POP_SEARCH_SCREEN_H

#include <cstdint>

constexpr int kSearchBlock = 64;

// Bit i set for haplotype from + i (i < 64, from + i < no_hap) when
// (w1 & mask1[h]) and, with mask2 given, (w2 & mask2[h]) are both 0. mask1
// (and mask2) hold no_hap words. from >= no_hap gives 0.
std::uint64_t SearchMaskBlock(const std::uint64_t* mask1, const std::uint64_t* mask2, int from,
                              int no_hap, std::uint64_t w1, std::uint64_t w2);

#endif  // TOLVANE_IMPUTE_POP_SEARCH_SCREEN_H
