// Open-addressing grouping of identical rows (see the header).
#include "impute/pop/row_groups.h"

#include <cstring>

namespace {

constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ULL;

inline std::uint64_t Mix(std::uint64_t h, std::uint64_t w) {
  h = (h ^ w) * kMix;
  return h ^ (h >> 29);
}

std::uint64_t HashBytes(const char* r, int len) {
  std::uint64_t h = static_cast<std::uint64_t>(len) * kMix;
  int p = 0;
  for (; p + 8 <= len; p += 8) {
    std::uint64_t w = 0;
    memcpy(&w, r + p, 8);
    h = Mix(h, w);
  }
  if (p < len) {
    std::uint64_t w = 0;
    memcpy(&w, r + p, static_cast<size_t>(len - p));
    h = Mix(h, w);
  }
  return h ^ (h >> 32);
}

std::uint64_t HashWords(const std::uint64_t* r, int words) {
  std::uint64_t h = static_cast<std::uint64_t>(words) * kMix;
  for (int w = 0; w < words; ++w) h = Mix(h, r[w]);
  return h ^ (h >> 32);
}

// The grouping itself: hash(k) the hash of row k, same(k, r) true when rows
// k and r are equal.
template <typename Hash, typename Same>
void Group(int n, Hash hash, Same same, std::vector<int>& rep, std::vector<int>& group_of) {
  rep.clear();
  group_of.assign(static_cast<size_t>(n > 0 ? n : 0), 0);
  if (n <= 0) return;
  size_t size = 16;
  while (size < 2 * static_cast<size_t>(n)) size *= 2;
  const size_t mask = size - 1;
  std::vector<int> slot(size, -1);  // place in rep, -1 empty
  std::vector<std::uint64_t> slot_hash(size, 0);
  for (int k = 0; k < n; ++k) {
    const std::uint64_t h = hash(k);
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
      if (slot_hash[s] == h && same(k, rep[static_cast<size_t>(g)])) {
        group_of[static_cast<size_t>(k)] = g;
        break;
      }
    }
  }
}

}  // namespace

void GroupIdenticalRows(const char* rows, int stride, int len, int n, std::vector<int>& rep,
                        std::vector<int>& group_of) {
  auto row = [&](int k) { return rows + static_cast<size_t>(k) * static_cast<size_t>(stride); };
  Group(
      n, [&](int k) { return HashBytes(row(k), len); },
      [&](int k, int r) { return memcmp(row(k), row(r), static_cast<size_t>(len)) == 0; }, rep,
      group_of);
}

void GroupIdenticalRows(const std::uint64_t* rows, size_t stride, int words, int n,
                        std::vector<int>& rep, std::vector<int>& group_of) {
  auto row = [&](int k) { return rows + static_cast<size_t>(k) * stride; };
  Group(
      n, [&](int k) { return HashWords(row(k), words); },
      [&](int k, int r) {
        return words == 0 ||
               memcmp(row(k), row(r), static_cast<size_t>(words) * sizeof(std::uint64_t)) == 0;
      },
      rep, group_of);
}
