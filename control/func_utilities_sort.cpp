// Quicksorts over index arrays and text buffers, and binary search.
// The partition scheme (middle pivot value, exchange of equal keys) fixes the
// order of ties, which reaches the outputs; the smaller part is sorted by
// recursion and the larger by the loop, which bounds the stack without
// changing the result.
#include <cstring>
#include <string>
#include <utility>

#include "control/func_utilities.h"

namespace {

template <typename Key, typename Before>
void SortIndex(int lo, int hi, const Key* key, int* idx, Before before) {
  while (lo < hi) {
    const Key pivot = key[idx[(lo + hi) / 2]];
    int i = lo;
    int j = hi;
    do {
      while (before(key[idx[i]], pivot) && i < hi) ++i;
      while (before(pivot, key[idx[j]]) && j > lo) --j;
      if (i <= j) {
        std::swap(idx[i], idx[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    // lo..j and i..hi are sorted independently; which goes first is free.
    if (j - lo < hi - i) {
      if (lo < j) SortIndex(lo, j, key, idx, before);
      lo = i;
    } else {
      if (i < hi) SortIndex(i, hi, key, idx, before);
      hi = j;
    }
  }
}

template <typename Key>
bool Less(Key a, Key b) { return a < b; }
template <typename Key>
bool Greater(Key a, Key b) { return a > b; }

int CompareText(const char* a, const char* b) { return strcmp(a, b); }

}  // namespace

void QSort_Idx(int lo, int hi, const int* key, int* idx) { SortIndex(lo, hi, key, idx, Less<int>); }

void QSort_Idx(int lo, int hi, const double* key, int* idx) {
  SortIndex(lo, hi, key, idx, Less<double>);
}

void QSort_Idx_d(int lo, int hi, const int* key, int* idx) {
  SortIndex(lo, hi, key, idx, Greater<int>);
}

void QSort_Idx_d(int lo, int hi, const double* key, int* idx) {
  SortIndex(lo, hi, key, idx, Greater<double>);
}

void QSortID(char** s, int lo, int hi) {
  while (lo < hi) {
    const std::string pivot = s[(lo + hi) / 2];
    int i = lo;
    int j = hi;
    do {
      while (CompareText(s[i], pivot.c_str()) < 0 && i < hi) ++i;
      while (CompareText(s[j], pivot.c_str()) > 0 && j > lo) --j;
      if (i < j) {
        const std::string held = s[i];
        strcpy(s[i], s[j]);
        strcpy(s[j], held.c_str());
      }
      if (i <= j) {
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - lo < hi - i) {
      if (lo < j) QSortID(s, lo, j);
      lo = i;
    } else {
      if (i < hi) QSortID(s, i, hi);
      hi = j;
    }
  }
}

int IDBinarySearch(char* const* s, int n, const char* key) {
  int lo = 0;
  int hi = n - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int cmp = strcmp(s[mid], key);
    if (cmp > 0) {
      hi = mid - 1;
    } else if (cmp < 0) {
      lo = mid + 1;
    } else {
      return mid;
    }
  }
  return -1;
}
