// Quicksorts over index arrays and text buffers (the shared partition sort,
// whose tie order reaches the outputs), and binary search.
#include <cstring>
#include <functional>
#include <string>

#include "support/func_sort.h"
#include "support/func_utilities.h"

namespace {

template <typename Key, typename Before>
void SortByKey(int lo, int hi, const Key* key, int* idx, Before before) {
  sorting::SortIndex(
      lo, hi, idx, [key](int v) { return key[v]; }, before);
}

const char* Text(const char* s) { return s; }
const char* Text(const std::string& s) { return s.c_str(); }

}  // namespace

void QSort_Idx(int lo, int hi, const int* key, int* idx) {
  SortByKey(lo, hi, key, idx, std::less<int>());
}

void QSort_Idx(int lo, int hi, const double* key, int* idx) {
  SortByKey(lo, hi, key, idx, std::less<double>());
}

void QSort_Idx_d(int lo, int hi, const int* key, int* idx) {
  SortByKey(lo, hi, key, idx, std::greater<int>());
}

void QSort_Idx_d(int lo, int hi, const double* key, int* idx) {
  SortByKey(lo, hi, key, idx, std::greater<double>());
}

void QSort_Keyed_d(int lo, int hi, SKeyedIndex* entries) {
  sorting::SortCarryingKeys(
      entries, lo, hi, [](const SKeyedIndex& e) { return e.Key; }, std::greater<int>());
}

// The texts move, so the pivot is held as a copy of its text.
void QSortID(char** s, int lo, int hi) {
  sorting::PartitionSortHeld<std::string>(
      lo, hi, [s](int k) { return s[k]; },
      [](const auto& a, const auto& b) { return strcmp(Text(a), Text(b)) < 0; },
      [s](int a, int b) {
        const std::string held = s[a];
        strcpy(s[a], s[b]);
        strcpy(s[b], held.c_str());
      });
}

int IDBinarySearch(char* const* s, int n, const char* key) {
  return sorting::SearchText(0, n - 1, key, [s](int k) { return s[k]; });
}
