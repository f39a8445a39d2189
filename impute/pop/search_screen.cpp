// Branch-free mask screen of the haplotype search (see the header).
#include "impute/pop/search_screen.h"

std::uint64_t SearchMaskBlock(const std::uint64_t* mask1, const std::uint64_t* mask2, int from,
                              int no_hap, std::uint64_t w1, std::uint64_t w2) {
  if (from >= no_hap) return 0;
  const int n = no_hap - from < kSearchBlock ? no_hap - from : kSearchBlock;
  std::uint64_t pass = 0;
  if (mask2 != nullptr) {
    for (int i = 0; i < n; ++i)
      pass |= static_cast<std::uint64_t>(((w1 & mask1[from + i]) | (w2 & mask2[from + i])) == 0)
              << i;
  } else {
    for (int i = 0; i < n; ++i)
      pass |= static_cast<std::uint64_t>((w1 & mask1[from + i]) == 0) << i;
  }
  return pass;
}
