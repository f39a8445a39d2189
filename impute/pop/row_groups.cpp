// Open-addressing grouping of identical rows (see the header).
#include "impute/pop/row_groups.h"

#include <algorithm>
#include <cstring>

namespace {

using row_hash::kMix;
using row_hash::Mix;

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

// A place of the grouping's table: the hash of a group's row and the
// group's place in rep (-1 empty).
struct SHashSlot {
  std::uint64_t Hash;
  int Group;
};

// A place for rows of two words, which holds the row itself: a look-up
// reads one place instead of the group's first row as well.
struct SPairSlot {
  std::uint64_t First, Second;
  int Group;
};

// The table of a grouping of n rows, a power of two places at most half
// full, all empty: kept from one grouping to the next (one at a time), as
// most groupings are of a few hundred rows and their tables cost more to
// take and give back than to clear. One per thread: libraries may be built
// at once.
template <typename Slot>
std::vector<Slot>& EmptyTable(int n) {
  thread_local std::vector<Slot> table;
  size_t size = 16;
  while (size < 2 * static_cast<size_t>(n)) size *= 2;
  Slot empty{};
  empty.Group = -1;
  table.assign(size, empty);
  return table;
}

// The grouping itself: hash(k) the hash of row k, same(slot, k) true when
// the group of a slot of the same hash holds row k, fill(slot, k) makes a
// slot hold row k's group.
template <typename Slot, typename Hash, typename Same, typename Fill>
void Group(int n, Hash hash, Same same, Fill fill, std::vector<int>& rep,
           std::vector<int>& group_of) {
  rep.clear();
  group_of.assign(static_cast<size_t>(n > 0 ? n : 0), 0);
  if (n <= 0) return;
  std::vector<Slot>& slot = EmptyTable<Slot>(n);
  const size_t mask = slot.size() - 1;
  for (int k = 0; k < n; ++k) {
    const std::uint64_t h = hash(k);
    size_t s = static_cast<size_t>(h) & mask;
    for (;; s = (s + 1) & mask) {
      Slot& e = slot[s];
      if (e.Group < 0) {
        e.Group = static_cast<int>(rep.size());
        fill(e, k, h);
        group_of[static_cast<size_t>(k)] = static_cast<int>(rep.size());
        rep.push_back(k);
        break;
      }
      if (same(e, k, h)) {
        group_of[static_cast<size_t>(k)] = e.Group;
        break;
      }
    }
  }
}

// Group with the hash of each row kept in its slot, for rows of any length.
template <typename Hash, typename Equal>
void GroupByHash(int n, Hash hash, Equal equal, std::vector<int>& rep, std::vector<int>& group_of) {
  Group<SHashSlot>(
      n, hash,
      [&](const SHashSlot& e, int k, std::uint64_t h) {
        return e.Hash == h && equal(k, rep[static_cast<size_t>(e.Group)]);
      },
      [](SHashSlot& e, int, std::uint64_t h) { e.Hash = h; }, rep, group_of);
}

}  // namespace

void GroupIdenticalRows(const char* rows, int stride, int len, int n, std::vector<int>& rep,
                        std::vector<int>& group_of) {
  auto row = [&](int k) { return rows + static_cast<size_t>(k) * static_cast<size_t>(stride); };
  GroupByHash(
      n, [&](int k) { return HashBytes(row(k), len); },
      [&](int k, int r) { return memcmp(row(k), row(r), static_cast<size_t>(len)) == 0; }, rep,
      group_of);
}

void GroupIdenticalRows(const std::uint64_t* rows, size_t stride, int words, int n,
                        std::vector<int>& rep, std::vector<int>& group_of) {
  auto row = [&](int k) { return rows + static_cast<size_t>(k) * stride; };
  if (words == 2) {
    // The packed rows of a segment of up to 64 positions: most of those
    // grouped.
    Group<SPairSlot>(
        n, [&](int k) { return HashWords(row(k), 2); },
        [&](const SPairSlot& e, int k, std::uint64_t) {
          return e.First == row(k)[0] && e.Second == row(k)[1];
        },
        [&](SPairSlot& e, int k, std::uint64_t) {
          e.First = row(k)[0];
          e.Second = row(k)[1];
        },
        rep, group_of);
    return;
  }
  GroupByHash(
      n, [&](int k) { return HashWords(row(k), words); },
      [&](int k, int r) {
        return words == 0 ||
               memcmp(row(k), row(r), static_cast<size_t>(words) * sizeof(std::uint64_t)) == 0;
      },
      rep, group_of);
}

namespace {

constexpr size_t kFirstSlots = 1024;
// The smallest table of a tally that knows its most groups.
constexpr size_t kFewestSlots = 16;

// The tally's hash of a row of words: the even words and the odd ones in
// two chains of their own, so that a wide row waits on one multiply of
// each pair of words, not of each word. The chains mix differently (the
// odd one adds its word and mixes by a rotation), which keeps a vectorizer
// from joining them into one slow vector multiply. Its groups do not
// depend on it, only their places in the table.
std::uint64_t HashRowInTwoChains(const std::uint64_t* r, int words) {
  std::uint64_t even = static_cast<std::uint64_t>(words) * kMix;
  std::uint64_t odd = ~even;
  int w = 0;
  for (; w + 2 <= words; w += 2) {
    even = Mix(even, r[w]);
    odd = (odd + r[w + 1]) * kMix;
    odd ^= (odd << 23) | (odd >> 41);
  }
  if (w < words) even = Mix(even, r[w]);
  const std::uint64_t x = Mix(even, odd);
  return x ^ (x >> 32);
}

}  // namespace

void CRowTally::Reset(int len, int most) {
  // A table sized for the last count, which the next one is mostly close to:
  // clearing a table grown for many more rows would cost more than growing.
  // A table that holds the most groups at half full never grows.
  size_t size = kFirstSlots;
  while (size < 2 * CountOf.size()) size *= 2;
  if (most >= 0) {
    size_t fit = kFewestSlots;
    while (fit < 2 * static_cast<size_t>(most)) fit *= 2;
    size = std::min(size, fit);
  }
  if (len > 0 && len <= CAlleleBits::kWordBits) {
    WordSlot.assign(size, SWordSlot{0, 0, -1});
    WordMask = size - 1;
  } else {
    Slot.assign(size, -1);
  }
  Distinct.Reset(0, len);
  CountOf.clear();
  TagOf.clear();
  HashOf.clear();
}

void CRowTally::Grow() {
  std::vector<int>(2 * Slot.size(), -1).swap(Slot);
  const size_t mask = Slot.size() - 1;
  for (size_t g = 0; g < HashOf.size(); ++g) {
    size_t s = static_cast<size_t>(HashOf[g]) & mask;
    while (Slot[s] >= 0) s = (s + 1) & mask;
    Slot[s] = static_cast<int>(g);
  }
}

void CRowTally::GrowWords() {
  std::vector<SWordSlot> old(2 * WordSlot.size(), SWordSlot{0, 0, -1});
  old.swap(WordSlot);
  WordMask = WordSlot.size() - 1;
  const size_t mask = WordMask;
  for (const SWordSlot& e : old) {
    if (e.Group < 0) continue;
    size_t s = static_cast<size_t>(HashWordRow(e.One, e.Two)) & mask;
    while (WordSlot[s].Group >= 0) s = (s + 1) & mask;
    WordSlot[s] = e;
  }
}

template <typename Same, typename Store>
int CRowTally::Find(std::uint64_t h, int tag, int count, Same same, Store store) {
  const size_t mask = Slot.size() - 1;
  for (size_t s = static_cast<size_t>(h) & mask;; s = (s + 1) & mask) {
    const int g = Slot[s];
    if (g < 0) break;
    if (HashOf[static_cast<size_t>(g)] == h && same(g)) {
      CountOf[static_cast<size_t>(g)] += count;
      return g;
    }
  }
  const int g = Groups();
  Distinct.EnsureRows(g + 1);
  store(g);
  CountOf.push_back(count);
  TagOf.push_back(tag);
  HashOf.push_back(h);
  if (2 * HashOf.size() > Slot.size()) {
    Grow();
  } else {
    size_t s = static_cast<size_t>(h) & mask;
    while (Slot[s] >= 0) s = (s + 1) & mask;
    Slot[s] = g;
  }
  return g;
}

int CRowTally::Add(const std::uint64_t* row, int tag, int count) {
  if (Distinct.Words() == 1) return AddWord(row[0], row[1], tag, count);
  const int words = Distinct.RowWords();
  const size_t bytes = static_cast<size_t>(words) * sizeof(std::uint64_t);
  return Find(
      HashRowInTwoChains(row, words), tag, count,
      [&](int g) { return words == 0 || memcmp(Distinct.One(g), row, bytes) == 0; },
      [&](int g) {
        if (words > 0) memcpy(Distinct.One(g), row, bytes);
      });
}

int CRowTally::AddNewWord(std::uint64_t one, std::uint64_t two, int tag, int count, std::uint64_t h,
                          size_t s) {
  const int g = Groups();
  Distinct.EnsureRows(g + 1);
  Distinct.One(g)[0] = one;
  Distinct.Two(g)[0] = two;
  CountOf.push_back(count);
  TagOf.push_back(tag);
  if (2 * CountOf.size() > WordSlot.size()) {
    GrowWords();
    s = static_cast<size_t>(h) & WordMask;
    while (WordSlot[s].Group >= 0) s = (s + 1) & WordMask;
  }
  WordSlot[s] = SWordSlot{one, two, g};
  return g;
}
