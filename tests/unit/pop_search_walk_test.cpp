// The search's word walk against the plain walk over the query's known
// alleles: random rows with few and many unknowns and clashes, lengths
// around the word and block sizes, allowances from none to more than the
// row; a rejected row only needs to be seen as rejected. The count of the
// query's known alleles on the same rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "impute/pop/search_walk.h"

namespace {

// The walk as the search wrote it first: only the query's known places, one
// at a time, left at the first clash past the allowance.
SWalkCount PlainWalk(const std::vector<char>& query, const std::vector<char>& row, int allowed) {
  SWalkCount c;
  for (size_t p = 0; p < query.size(); ++p) {
    if (query[p] == 0 || row[p] == query[p]) continue;
    if (row[p] == 0) {
      ++c.Unknown;
    } else if (++c.Clashes > allowed) {
      break;
    }
  }
  return c;
}

TEST(SearchWalk, EqualsThePlainWalkOnRandomRows) {
  std::mt19937 rnd(43);
  const int allowances[] = {0, 1, 3, 10, 1000};
  // Per mille of unknown alleles in query and row, and of the row's alleles
  // turned from the query's.
  const int unknown_share[] = {0, 50, 500, 950};
  const int clash_share[] = {0, 5, 50, 500};
  for (int round = 0; round < 2000; ++round) {
    const int n = static_cast<int>(rnd() % 140);
    const int allowed = allowances[rnd() % 5];
    const int unknown = unknown_share[rnd() % 4];
    const int clash = clash_share[rnd() % 4];
    // One byte past the row that the walk may not read into its counts.
    std::vector<char> query(static_cast<size_t>(n) + 1, 2), row(static_cast<size_t>(n) + 1, 1);
    for (int p = 0; p < n; ++p) {
      char a = static_cast<char>(1 + rnd() % 2);
      char b = static_cast<int>(rnd() % 1000) < clash ? static_cast<char>(3 - a) : a;
      if (static_cast<int>(rnd() % 1000) < unknown) a = 0;
      if (static_cast<int>(rnd() % 1000) < unknown) b = 0;
      query[static_cast<size_t>(p)] = a;
      row[static_cast<size_t>(p)] = b;
    }
    const SWalkCount got = WalkRow(query.data(), row.data(), n, allowed);
    const int known = CountKnownAlleles(query.data(), n);
    query.pop_back();
    row.pop_back();
    EXPECT_EQ(known, n - std::count(query.begin(), query.end(), 0)) << "round " << round;
    const SWalkCount want = PlainWalk(query, row, allowed);
    if (want.Clashes > allowed) {
      EXPECT_GT(got.Clashes, allowed) << "round " << round;
      continue;
    }
    EXPECT_EQ(got.Clashes, want.Clashes) << "round " << round;
    EXPECT_EQ(got.Unknown, want.Unknown) << "round " << round;
  }
}

TEST(SearchWalk, CountsEachKindOfPlace) {
  struct Case {
    std::vector<char> query, row;
    int clashes, unknown;
  };
  const Case cases[] = {
      {{}, {}, 0, 0},
      {{0, 0, 1, 2}, {1, 2, 0, 0}, 0, 2},
      {{1, 2, 1, 2}, {2, 1, 1, 2}, 2, 0},
      // Eighteen places: two whole words and a tail.
      {{1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 1, 0},
       {1, 2, 0, 1, 1, 1, 1, 1, 2, 2, 2, 0, 2, 2, 1, 2, 0, 2},
       2,
       3},
  };
  for (const Case& c : cases) {
    const SWalkCount got =
        WalkRow(c.query.data(), c.row.data(), static_cast<int>(c.query.size()), 100);
    EXPECT_EQ(got.Clashes, c.clashes);
    EXPECT_EQ(got.Unknown, c.unknown);
  }
}

}  // namespace
