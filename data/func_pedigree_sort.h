// The in-place quicksort behind the pedigree store's sorts (entries by
// identifier, parents by identifier, records by code, the identifier index).
// Internal to data/func_pedigree_*.cpp.
#ifndef TOLVANE_DATA_FUNC_PEDIGREE_SORT_H
#define TOLVANE_DATA_FUNC_PEDIGREE_SORT_H

#include <cstring>

namespace pedigree_sort {

// Sorts places lo..hi (inclusive; lo >= hi changes nothing) with the middle
// place's key as pivot. key_at(i) gives the key of place i, before(a, b)
// orders two keys, swap_at(i, j) exchanges two places. The pivot key is held
// by value, so a pointer key must point to storage that swap_at leaves alone.
// Keys are distinct in every use, so the tie order does not matter.
template <typename KeyAt, typename Before, typename SwapAt>
void MiddlePivotSort(int lo, int hi, KeyAt key_at, Before before, SwapAt swap_at) {
  while (lo < hi) {
    const auto pivot = key_at((lo + hi) / 2);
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
    // The smaller part by recursion, the larger by the loop: bounded stack.
    if (j - lo < hi - i) {
      if (lo < j) MiddlePivotSort(lo, j, key_at, before, swap_at);
      lo = i;
    } else {
      if (i < hi) MiddlePivotSort(i, hi, key_at, before, swap_at);
      hi = j;
    }
  }
}

// Identifier order: bytes compared as unsigned characters, a text before its
// own extensions.
inline bool IDBefore(const char* a, const char* b) { return strcmp(a, b) < 0; }

}  // namespace pedigree_sort

#endif  // TOLVANE_DATA_FUNC_PEDIGREE_SORT_H
