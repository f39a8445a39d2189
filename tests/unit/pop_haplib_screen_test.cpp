// The block screen of the library merge pass against the plain test of one
// group at a time: lead-word clashes in both directions, dropped groups,
// complete groups left out on request, blocks that start anywhere and end
// past the last group or at the end of their aligned block, queries that
// follow one another.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "impute/pop/library_screen.h"

namespace {

bool PlainPass(const SLeadWords& q, const SLeadWords& k, bool present, bool incomplete,
               bool complete_too) {
  const std::uint64_t clash =
      (q.One0 & k.Two0) | (q.One1 & k.Two1) | (q.Two0 & k.One0) | (q.Two1 & k.One1);
  return clash == 0 && present && (complete_too || incomplete);
}

TEST(MergeScreen, ScreenEqualsThePlainTestOnRandomGroups) {
  std::mt19937_64 rnd(7);
  // Sparse words, so that some groups pass and some clash.
  auto sparse = [&] { return rnd() & rnd() & rnd() & rnd(); };
  for (int round = 0; round < 300; ++round) {
    const size_t n = rnd() % 300;
    std::vector<SLeadWords> lead(n);
    std::vector<char> incomplete(n);
    std::vector<char> present(n, 1);
    for (size_t g = 0; g < n; ++g) {
      lead[g] = SLeadWords{sparse(), sparse(), sparse(), sparse()};
      incomplete[g] = static_cast<char>(rnd() % 2);
    }
    CMergeScreen screen(lead, incomplete);
    ASSERT_EQ(screen.Size(), n);
    for (size_t g = 0; g < n; ++g)
      if (rnd() % 3 == 0) {
        present[g] = 0;
        screen.Drop(g);
      }
    SLeadWords q{sparse(), sparse(), sparse(), sparse()};
    if (round % 4 == 0) q.Two0 = q.Two1 = 0;  // one direction only
    for (size_t from = 0; from <= n; from += 1 + rnd() % 70) {
      const bool complete_too = rnd() % 2 == 0;
      // The groups up to the end of the aligned block of from.
      std::uint64_t want = 0;
      for (size_t i = 0; i < 64 - from % 64 && from + i < n; ++i)
        if (PlainPass(q, lead[from + i], present[from + i] != 0, incomplete[from + i] != 0,
                      complete_too))
          want |= std::uint64_t{1} << i;
      EXPECT_EQ(screen.ToBlockEnd(from, q, complete_too), want)
          << "round " << round << ", groups " << n << ", from " << from;
    }
  }
}

// The screen keeps the sets of a query for the queries after it that only
// add alleles (a group's lead as its row is filled); a query with fewer
// alleles, or other ones, must not inherit them.
TEST(MergeScreen, QueriesThatAddAllelesEqualThePlainTest) {
  std::mt19937_64 rnd(11);
  auto sparse = [&] { return rnd() & rnd() & rnd() & rnd(); };
  for (int round = 0; round < 150; ++round) {
    const size_t n = 1 + rnd() % 400;
    std::vector<SLeadWords> lead(n);
    std::vector<char> incomplete(n);
    for (size_t g = 0; g < n; ++g) {
      lead[g] = SLeadWords{sparse(), sparse(), sparse(), sparse()};
      incomplete[g] = static_cast<char>(rnd() % 4 != 0);
    }
    CMergeScreen screen(lead, incomplete);
    const SLeadWords first{sparse(), sparse(), sparse(), sparse()};
    SLeadWords more = first;
    more.One0 |= sparse();
    more.Two1 |= sparse();
    SLeadWords most = more;
    most.One1 |= rnd() & rnd();
    most.Two0 |= rnd() & rnd();
    const SLeadWords queries[] = {first,
                                  more,
                                  most,
                                  first,
                                  more,
                                  SLeadWords{},
                                  SLeadWords{sparse(), sparse(), sparse(), sparse()}};
    for (const SLeadWords& q : queries)
      for (size_t from = rnd() % 64; from < n; from = (from / 64 + 1) * 64) {
        const bool complete_too = rnd() % 2 == 0;
        std::uint64_t want = 0;
        for (size_t i = 0; i < 64 - from % 64 && from + i < n; ++i)
          if (PlainPass(q, lead[from + i], true, incomplete[from + i] != 0, complete_too))
            want |= std::uint64_t{1} << i;
        ASSERT_EQ(screen.ToBlockEnd(from, q, complete_too), want)
            << "round " << round << ", groups " << n << ", from " << from;
      }
  }
}

// The sets of a query are picked only for a block with more open groups
// than are tested one by one. A query screened only on such few groups
// leaves the sets of the query before it, which a later query that adds
// alleles to it must not take: groups clashing with that earlier query
// but not with the later one pass.
TEST(MergeScreen, QueriesScreenedOnFewGroupsLeaveTheSetsAlone) {
  const std::uint64_t a = std::uint64_t{1} << 5;
  const std::uint64_t b = std::uint64_t{1} << 9;
  // 64 groups: every third has allele 2 at position 5, every fifth at 9;
  // two of them are incomplete.
  std::vector<SLeadWords> lead(64);
  std::vector<char> incomplete(64, 0);
  for (size_t g = 0; g < lead.size(); ++g)
    lead[g].Two0 = (g % 3 == 0 ? a : 0) | (g % 5 == 0 ? b : 0);
  incomplete[10] = incomplete[11] = 1;
  CMergeScreen screen(lead, incomplete);
  struct SQuery {
    SLeadWords Q;
    bool CompleteToo;
  };
  const SQuery queries[] = {
      {SLeadWords{a, 0, 0, 0}, true},  // many open: its sets are picked
      {SLeadWords{}, false},           // two open: no sets picked
      {SLeadWords{b, 0, 0, 0}, true},  // adds to the last, not to the first
      {SLeadWords{a | b, 0, 0, 0}, true},
  };
  for (const SQuery& s : queries) {
    std::uint64_t want = 0;
    for (size_t i = 0; i < lead.size(); ++i)
      if (PlainPass(s.Q, lead[i], true, incomplete[i] != 0, s.CompleteToo))
        want |= std::uint64_t{1} << i;
    EXPECT_EQ(screen.ToBlockEnd(0, s.Q, s.CompleteToo), want) << "query " << s.Q.One0;
  }
}

TEST(MergeScreen, NoGroupsAndBlocksPastTheEnd) {
  const CMergeScreen none({}, {});
  EXPECT_EQ(none.Size(), 0u);
  EXPECT_EQ(none.ToBlockEnd(0, SLeadWords{}, true), 0u);
  // 65 groups that never clash: the second block holds one group.
  const CMergeScreen screen(std::vector<SLeadWords>(65), std::vector<char>(65, 1));
  EXPECT_EQ(screen.ToBlockEnd(0, SLeadWords{}, true), ~std::uint64_t{0});
  EXPECT_EQ(screen.ToBlockEnd(60, SLeadWords{}, false), 0xFu);
  EXPECT_EQ(screen.ToBlockEnd(60, SLeadWords{}, true), 0xFu);
  EXPECT_EQ(screen.ToBlockEnd(63, SLeadWords{}, true), 1u);
  EXPECT_EQ(screen.ToBlockEnd(64, SLeadWords{}, true), 1u);
  EXPECT_EQ(screen.ToBlockEnd(65, SLeadWords{}, true), 0u);
}

// A query with both alleles at one position clashes with groups holding
// either there; the same query screened again after a drop sees the drop.
TEST(MergeScreen, QueryWithBothAllelesAtAPosition) {
  const std::uint64_t bit = std::uint64_t{1} << 5;
  const std::vector<SLeadWords> lead = {SLeadWords{bit, 0, 0, 0}, SLeadWords{0, 0, bit, 0},
                                        SLeadWords{}, SLeadWords{0, bit, 0, 0}};
  CMergeScreen screen(lead, std::vector<char>(4, 1));
  const SLeadWords q{bit, 0, bit, 0};
  EXPECT_EQ(screen.ToBlockEnd(0, q, true), 0xCu);
  screen.Drop(2);
  EXPECT_EQ(screen.ToBlockEnd(0, q, true), 0x8u);
}

}  // namespace
