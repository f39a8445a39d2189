// Walks over the SNPs of a row that pass a test, sixteen bytes at a time:
// the family steps' passes over long rows act on few of the SNPs (the
// uncertain heterozygotes, a parent's phased calls), and a bit per byte of
// the test, taken a block ahead, skips the others without a branch each.
#ifndef TOLVANE_IMPUTE_FAMILY_LANE_SCAN_H
#define TOLVANE_IMPUTE_FAMILY_LANE_SCAN_H

#include <cstdint>

#include "support/func_bytes16.h"

namespace family {

// Bit i set where lane i of a compare mask (0xFF or 0 per lane) is set.
inline std::uint32_t LaneBits(bytes16::V16 mask) {
  return static_cast<std::uint32_t>(bytes16::LaneBits(mask));
}

// Calls f(k), k increasing, for every k in 0..n-1 where row[k] passes: test
// (a V16 of 16 bytes to a compare mask) and one (a byte to a bool) are the
// same test. Each block's bits are taken before f is called on its SNPs, so
// f may change row[k] but no byte after it.
template <typename Test, typename One, typename F>
void ForEachPassing(const unsigned char* row, int n, Test test, One one, F f) {
  int base = 0;
  for (; base + bytes16::kLanes <= n; base += bytes16::kLanes) {
    std::uint32_t bits = LaneBits(test(bytes16::Load(row + base)));
    while (bits != 0) {
      f(base + __builtin_ctz(bits));
      bits &= bits - 1;
    }
  }
  for (int k = base; k < n; ++k)
    if (one(row[k])) f(k);
}

}  // namespace family

#endif  // TOLVANE_IMPUTE_FAMILY_LANE_SCAN_H
