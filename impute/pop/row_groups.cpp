// Open-addressing grouping of identical rows (see the header).
#include "impute/pop/row_groups.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ULL;

std::uint64_t HashRow(const char* r, int len) {
  std::uint64_t h = static_cast<std::uint64_t>(len) * kMix;
  int p = 0;
  for (; p + 8 <= len; p += 8) {
    std::uint64_t w = 0;
    memcpy(&w, r + p, 8);
    h = (h ^ w) * kMix;
    h ^= h >> 29;
  }
  if (p < len) {
    std::uint64_t w = 0;
    memcpy(&w, r + p, static_cast<size_t>(len - p));
    h = (h ^ w) * kMix;
    h ^= h >> 29;
  }
  return h ^ (h >> 32);
}

}  // namespace

void GroupIdenticalRows(const char* rows, int stride, int len, int n, std::vector<int>& rep,
                        std::vector<int>& group_of) {
  rep.clear();
  group_of.assign(static_cast<size_t>(n > 0 ? n : 0), 0);
  if (n <= 0) return;
  size_t size = 16;
  while (size < 2 * static_cast<size_t>(n)) size *= 2;
  const size_t mask = size - 1;
  std::vector<int> slot(size, -1);  // place in rep, -1 empty
  std::vector<std::uint64_t> slot_hash(size, 0);
  for (int k = 0; k < n; ++k) {
    const char* r = rows + static_cast<size_t>(k) * static_cast<size_t>(stride);
    const std::uint64_t h = HashRow(r, len);
    size_t s = static_cast<size_t>(h) & mask;
    for (;; s = (s + 1) & mask) {
      const int g = slot[s];
      if (g < 0) {
        slot[s] = static_cast<int>(rep.size());
        slot_hash[s] = h;
        group_of[static_cast<size_t>(k)] = static_cast<int>(rep.size());
        rep.push_back(k);
        break;
      }
      const char* other =
          rows + static_cast<size_t>(rep[static_cast<size_t>(g)]) * static_cast<size_t>(stride);
      if (slot_hash[s] == h && memcmp(r, other, static_cast<size_t>(len)) == 0) {
        group_of[static_cast<size_t>(k)] = g;
        break;
      }
    }
  }
}
