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

#include <cstring>
#include <type_traits>
#include <utility>

namespace sorting {

// Sorts places lo..hi. key_at(k) gives the key of place k, before(a, b)
// orders two keys, swap_at(a, b) exchanges two distinct places. The middle
// place's key is held as a Pivot for the whole pass, so Pivot must stay
// valid while swap_at moves things (a copy of a text that swap_at moves).
template <typename Pivot, typename KeyAt, typename Before, typename SwapAt>
void PartitionSortHeld(int lo, int hi, KeyAt key_at, Before before, SwapAt swap_at) {
  while (lo < hi) {
    const Pivot pivot = key_at((lo + hi) / 2);
    int i = lo;
    int j = hi;
    do {
      while (before(key_at(i), pivot) && i < hi) ++i;
      while (before(pivot, key_at(j)) && j > lo) --j;
      if (i <= j) {
        if (i < j) swap_at(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - lo < hi - i) {
      if (lo < j) PartitionSortHeld<Pivot>(lo, j, key_at, before, swap_at);
      lo = i;
    } else {
      if (i < hi) PartitionSortHeld<Pivot>(i, hi, key_at, before, swap_at);
      hi = j;
    }
  }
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
