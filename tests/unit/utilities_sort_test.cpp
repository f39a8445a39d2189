// The tie order of the quicksorts, and the binary search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/func_utilities.h"

namespace {

std::vector<int> Identity(size_t n) {
  std::vector<int> idx(n);
  std::iota(idx.begin(), idx.end(), 0);
  return idx;
}

// Each expected order fixes where equal keys land, so a change to the partition scheme shows up
// here: three equal keys sorted ascending come out as indices 2, 1, 0, which means the sort is not
// stable.
TEST(UtilitiesSort, TieOrdersOfThePartitionScheme) {
  struct Case {
    std::vector<int> keys;
    bool descending;
    std::vector<int> order;
  };
  const Case cases[] = {
      {{5, 3, 5, 1}, true, {2, 0, 1, 3}},
      {{7, 7, 7}, false, {2, 1, 0}},
      {{4}, false, {0}},
  };
  for (const Case& c : cases) {
    std::vector<int> idx = Identity(c.keys.size());
    if (c.descending) {
      // The range is inclusive at both ends, so the last index is the size minus one.
      QSort_Idx_d(0, static_cast<int>(idx.size()) - 1, c.keys.data(), idx.data());
    } else {
      QSort_Idx(0, static_cast<int>(idx.size()) - 1, c.keys.data(), idx.data());
    }
    EXPECT_EQ(idx, c.order);
  }
}

// A one-element range and any range with lo above hi, including 0 to -1 from an empty array, must
// leave the index untouched.
TEST(UtilitiesSort, EmptyAndReversedRangesLeaveTheIndexAlone) {
  const int keys[] = {3, 1, 2};
  std::vector<int> idx = {2, 0, 1};
  QSort_Idx(1, 1, keys, idx.data());
  QSort_Idx(2, 0, keys, idx.data());
  QSort_Idx_d(0, -1, keys, idx.data());
  EXPECT_EQ(idx, (std::vector<int>{2, 0, 1}));
}

// The fixed seed makes every round repeat exactly, and drawing keys from only 20 ints or 50
// doubles forces many ties.
TEST(UtilitiesSort, SortsMatchTheKeysOnRandomInput) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 50; ++round) {
    const size_t n = 1 + rng() % 300;
    std::vector<int> ikeys(n);
    std::vector<double> dkeys(n);
    for (size_t i = 0; i < n; ++i) {
      ikeys[i] = static_cast<int>(rng() % 20);
      dkeys[i] = static_cast<double>(rng() % 50) / 7.0;
    }
    const int hi = static_cast<int>(n) - 1;
    std::vector<int> a = Identity(n), b = Identity(n), c = Identity(n), d = Identity(n);
    QSort_Idx(0, hi, ikeys.data(), a.data());
    QSort_Idx_d(0, hi, ikeys.data(), b.data());
    QSort_Idx(0, hi, dkeys.data(), c.data());
    QSort_Idx_d(0, hi, dkeys.data(), d.data());
    // Only the key order is checked here, because the tie order is pinned down by the first test.
    for (size_t i = 1; i < n; ++i) {
      EXPECT_LE(ikeys[a[i - 1]], ikeys[a[i]]);
      EXPECT_GE(ikeys[b[i - 1]], ikeys[b[i]]);
      EXPECT_LE(dkeys[c[i - 1]], dkeys[c[i]]);
      EXPECT_GE(dkeys[d[i - 1]], dkeys[d[i]]);
    }
    // Sorting each result back must give 0 to n-1, so no index was lost or duplicated.
    for (auto* v : {&a, &b, &c, &d}) {
      std::vector<int> sorted = *v;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, Identity(n));  // a permutation
    }
  }
}

TEST(UtilitiesSort, TextSortUsesUnsignedByteOrderAndBinarySearchFindsEach) {
  const std::vector<std::string> texts = {"b", "\xE9t\xE9", "a", "B", "Zz", "b2", "A"};
  std::vector<std::vector<char>> buffers;
  // Each zero-filled buffer of 104 bytes holds one copied string, and the sort reorders the
  // pointers to them.
  buffers.assign(texts.size(), std::vector<char>(104, '\0'));
  std::vector<char*> ptrs;
  for (size_t i = 0; i < texts.size(); ++i) {
    strcpy(buffers[i].data(), texts[i].c_str());
    ptrs.push_back(buffers[i].data());
  }
  // Comparison is by unsigned bytes: uppercase sorts before lowercase, a prefix sorts before its
  // extensions ("b" before "b2"), and a leading 0xE9 byte sorts after every ASCII byte.
  QSortID(ptrs.data(), 0, static_cast<int>(ptrs.size()) - 1);
  std::vector<std::string> got(ptrs.begin(), ptrs.end());
  EXPECT_EQ(got, (std::vector<std::string>{"A", "B", "Zz", "a", "b", "b2", "\xE9t\xE9"}));
  // Binary search on the sorted pointers must return each string's own position.
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(IDBinarySearch(ptrs.data(), static_cast<int>(ptrs.size()), got[i].c_str()),
              static_cast<int>(i));
  // A missing key and a zero-length array both give -1.
  EXPECT_EQ(IDBinarySearch(ptrs.data(), static_cast<int>(ptrs.size()), "c"), -1);
  EXPECT_EQ(IDBinarySearch(ptrs.data(), 0, "a"), -1);
}

}  // namespace
