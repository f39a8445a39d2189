// Grouping of identical rows against a plain map from row text to its
// first row: rows that repeat, rows that differ only past a word boundary
// or in the last byte, stride above the length, and the empty cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "impute/pop/row_groups.h"

namespace {

void ExpectLikePlain(const std::vector<char>& rows, int stride, int len, int n) {
  std::vector<int> rep;
  std::vector<int> group_of;
  GroupIdenticalRows(rows.data(), stride, len, n, rep, group_of);
  std::map<std::string, int> first;
  std::vector<int> want_rep;
  ASSERT_EQ(group_of.size(), static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const std::string text(rows.data() + static_cast<size_t>(k) * stride, static_cast<size_t>(len));
    const auto [it, added] = first.emplace(text, static_cast<int>(want_rep.size()));
    if (added) want_rep.push_back(k);
    EXPECT_EQ(group_of[static_cast<size_t>(k)], it->second) << "row " << k;
  }
  EXPECT_EQ(rep, want_rep);
}

// Rows of words: the groups of the plain map from a row's words to its
// first row.
void ExpectWordsLikePlain(const std::vector<std::uint64_t>& rows, size_t stride, int words, int n) {
  std::vector<int> rep;
  std::vector<int> group_of;
  GroupIdenticalRows(rows.data(), stride, words, n, rep, group_of);
  std::map<std::vector<std::uint64_t>, int> first;
  std::vector<int> want_rep;
  ASSERT_EQ(group_of.size(), static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const auto* r = rows.data() + static_cast<size_t>(k) * stride;
    const std::vector<std::uint64_t> key(r, r + words);
    const auto [it, added] = first.emplace(key, static_cast<int>(want_rep.size()));
    if (added) want_rep.push_back(k);
    EXPECT_EQ(group_of[static_cast<size_t>(k)], it->second) << "row " << k;
  }
  EXPECT_EQ(rep, want_rep);
}

TEST(RowGroups, EqualsThePlainMapOnRandomRows) {
  std::mt19937 rnd(11);
  for (int round = 0; round < 200; ++round) {
    const int len = static_cast<int>(rnd() % 40);
    const int stride = len + 1 + static_cast<int>(rnd() % 3);
    const int n = static_cast<int>(rnd() % 300);
    // A few founders, each row one of them with a byte or two changed.
    std::vector<std::string> founders(1 + rnd() % 5, std::string(static_cast<size_t>(len), 0));
    for (auto& f : founders)
      for (char& a : f) a = static_cast<char>(rnd() % 3);
    std::vector<char> rows(static_cast<size_t>(n) * stride, 9);
    for (int k = 0; k < n; ++k) {
      std::string r = founders[rnd() % founders.size()];
      if (len > 0 && rnd() % 3 == 0) r[rnd() % r.size()] = static_cast<char>(rnd() % 3);
      std::copy(r.begin(), r.end(), rows.begin() + static_cast<long>(k) * stride);
    }
    ExpectLikePlain(rows, stride, len, n);
  }
}

TEST(RowGroups, RowsDifferingOnlyAtTheEdgesOfAWord) {
  const int len = 17;  // two words and one byte
  std::vector<std::string> texts(4, std::string(len, 1));
  texts[1][7] = 2;   // last byte of the first word
  texts[2][8] = 2;   // first byte of the second word
  texts[3][16] = 2;  // the byte past the last word
  std::vector<char> rows;
  for (int rep = 0; rep < 2; ++rep)
    for (const std::string& t : texts) rows.insert(rows.end(), t.begin(), t.end());
  ExpectLikePlain(rows, len, len, 8);
  std::vector<int> rep;
  std::vector<int> group_of;
  GroupIdenticalRows(rows.data(), len, len, 8, rep, group_of);
  EXPECT_EQ(rep, (std::vector<int>{0, 1, 2, 3}));
}

TEST(RowGroups, NoRowsAndEmptyRows) {
  std::vector<int> rep{5};
  std::vector<int> group_of{5};
  GroupIdenticalRows(nullptr, 1, 4, 0, rep, group_of);
  EXPECT_TRUE(rep.empty());
  EXPECT_TRUE(group_of.empty());
  const std::vector<char> rows(3, 0);
  GroupIdenticalRows(rows.data(), 1, 0, 3, rep, group_of);
  EXPECT_EQ(rep, std::vector<int>{0});
  EXPECT_EQ(group_of, (std::vector<int>{0, 0, 0}));
}

// Rows of words: the same grouping as the plain map over their bytes. Rows
// of up to 23 words.
TEST(RowGroups, WordRowsEqualThePlainMap) {
  std::mt19937_64 rnd(13);
  for (int round = 0; round < 100; ++round) {
    const int words = static_cast<int>(rnd() % 24);
    const size_t stride = static_cast<size_t>(words) + rnd() % 3;
    const int n = static_cast<int>(rnd() % 300);
    std::vector<std::vector<std::uint64_t>> founders(1 + rnd() % 5,
                                                     std::vector<std::uint64_t>(words));
    for (auto& f : founders)
      for (auto& w : f) w = rnd() & rnd();
    std::vector<std::uint64_t> rows(static_cast<size_t>(n) * stride, 9);
    for (int k = 0; k < n; ++k) {
      std::vector<std::uint64_t> r = founders[rnd() % founders.size()];
      if (words > 0 && rnd() % 3 == 0) r[rnd() % r.size()] ^= std::uint64_t{1} << (rnd() % 64);
      std::copy(r.begin(), r.end(), rows.begin() + static_cast<long>(k * stride));
    }
    ExpectWordsLikePlain(rows, stride, words, n);
  }
}

// Rows of two words (a segment of up to 64 positions, the rows of most
// groupings) whose table places hold the rows: rows that differ in one word
// only, in its lowest or highest bit, all equal, all distinct, one row, and
// rows in a stride above two words. The table of each grouping must start
// empty whatever the one before it held.
TEST(RowGroups, TwoWordRowsEqualThePlainMap) {
  const std::uint64_t kHigh = std::uint64_t{1} << 63;
  struct SCase {
    const char* Name;
    std::vector<std::vector<std::uint64_t>> Rows;
    size_t Stride;
  };
  std::vector<SCase> cases = {
      {"first word only", {{1, 5}, {2, 5}, {1, 5}, {kHigh, 5}, {2, 5}}, 2},
      {"second word only", {{7, 0}, {7, 1}, {7, kHigh}, {7, 1}, {7, 0}}, 2},
      {"all equal", std::vector<std::vector<std::uint64_t>>(40, {3, 9}), 2},
      {"words swapped", {{1, 2}, {2, 1}, {1, 2}, {2, 1}}, 3},
      {"one row", {{4, 4}}, 2},
      {"zeros", {{0, 0}, {0, 0}, {0, 1}}, 5},
  };
  std::vector<std::vector<std::uint64_t>> distinct;
  for (std::uint64_t k = 0; k < 2000; ++k) distinct.push_back({k * 0x9E3779B97F4A7C15ULL, k});
  cases.push_back({"all distinct", distinct, 2});
  // Many distinct rows that share one word, each twice: their places meet
  // in the table, so only the other word tells them apart.
  std::vector<std::vector<std::uint64_t>> same_first;
  std::vector<std::vector<std::uint64_t>> same_second;
  for (std::uint64_t k = 0; k < 2000; ++k) {
    same_first.push_back({5, k % 1000});
    same_second.push_back({(k % 1000) << 40, 5});
  }
  cases.push_back({"one first word", same_first, 2});
  cases.push_back({"one second word", same_second, 3});
  std::mt19937_64 rnd(17);
  std::vector<std::vector<std::uint64_t>> few;
  for (int k = 0; k < 3000; ++k) few.push_back({rnd() % 3, rnd() % 2});
  cases.push_back({"few distinct of many", few, 4});
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int n = static_cast<int>(c.Rows.size());
    std::vector<std::uint64_t> rows(static_cast<size_t>(n) * c.Stride, 0xABCD);
    for (int k = 0; k < n; ++k)
      std::copy(c.Rows[static_cast<size_t>(k)].begin(), c.Rows[static_cast<size_t>(k)].end(),
                rows.begin() + static_cast<long>(static_cast<size_t>(k) * c.Stride));
    ExpectWordsLikePlain(rows, c.Stride, 2, n);
  }
}

// Rows counted as they come against the grouping of all rows at once: the
// same groups in the same order, their counts, the tag of each group's
// first row and its row. One tally serves every round, of lengths from none
// to ten words, with rows of one word added either way, and rounds with
// thousands of distinct rows so that its table grows. Every other round
// adds rows that stand for several, whose counts add up; every third is
// told the most groups it can have.
TEST(RowTally, EqualsTheGroupingOfAllRows) {
  std::mt19937_64 rnd(29);
  const int lengths[] = {0, 1, 7, 63, 64, 65, 130, 40, 150, 64, 256, 600};
  constexpr int kLengths = sizeof lengths / sizeof lengths[0];
  CRowTally tally;
  for (int round = 0; round < 6 * kLengths; ++round) {
    const int len = lengths[round % kLengths];
    const bool many = round % 7 == 5;
    const int n = static_cast<int>(rnd() % (many ? 6000 : 400));
    CAlleleBits rows(n, len);
    const int words = rows.Words();
    // A few founders with a bit changed now and then, or many distinct rows.
    std::vector<std::vector<std::uint64_t>> founders(many ? 3000 : 1 + rnd() % 6);
    for (auto& f : founders) {
      f.assign(static_cast<size_t>(2 * words), 0);
      for (int w = 0; w < words; ++w) {
        const int used = std::min(64, len - 64 * w);
        const std::uint64_t keep = used == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << used) - 1;
        const std::uint64_t one = rnd() & keep;
        f[static_cast<size_t>(w)] = one;
        f[static_cast<size_t>(words + w)] = ~one & rnd() & keep;
      }
    }
    std::vector<int> tags;
    for (int k = 0; k < n; ++k) {
      std::vector<std::uint64_t> r = founders[rnd() % founders.size()];
      if (words > 0 && rnd() % 4 == 0) r[rnd() % static_cast<size_t>(words)] &= ~(rnd() & rnd());
      std::copy(r.begin(), r.end(), rows.One(k));
      // A tag that follows from the row, as the unknown count does.
      tags.push_back(len - rows.Known(k));
    }
    std::vector<int> rep;
    std::vector<int> group_of;
    GroupIdenticalRows(rows.Data(), static_cast<size_t>(rows.RowWords()), rows.RowWords(), n, rep,
                       group_of);
    SCOPED_TRACE(testing::Message() << "round " << round << ", len " << len << ", n " << n);
    const bool weighted = round % 2 == 1;
    auto weight = [&](int k) { return weighted ? 1 + k % 5 : 1; };
    // Told the most groups there can be, or not.
    if (round % 3 == 2)
      tally.Reset(len, n);
    else
      tally.Reset(len);
    for (int k = 0; k < n; ++k) {
      const bool by_word = words == 1 && k % 2 == 0;
      const int g = by_word    ? tally.AddWord(rows.One(k)[0], rows.Two(k)[0], tags[k], weight(k))
                    : weighted ? tally.Add(rows.One(k), tags[k], weight(k))
                               : tally.Add(rows.One(k), tags[k]);
      ASSERT_EQ(g, group_of[static_cast<size_t>(k)]) << "row " << k;
    }
    ASSERT_EQ(tally.Groups(), static_cast<int>(rep.size()));
    std::vector<int> want_count(rep.size(), 0);
    for (int k = 0; k < n; ++k)
      want_count[static_cast<size_t>(group_of[static_cast<size_t>(k)])] += weight(k);
    EXPECT_EQ(tally.Counts(), want_count);
    CAlleleBits& kept = tally.Rows();
    ASSERT_EQ(kept.Length(), len);
    for (size_t g = 0; g < rep.size(); ++g) {
      EXPECT_EQ(tally.Tags()[g], tags[static_cast<size_t>(rep[g])]) << "group " << g;
      for (int w = 0; w < rows.RowWords(); ++w)
        ASSERT_EQ(kept.One(static_cast<int>(g))[w], rows.One(rep[g])[w]) << "group " << g;
    }
  }
}

}  // namespace
