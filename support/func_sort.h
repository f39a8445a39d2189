// The program's one quicksort, shared by the index sorts of the utilities,
// the pedigree store and the SNP map. The partition scheme (middle pivot
// value, scans bounded by lo and hi, exchange of equal keys) fixes the order
// of ties, which reaches the outputs, so no library sort may replace it.
// Bounds are inclusive; lo >= hi changes nothing. The smaller part is sorted
// by recursion and the larger by the loop, which bounds the stack without
// changing the result (the parts are disjoint). Also the binary search over
// texts sorted in this order.
#ifndef TOLVANE_SUPPORT_FUNC_SORT_H
#define TOLVANE_SUPPORT_FUNC_SORT_H

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace sorting {

// The ranges of the passes: pass(lo, hi) runs one pass over lo..hi (lo <
// hi) and gives the places i and j its scans end at; the range goes on as
// lo..j and i..hi. settled(lo, hi) may put a range in the order the passes
// would leave it, returning true, and so end the range; returning false
// leaves it to the passes.
template <typename Pass, typename Settled>
void PartitionRanges(int lo, int hi, Pass pass, Settled settled) {
  while (lo < hi && !settled(lo, hi)) {
    const std::pair<int, int> ends = pass(lo, hi);
    const int i = ends.first;
    const int j = ends.second;
    if (j - lo < hi - i) {
      if (lo < j) PartitionRanges(lo, j, pass, settled);
      lo = i;
    } else {
      if (i < hi) PartitionRanges(i, hi, pass, settled);
      hi = j;
    }
  }
}

// PartitionSortHeld (below) with settled as in PartitionRanges.
template <typename Pivot, typename KeyAt, typename Before, typename SwapAt, typename Settled>
void PartitionSortSettled(int lo, int hi, KeyAt key_at, Before before, SwapAt swap_at,
                          Settled settled) {
  auto pass = [&](int first, int last) {
    const Pivot pivot = key_at((first + last) / 2);
    int i = first;
    int j = last;
    do {
      while (before(key_at(i), pivot) && i < last) ++i;
      while (before(pivot, key_at(j)) && j > first) --j;
      if (i <= j) {
        if (i < j) swap_at(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    return std::pair<int, int>{i, j};
  };
  PartitionRanges(lo, hi, pass, settled);
}

// Sorts places lo..hi. key_at(k) gives the key of place k, before(a, b)
// orders two keys, swap_at(a, b) exchanges two distinct places. The middle
// place's key is held as a Pivot for the whole pass, so Pivot must stay
// valid while swap_at moves things (a copy of a text that swap_at moves).
template <typename Pivot, typename KeyAt, typename Before, typename SwapAt>
void PartitionSortHeld(int lo, int hi, KeyAt key_at, Before before, SwapAt swap_at) {
  PartitionSortSettled<Pivot>(lo, hi, key_at, before, swap_at, [](int, int) { return false; });
}

// As PartitionSortHeld with the pivot held as the key itself: fine when
// swap_at leaves what a key refers to alone (values, or pointers to storage
// that does not move).
template <typename KeyAt, typename Before, typename SwapAt>
void PartitionSort(int lo, int hi, KeyAt key_at, Before before, SwapAt swap_at) {
  using Key = std::decay_t<decltype(key_at(lo))>;
  PartitionSortHeld<Key>(lo, hi, key_at, before, swap_at);
}

// Sorts items[lo..hi] in place; before(a, b) orders two items.
template <typename Item, typename Before>
void SortItems(Item* items, int lo, int hi, Before before) {
  PartitionSort(
      lo, hi, [items](int k) { return items[k]; }, before,
      [items](int a, int b) { std::swap(items[a], items[b]); });
}

// Sorts idx[lo..hi] so that the keys key_of(idx[k]) follow before; only the
// index entries move.
template <typename KeyOf, typename Before>
void SortIndex(int lo, int hi, int* idx, KeyOf key_of, Before before) {
  PartitionSort(
      lo, hi, [idx, key_of](int k) { return key_of(idx[k]); }, before,
      [idx](int a, int b) { std::swap(idx[a], idx[b]); });
}

// The order the passes leave on n places whose keys are all equal: a pass
// stops at every place from both ends, so it exchanges them pairwise inward
// (a reversal) and leaves the n / 2 places on either side of the middle to
// the next passes. Instead of those passes, the place each item ends at
// follows from the places of the halves, and each item moves once; from and
// held are room for the work, kept between calls.
template <typename Item>
void TieOrder(Item* items, int n, std::vector<int>& from, std::vector<Item>& held) {
  if (n <= 3) {
    if (n >= 2) std::swap(items[0], items[n - 1]);
    return;
  }
  // from[x] is the place whose item ends at place x, for the sizes n >> k
  // from 1 up to n: after the reversal place y holds place s - 1 - y, the
  // halves go on from there and the middle place of an odd size stays.
  from.resize(static_cast<size_t>(n));
  int levels = 0;
  while ((n >> levels) > 1) ++levels;
  from[0] = 0;
  for (int k = levels - 1; k >= 0; --k) {
    const int s = n >> k;
    const int h = s / 2;
    for (int x = 0; x < h; ++x)
      from[static_cast<size_t>(s - h + x)] = h - 1 - from[static_cast<size_t>(x)];
    if (s % 2 != 0) from[static_cast<size_t>(h)] = h;
    for (int x = 0; x < h; ++x) from[static_cast<size_t>(x)] = s - 1 - from[static_cast<size_t>(x)];
  }
  held.assign(items, items + n);
  for (int x = 0; x < n; ++x) items[x] = held[static_cast<size_t>(from[static_cast<size_t>(x)])];
}

// The passes on items[lo..hi] whose keys are in order already (none before
// the key ahead of it). A pass's scans stop only at keys tied with the pivot,
// which lie together around the middle place, so it exchanges them pairwise
// inward (a reversal of the tied ones inside the range) and nothing else;
// the parts keep their keys in order. Each pass finds the tied keys from the
// middle place instead of scanning the range, and a range of tied keys takes
// TieOrder.
template <typename Item, typename KeyOf, typename Before>
void SortOrderedCarryingKeys(Item* items, int lo, int hi, KeyOf key_of, Before before,
                             std::vector<int>& from, std::vector<Item>& held) {
  auto tied = [&](const auto& a, const auto& b) { return !before(a, b) && !before(b, a); };
  auto pass = [&](int first, int last) {
    const int mid = (first + last) / 2;
    const auto pivot = key_of(items[mid]);
    int i = mid;
    int j = mid;
    while (i > first && tied(key_of(items[i - 1]), pivot)) --i;
    while (j < last && tied(key_of(items[j + 1]), pivot)) ++j;
    for (; i <= j; ++i, --j)
      if (i < j) std::swap(items[i], items[j]);
    return std::pair<int, int>{i, j};
  };
  auto all_tied = [&](int first, int last) {
    if (before(key_of(items[first]), key_of(items[last]))) return false;
    TieOrder(items + first, last - first + 1, from, held);
    return true;
  };
  PartitionRanges(lo, hi, pass, all_tied);
}

// PartitionSort of items[lo..hi] that carry their keys (key_of(item)), as
// index sorts whose entries hold the key beside the index: the passes read
// no key through an index. Sorts of counts meet keys in order already all
// the time (counts sorted before, all keys equal): such a range takes
// SortOrderedCarryingKeys, and a part whose keys all equal the first (==)
// TieOrder, for one look at each key instead of its passes. Keys that are ==
// must be ties of before (neither before the other).
template <typename Item, typename KeyOf, typename Before>
void SortCarryingKeys(Item* items, int lo, int hi, KeyOf key_of, Before before) {
  std::vector<int> from;
  std::vector<Item> held;
  bool in_order = true;
  for (int k = lo; k < hi && in_order; ++k)
    in_order = !before(key_of(items[k + 1]), key_of(items[k]));
  if (in_order) {
    SortOrderedCarryingKeys(items, lo, hi, key_of, before, from, held);
    return;
  }
  auto all_tied = [&](int first, int last) {
    const auto key = key_of(items[first]);
    for (int k = first + 1; k <= last; ++k)
      if (!(key_of(items[k]) == key)) return false;
    TieOrder(items + first, last - first + 1, from, held);
    return true;
  };
  using Key = std::decay_t<decltype(key_of(items[lo]))>;
  PartitionSortSettled<Key>(
      lo, hi, [items, key_of](int k) { return key_of(items[k]); }, before,
      [items](int a, int b) { std::swap(items[a], items[b]); }, all_tied);
}

// Text order: bytes compared as unsigned characters, a text before its own
// extensions.
inline bool TextBefore(const char* a, const char* b) { return strcmp(a, b) < 0; }

// Binary search over places lo..hi whose texts text_at(k) are in TextBefore
// order: the place holding key, or -1 when none does. lo > hi is fine.
template <typename TextAt>
int SearchText(int lo, int hi, const char* key, TextAt text_at) {
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int cmp = strcmp(text_at(mid), key);
    if (cmp < 0) {
      lo = mid + 1;
    } else if (cmp > 0) {
      hi = mid - 1;
    } else {
      return mid;
    }
  }
  return -1;
}

}  // namespace sorting

#endif  // TOLVANE_SUPPORT_FUNC_SORT_H
