// The shared quicksort leaves exactly the permutations of the four sorts it
// replaced (index sorts, text sort, pedigree sorts, SNP map sorts), ties
// included. The reference copies below are those sorts as they were; they
// live here only, as the yardstick. The sort over entries that carry their
// keys leaves the old index sort's order as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/func_genotype.h"
#include "support/func_sort.h"
#include "support/func_utilities.h"

namespace {

// ---------------------------------------------------------------- reference copies

// The index sort of the utilities.
template <typename Key, typename Before>
void RefSortIndex(int lo, int hi, const Key* key, int* idx, Before before) {
  // Hoare partition around the key of the middle index, with both scans bounded so they stay
  // inside lo..hi. Equal keys stop both scans, so ties get swapped too. That is what fixes the tie
  // order the shared sort must reproduce.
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
    // Recursing into the smaller side and looping on the larger keeps recursion depth logarithmic.
    if (j - lo < hi - i) {
      if (lo < j) RefSortIndex(lo, j, key, idx, before);
      lo = i;
    } else {
      if (i < hi) RefSortIndex(i, hi, key, idx, before);
      hi = j;
    }
  }
}

// The text sort of the utilities.
void RefQSortID(char** s, int lo, int hi) {
  while (lo < hi) {
    // The pivot text is copied because strings move by copying text between fixed buffers, so
    // s[mid] can change during the pass.
    const std::string pivot = s[(lo + hi) / 2];
    int i = lo;
    int j = hi;
    do {
      while (strcmp(s[i], pivot.c_str()) < 0 && i < hi) ++i;
      while (strcmp(s[j], pivot.c_str()) > 0 && j > lo) --j;
      if (i < j) {
        // held keeps s[i]'s text before strcpy overwrites it; nothing is copied when i equals j.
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
      if (lo < j) RefQSortID(s, lo, j);
      lo = i;
    } else {
      if (i < hi) RefQSortID(s, i, hi);
      hi = j;
    }
  }
}

// The pedigree store's sort.
template <typename KeyAt, typename Before, typename SwapAt>
void RefMiddlePivotSort(int lo, int hi, KeyAt key_at, Before before, SwapAt swap_at) {
  // Keys are read and rows moved only through the callables, so one routine can move parallel
  // arrays together. The pivot key is taken once, before any swap.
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
    if (j - lo < hi - i) {
      if (lo < j) RefMiddlePivotSort(lo, j, key_at, before, swap_at);
      lo = i;
    } else {
      if (i < hi) RefMiddlePivotSort(i, hi, key_at, before, swap_at);
      hi = j;
    }
  }
}

// The SNP map's sort.
template <typename Item, typename Less>
void RefPartitionSort(Item* items, int lo, int hi, Less less) {
  while (lo < hi) {
    // The items themselves are swapped; for the SNP map these are node pointers.
    const Item pivot = items[(lo + hi) / 2];
    int i = lo;
    int j = hi;
    do {
      while (less(items[i], pivot) && i < hi) ++i;
      while (less(pivot, items[j]) && j > lo) --j;
      if (i <= j) {
        std::swap(items[i], items[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - lo < hi - i) {
      if (lo < j) RefPartitionSort(items, lo, j, less);
      lo = i;
    } else {
      if (i < hi) RefPartitionSort(items, i, hi, less);
      hi = j;
    }
  }
}

// ---------------------------------------------------------------- random input

std::vector<int> Identity(size_t n) {
  std::vector<int> idx(n);
  std::iota(idx.begin(), idx.end(), 0);
  return idx;
}

// A range lo..hi inside 0..n-1, sometimes empty or reversed, mostly the
// whole array or a large part of it.
std::pair<int, int> RandomRange(std::mt19937& rng, int n) {
  // Case 0 gives the whole array, and case 1 gives two random ends that may be reversed, leaving
  // the range untouched. The other two cases cut up to n/3 from each end; for n = 9, lo is 0..3
  // and hi is 5..8.
  switch (rng() % 4) {
    case 0:
      return {0, n - 1};
    case 1:
      return {static_cast<int>(rng() % n), static_cast<int>(rng() % n)};
    default: {
      const int lo = static_cast<int>(rng() % (n / 3 + 1));
      return {lo, n - 1 - static_cast<int>(rng() % (n / 3 + 1))};
    }
  }
}

// Keys from a small pool, so that ties are everywhere.
std::vector<int> TiedInts(std::mt19937& rng, size_t n) {
  // The keys take pool distinct values 0..pool-1, with pool from 1 to 6; a pool of 1 makes every
  // key equal.
  const int pool = 1 + static_cast<int>(rng() % 6);
  std::vector<int> keys(n);
  for (int& k : keys) k = static_cast<int>(rng() % static_cast<unsigned>(pool));
  return keys;
}

constexpr int kRounds = 300;

TEST(SortShared, IndexSortsMatchTheOldIndexSort) {
  // A fixed seed makes every round repeatable.
  std::mt19937 rng(20240611);
  for (int round = 0; round < kRounds; ++round) {
    const size_t n = 1 + rng() % 120;
    const std::vector<int> ikeys = TiedInts(rng, n);
    std::vector<double> dkeys(n);
    // Dividing by 3 keeps the ties of ikeys while giving double keys.
    for (size_t i = 0; i < n; ++i) dkeys[i] = ikeys[i] / 3.0;
    const auto [lo, hi] = RandomRange(rng, static_cast<int>(n));
    auto less_i = [](int a, int b) { return a < b; };
    auto more_i = [](int a, int b) { return a > b; };
    auto less_d = [](double a, double b) { return a < b; };
    auto more_d = [](double a, double b) { return a > b; };

    // Both orders start from the identity so any difference comes from the sorts. QSort_Idx must
    // match ascending order and QSort_Idx_d descending order.
    std::vector<int> want = Identity(n), got = Identity(n);
    RefSortIndex(lo, hi, ikeys.data(), want.data(), less_i);
    QSort_Idx(lo, hi, ikeys.data(), got.data());
    ASSERT_EQ(got, want) << "round " << round;

    want = got = Identity(n);
    RefSortIndex(lo, hi, ikeys.data(), want.data(), more_i);
    QSort_Idx_d(lo, hi, ikeys.data(), got.data());
    ASSERT_EQ(got, want) << "round " << round;

    want = got = Identity(n);
    RefSortIndex(lo, hi, dkeys.data(), want.data(), less_d);
    QSort_Idx(lo, hi, dkeys.data(), got.data());
    ASSERT_EQ(got, want) << "round " << round;

    want = got = Identity(n);
    RefSortIndex(lo, hi, dkeys.data(), want.data(), more_d);
    QSort_Idx_d(lo, hi, dkeys.data(), got.data());
    ASSERT_EQ(got, want) << "round " << round;
  }
}

TEST(SortShared, TextSortMatchesTheOldTextSort) {
  std::mt19937 rng(77);
  // The pool holds the empty string, case variants, a repeated "a" and a string with bytes above
  // 127, which strcmp orders as unsigned char after ASCII.
  const char* const pool[] = {"", "a", "A", "ab", "b", "b2", "\xE9t\xE9", "Zz", "a"};
  for (int round = 0; round < kRounds; ++round) {
    const size_t n = 1 + rng() % 60;
    // Eight-byte buffers fit every pool string. The sorts copy text between buffers, so the final
    // contents are what get compared.
    std::vector<std::vector<char>> want_buf(n, std::vector<char>(8, '\0'));
    for (auto& b : want_buf) strcpy(b.data(), pool[rng() % (sizeof pool / sizeof pool[0])]);
    std::vector<std::vector<char>> got_buf = want_buf;
    std::vector<char*> want, got;
    for (size_t i = 0; i < n; ++i) {
      want.push_back(want_buf[i].data());
      got.push_back(got_buf[i].data());
    }
    const auto [lo, hi] = RandomRange(rng, static_cast<int>(n));
    RefQSortID(want.data(), lo, hi);
    QSortID(got.data(), lo, hi);
    ASSERT_EQ(std::vector<std::string>(got.begin(), got.end()),
              std::vector<std::string>(want.begin(), want.end()))
        << "round " << round;
  }
}

// Records moved together with two side arrays, as the pedigree sorts do.
struct SRow {
  int Key;
  // Tag is the row's starting index, so the Tag sequence afterwards shows the permutation, ties
  // included.
  int Tag;
};

TEST(SortShared, KeyAndSwapSortMatchesTheOldPedigreeSort) {
  std::mt19937 rng(5);
  for (int round = 0; round < kRounds; ++round) {
    const size_t n = 1 + rng() % 120;
    const std::vector<int> keys = TiedInts(rng, n);
    std::vector<SRow> want(n);
    for (size_t i = 0; i < n; ++i) want[i] = {keys[i], static_cast<int>(i)};
    std::vector<SRow> got = want;
    std::vector<int> want_side = Identity(n), got_side = Identity(n);
    const auto [lo, hi] = RandomRange(rng, static_cast<int>(n));
    auto before = [](int a, int b) { return a < b; };
    // Each swap moves a row and its side entry together, and both sorts must leave the same rows
    // and the same side array.
    RefMiddlePivotSort(
        lo, hi, [&want](int k) { return want[k].Key; }, before,
        [&want, &want_side](int a, int b) {
          std::swap(want[a], want[b]);
          std::swap(want_side[a], want_side[b]);
        });
    sorting::PartitionSort(
        lo, hi, [&got](int k) { return got[k].Key; }, before,
        [&got, &got_side](int a, int b) {
          std::swap(got[a], got[b]);
          std::swap(got_side[a], got_side[b]);
        });
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(got[i].Tag, want[i].Tag) << "round " << round;
    ASSERT_EQ(got_side, want_side) << "round " << round;

    // Identifier order through an index, as the parent and ID sorts do.
    std::vector<std::string> ids(n);
    // One letter per key makes text order equal key order. The reference reads keys through the
    // index it swaps, while SortIndex takes each key from the index value.
    for (size_t i = 0; i < n; ++i) ids[i] = std::string(1, static_cast<char>('a' + keys[i]));
    std::vector<int> want_idx = Identity(n), got_idx = Identity(n);
    RefMiddlePivotSort(
        lo, hi, [&](int k) { return ids[want_idx[k]].c_str(); }, sorting::TextBefore,
        [&](int a, int b) { std::swap(want_idx[a], want_idx[b]); });
    sorting::SortIndex(
        lo, hi, got_idx.data(), [&ids](int v) { return ids[v].c_str(); }, sorting::TextBefore);
    ASSERT_EQ(got_idx, want_idx) << "round " << round;
  }
}

// The three map sorts of the genotype store against the old sort with the
// same comparisons, on tied chromosomes, positions and names.
TEST(SortShared, MapSortsMatchTheOldMapSort) {
  // QSortChr compares ChrNo of each Chr, not Chr itself. Names s0..s6 tie often, and fewer rounds
  // are run than elsewhere.
  std::mt19937 rng(909);
  for (int round = 0; round < 100; ++round) {
    const size_t n = 1 + rng() % 100;
    std::vector<SSNPInfo> nodes(n);
    const std::vector<int> chr = TiedInts(rng, n);
    const std::vector<int> pos = TiedInts(rng, n);
    for (size_t i = 0; i < n; ++i) {
      nodes[i] = SSNPInfo{};
      nodes[i].Chr = 1 + chr[i];
      nodes[i].Pos = pos[i];
      snprintf(nodes[i].Name, sizeof nodes[i].Name, "s%d", static_cast<int>(rng() % 7));
    }
    CGenotype g;
    for (int c = 1; c <= 6; ++c) g.ChrNo[c] = 10 - c;  // index order differs from number order
    g.NoSNP = static_cast<int>(n);
    std::vector<SSNPInfo*> start(n);
    for (size_t i = 0; i < n; ++i) start[i] = &nodes[i];
    const auto [lo, hi] = RandomRange(rng, static_cast<int>(n));

    std::vector<SSNPInfo*> want = start;
    RefPartitionSort(want.data(), lo, hi, [&g](const SSNPInfo* a, const SSNPInfo* b) {
      return g.ChrNo[a->Chr] < g.ChrNo[b->Chr];
    });
    // Every map sort starts from the same pointer order as its reference.
    g.SNPMap = start;
    g.QSortChr(lo, hi);
    ASSERT_EQ(g.SNPMap, want) << "round " << round;

    want = start;
    RefPartitionSort(want.data(), lo, hi,
                     [](const SSNPInfo* a, const SSNPInfo* b) { return a->Pos < b->Pos; });
    g.SNPMap = start;
    g.QSortBPPos(lo, hi);
    ASSERT_EQ(g.SNPMap, want) << "round " << round;

    // SortSNPID_Idx orders SNPNameIdx by the names of the SNPMap entries it points at. So SNPMap
    // is set to start, where the reference looks the names up.
    g.SNPMap = start;
    std::vector<int> want_idx = Identity(n);
    RefPartitionSort(want_idx.data(), lo, hi, [&start](int a, int b) {
      return strcmp(start[static_cast<size_t>(a)]->Name, start[static_cast<size_t>(b)]->Name) < 0;
    });
    g.SNPNameIdx = Identity(n);
    g.SortSNPID_Idx(lo, hi);
    ASSERT_EQ(g.SNPNameIdx, want_idx) << "round " << round;
  }
}

// ---------------------------------------------------------------- sorts carrying their keys

// The indices QSort_Keyed_d leaves on lo..hi of entries made from keys and
// the identity, and those the old index sort leaves.
std::pair<std::vector<int>, std::vector<int>> KeyedAndOld(const std::vector<int>& keys, int lo,
                                                          int hi) {
  // Entries carry their key with the index, so sorting them descending must leave the same index
  // order as the old index sort with '>'.
  const size_t n = keys.size();
  std::vector<SKeyedIndex> entries(n);
  for (size_t i = 0; i < n; ++i) entries[i] = SKeyedIndex{keys[i], static_cast<int>(i)};
  QSort_Keyed_d(lo, hi, entries.data());
  std::vector<int> got(n);
  for (size_t i = 0; i < n; ++i) got[i] = entries[i].Index;
  std::vector<int> want = Identity(n);
  RefSortIndex(lo, hi, keys.data(), want.data(), [](int a, int b) { return a > b; });
  return {got, want};
}

// Counts as a library has them: mostly 1, fewer the larger.
std::vector<int> CountLike(std::mt19937& rng, size_t n) {
  std::vector<int> keys(n);
  for (int& k : keys) {
    // Each step up has a one-in-two chance and stops at 40, so about half the keys are 1.
    k = 1;
    while (k < 40 && rng() % 2 == 0) ++k;
  }
  return keys;
}

TEST(SortShared, KeyedSortMatchesTheOldIndexSortOnEveryShortInput) {
  // Every key sequence of up to 7 keys from 0..2, whole and inner ranges.
  for (int n = 0; n <= 7; ++n) {
    // There are 3^n key sequences. For small n the inner ranges are empty or reversed, which must
    // leave the order unchanged.
    int combos = 1;
    for (int k = 0; k < n; ++k) combos *= 3;
    for (int c = 0; c < combos; ++c) {
      std::vector<int> keys(static_cast<size_t>(n));
      // The base-3 digits of c, lowest first, give the keys; with n = 2, c = 5 gives keys 2 and 1.
      for (int k = 0, v = c; k < n; ++k, v /= 3) keys[static_cast<size_t>(k)] = v % 3;
      for (const auto& [lo, hi] : {std::pair<int, int>{0, n - 1}, {1, n - 2}, {1, n - 1}}) {
        const auto [got, want] = KeyedAndOld(keys, lo, hi);
        ASSERT_EQ(got, want) << "n " << n << " keys " << c << " range " << lo << ".." << hi;
      }
    }
  }
}

TEST(SortShared, KeyedSortMatchesTheOldIndexSortOnShapedInput) {
  std::mt19937 rng(4711);
  struct Shape {
    const char* name;
    std::vector<int> (*make)(std::mt19937&, size_t);
  };
  const Shape shapes[] = {
      {"all equal", [](std::mt19937&, size_t n) { return std::vector<int>(n, 1); }},
      {"two values",
       [](std::mt19937& r, size_t n) {
         std::vector<int> k(n);
         for (int& x : k) x = 1 + static_cast<int>(r() % 2);
         return k;
       }},
      {"one other value",
       [](std::mt19937& r, size_t n) {
         std::vector<int> k(n, 1);
         if (n > 0) k[r() % n] = 2;
         return k;
       }},
      {"descending runs",
       [](std::mt19937& r, size_t n) {
         std::vector<int> k = CountLike(r, n);
         std::sort(k.begin(), k.end(), std::greater<int>());
         return k;
       }},
      {"ascending runs",
       [](std::mt19937& r, size_t n) {
         std::vector<int> k = CountLike(r, n);
         std::sort(k.begin(), k.end());
         return k;
       }},
      {"counts", CountLike},
      {"few tied values", TiedInts},
      {"distinct",
       [](std::mt19937& r, size_t n) {
         std::vector<int> k = Identity(n);
         std::shuffle(k.begin(), k.end(), r);
         return k;
       }},
      // Keys in order already, as counts sorted before, and nearly so, as
      // after a merge adds to one count.
      {"descending, distinct",
       [](std::mt19937&, size_t n) {
         std::vector<int> k = Identity(n);
         std::reverse(k.begin(), k.end());
         return k;
       }},
      {"descending runs, one count raised",
       [](std::mt19937& r, size_t n) {
         std::vector<int> k = CountLike(r, n);
         std::sort(k.begin(), k.end(), std::greater<int>());
         if (n > 0) k[r() % n] += 1 + static_cast<int>(r() % 3);
         return k;
       }},
  };
  // The sizes run from one entry to several thousand, including odd and prime sizes.
  const size_t sizes[] = {1, 2, 3, 4, 5, 8, 17, 64, 100, 257, 1000, 4099};
  for (const Shape& shape : shapes) {
    for (const size_t n : sizes) {
      for (int round = 0; round < 4; ++round) {
        const std::vector<int> keys = shape.make(rng, n);
        // Round 0 always sorts the whole array, and later rounds take random ranges.
        const auto [lo, hi] = round == 0 ? std::pair<int, int>{0, static_cast<int>(n) - 1}
                                         : RandomRange(rng, static_cast<int>(n));
        const auto [got, want] = KeyedAndOld(keys, lo, hi);
        ASSERT_EQ(got, want) << shape.name << ", n " << n << ", round " << round;
        // The shared routine itself leaves the same order.
        std::vector<int> idx = Identity(n);
        // The shared index sort must leave the same order on these shapes too.
        QSort_Idx_d(lo, hi, keys.data(), idx.data());
        ASSERT_EQ(idx, want) << shape.name << ", n " << n << ", round " << round;
      }
    }
  }
}

// With every key equal, only the swaps of the passes decide the order; for n = 3 they leave 2 1 0.
// TieOrder gets just the count and two buffers kept across calls, and must leave the same
// permutation.
TEST(SortShared, TieOrderIsWhatThePassesLeaveOnEqualKeys) {
  std::vector<int> from, held;  // kept from one size to the next, as in a sort
  for (int n = 0; n <= 700; ++n) {
    std::vector<int> want = Identity(static_cast<size_t>(n));
    std::vector<int> got = want;
    const std::vector<int> keys(static_cast<size_t>(n), 7);
    RefSortIndex(0, n - 1, keys.data(), want.data(), [](int a, int b) { return a < b; });
    sorting::TieOrder(got.data(), n, from, held);
    ASSERT_EQ(got, want) << "n " << n;
  }
}

}  // namespace
