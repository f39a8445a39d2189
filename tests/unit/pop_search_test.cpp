// Haplotype search and fill: the clash allowance, the one-direction mask
// rejection, the coverage rule, the own-haplotype rule, the count-then-score
// decision, the hits of a library of several blocks, the pair search, the
// fill confidences with the parent check, and calls that a fill never
// overwrites.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/func_utilities.h"
#include "tests/unit/pop_support.h"

namespace {

using pop_test::PopEngine;
using pop_test::Window;

// Alleles from text: '0' unknown, '1', '2'.
std::vector<char> Alleles(const std::string& text) {
  std::vector<char> v;
  for (char c : text) v.push_back(static_cast<char>(c - '0'));
  v.push_back(0);
  return v;
}

// An engine with one chip over n SNPs and the single segment of a whole-
// chromosome window, whose HapLib holds the given rows and counts.
struct SearchBench {
  SearchBench(int n, const std::vector<std::string>& rows, const std::vector<int>& counts,
              double similarity = 0.9995)
      : e({std::string(static_cast<size_t>(n), '1')}) {
    e.Wire();
    SSegmInfo w = Window(e, 1, n, 0.5, similarity);
    e.imp.GetSegmData(&w);
    s = w.SegmData.at(0);
    SHapData& lib = s.HapLib;
    lib.Len = n;
    pop_test::SetLibRows(lib, rows);
    lib.Count = counts;
    e.imp.GetBinaryMask(lib, s, HapLibKind::kSpan);
    set.Similarity = similarity;
    e.imp.EnsurePopWork();
    hits.Rows.assign(rows.size() + 1, -1);
    hits.Scores.assign(rows.size() + 1, -1);
  }
  // The row to use for query hap, or -1.
  int Search(const std::string& hap, bool few = false) {
    const std::vector<char> h = Alleles(hap);
    set.Few = few;
    // The library's masks by row, then by column: the same answer and
    // scores either way.
    CImpute::ReleaseLibSearch(s.HapLib);
    const SSearchResult r = e.imp.SearchHap(h.data(), s, set, hits);
    const std::vector<int> scores = hits.Scores;
    e.imp.PrepareLibSearch(s.HapLib, s);
    const SSearchResult packed = e.imp.SearchHap(h.data(), s, set, hits);
    EXPECT_EQ(packed.Out, r.Out) << hap;
    EXPECT_EQ(packed.NoHits, r.NoHits) << hap;
    EXPECT_EQ(hits.Scores, scores) << hap;
    // And without the allele-2 masks, every row that passes the screen
    // walked.
    SHapData& lib = s.HapLib;
    EXPECT_EQ(lib.MaskTwo1.size(), static_cast<size_t>(lib.NoHap));
    std::vector<std::uint64_t> two1;
    std::vector<std::uint64_t> two2;
    two1.swap(lib.MaskTwo1);
    two2.swap(lib.MaskTwo2);
    const SSearchResult walked = e.imp.SearchHap(h.data(), s, set, hits);
    two1.swap(lib.MaskTwo1);
    two2.swap(lib.MaskTwo2);
    EXPECT_EQ(walked.Out, r.Out) << hap;
    EXPECT_EQ(walked.NoHits, r.NoHits) << hap;
    EXPECT_EQ(hits.Scores, scores) << hap;
    no_hits = r.NoHits;
    return r.Out;
  }
  PopEngine e;
  SSegmData s;
  SHapSearch set;
  SHitList hits;
  int no_hits = 0;
};

// A query of n alleles 1 and a library row equal to it but with allele 2 at
// the last `clashes` positions (beyond the first 128: no mask clash).
struct ClashCase {
  int n;
  double similarity;
  int clashes;
  bool match;
};

TEST(PopSearch, ClashAllowanceTable) {
  const std::vector<ClashCase> cases = {
      {1000, 0.9995, 0, true},  {1000, 0.9995, 1, false}, {1001, 0.9995, 1, true},
      {1001, 0.9995, 2, false}, {50, 0.9, 5, true},       {50, 0.9, 6, false},
      {50, 1.0, 1, false},
  };
  for (const ClashCase& c : cases) {
    std::string row(static_cast<size_t>(c.n), '1');
    for (int k = 0; k < c.clashes; ++k) row[static_cast<size_t>(c.n - 1 - k)] = '2';
    SearchBench b(c.n, {row}, {3}, c.similarity);
    EXPECT_EQ(b.Search(std::string(static_cast<size_t>(c.n), '1')), c.match ? 0 : -1)
        << c.n << " alleles, similarity " << c.similarity << ", " << c.clashes << " clashes";
  }
}

TEST(PopSearch, MaskRejectsLibraryAllele1WhereTheAnimalHas2EvenWithinTheAllowance) {
  std::string query(50, '1');
  query[5] = '2';
  std::string lib_one(50, '1');  // allele 1 where the animal has 2
  std::string lib_two(50, '1');
  lib_two[5] = '2';
  lib_two[6] = '2';  // allele 2 where the animal has 1: only a clash
  {
    SearchBench b(50, {lib_one}, {3}, 0.9);
    EXPECT_EQ(b.Search(query), -1);
    b.set.Mode = 2;
    EXPECT_EQ(b.Search(query), 0) << "population mode 2 skips the masks";
  }
  SearchBench b(50, {lib_two}, {3}, 0.9);
  EXPECT_EQ(b.Search(query), 0);
}

TEST(PopSearch, CoverageRule) {
  // Library row unknown at u of 10 known query positions.
  struct Case {
    int unknown;
    int mode;
    bool few;
    bool match;
  };
  const std::vector<Case> cases = {
      {4, 1, false, true},  {5, 1, false, false}, {7, 2, false, true},
      {8, 2, false, false}, {9, 1, true, true},
  };
  for (const Case& c : cases) {
    std::string row(10, '1');
    for (int k = 0; k < c.unknown; ++k) row[static_cast<size_t>(k)] = '0';
    SearchBench b(10, {row}, {2});
    b.set.Mode = c.mode;
    EXPECT_EQ(b.Search(std::string(10, '1'), c.few), c.match ? 0 : -1)
        << c.unknown << " unknown, mode " << c.mode << ", few " << c.few;
  }
}

TEST(PopSearch, OwnHaplotypeRule) {
  // The animal is unknown at SNPs 0 and 1.
  const std::string query = "0011111111";
  struct Case {
    const char* row;
    int count;
    bool match;
  };
  const std::vector<Case> cases = {
      {"1011111111", 1, false},  // knows one allele the animal does not: its own
      {"0011111111", 1, false},  // identical: its own
      {"1111111111", 1, true},   // knows two the animal does not
      {"1011111111", 2, true},   // seen twice: never the animal's own
  };
  for (const Case& c : cases) {
    SearchBench b(10, {c.row}, {c.count});
    EXPECT_EQ(b.Search(query, true), c.match ? 0 : -1) << c.row << " x" << c.count;
  }
}

// The same rule over 150 SNPs, whose rows take three words: a row is the
// animal's own unless it differs anywhere after the first SNP where it knows
// an allele the animal does not, in the same word or a later one.
TEST(PopSearch, OwnHaplotypeRuleAcrossWords) {
  const int n = 150;
  std::string query(static_cast<size_t>(n), '1');
  for (int u : {10, 63, 64, 70, 75, 100, 140}) query[static_cast<size_t>(u)] = '0';
  struct Case {
    std::vector<std::pair<int, char>> changes;  // the row's alleles where it leaves the query
    bool own;
  };
  const std::vector<Case> cases = {
      {{{10, '1'}}, true},
      {{{140, '2'}}, true},
      {{{10, '1'}, {100, '1'}}, false},
      {{{70, '1'}, {75, '2'}}, false},
      {{{63, '1'}, {64, '1'}}, false},
      {{{100, '1'}, {140, '1'}}, false},
      {{{5, '2'}, {100, '1'}}, true},     // a clash before the first such SNP
      {{{100, '1'}, {120, '2'}}, false},  // a clash after it
      {{{65, '2'}, {149, '2'}}, true},    // clashes only
  };
  for (const Case& c : cases) {
    std::string row = query;
    std::string text;
    for (const auto& ch : c.changes) {
      row[static_cast<size_t>(ch.first)] = ch.second;
      text += std::to_string(ch.first) + ch.second + " ";
    }
    SearchBench b(n, {row}, {1}, 0.9);
    EXPECT_EQ(b.Search(query, true), c.own ? -1 : 0) << text;
  }
}

TEST(PopSearch, CountThenScoreDecision) {
  const std::string query = "1111111111";
  {
    // Different counts: the more frequent first hit wins with a lower score.
    SearchBench b(10, {"1111110000", "1111111111"}, {3, 2});
    EXPECT_EQ(b.Search(query), 0);
  }
  {
    // Equal counts: the best score of the leading run.
    SearchBench b(10, {"1111110000", "1111111111", "1111111110"}, {2, 2, 1});
    EXPECT_EQ(b.Search(query), 1);
    EXPECT_EQ(b.no_hits, 1);
    EXPECT_EQ(b.hits.Rows[0], 1);
  }
  {
    // Equal counts and a tie for the best score: no match at all.
    SearchBench b(10, {"1111111110", "1111111111", "1111111111"}, {2, 2, 2});
    EXPECT_EQ(b.Search(query), -1);
    EXPECT_EQ(b.no_hits, 0);
  }
  {
    SearchBench b(10, {"2222222222"}, {5});
    EXPECT_EQ(b.Search("0000000000"), -1) << "a haplotype with no known allele";
  }
}

// A library of several blocks of rows: the hits, in library order, are the
// rows a plain scan keeps (no mask clash, no clash past the allowance, the
// coverage met), up to the most hits asked for, with their scores.
TEST(PopSearch, HitsAcrossBlocksAreThoseOfAPlainScan) {
  std::mt19937 rnd(61);
  const int n = 300;
  for (int round = 0; round < 8; ++round) {
    std::string query(static_cast<size_t>(n), '1');
    for (char& a : query) a = rnd() % 20 == 0 ? '0' : static_cast<char>('1' + rnd() % 2);
    // The last rounds pass the screen's chunk of 512 rows.
    const int no_row = round < 6 ? 64 * (1 + round % 3) + static_cast<int>(rnd() % 64)
                                 : 448 + static_cast<int>(rnd() % 640);
    std::vector<std::string> rows;
    std::vector<int> counts;
    for (int h = 0; h < no_row; ++h) {
      std::string row = query;
      for (char& a : row)
        if (a == '0') a = static_cast<char>('1' + rnd() % 2);
      const int p = static_cast<int>(rnd() % 128);
      switch (rnd() % 5) {
        case 0:  // allele 1 where the query has 2: the mask rejects it
          if (query[static_cast<size_t>(p)] == '2') row[static_cast<size_t>(p)] = '1';
          break;
        case 1:  // allele 2 where the query has 1: a clash
          if (query[static_cast<size_t>(p)] == '1') row[static_cast<size_t>(p)] = '2';
          break;
        case 2:  // unknown at half the places: short of the coverage
          for (char& a : row)
            if (rnd() % 2 == 0) a = '0';
          break;
        case 3:  // a few unknowns: kept with a lower score
          for (char& a : row)
            if (rnd() % 20 == 0) a = '0';
          break;
        default:
          break;
      }
      rows.push_back(row);
      counts.push_back(2 * (no_row - h));
    }
    // The plain scan: known places of the query against each row.
    int known = 0;
    for (char a : query) known += a != '0';
    const int allowed = MyRound((1.0 - 0.9995) * known);
    std::vector<int> want;
    std::vector<int> want_score;
    for (int h = 0; h < no_row; ++h) {
      const std::string& row = rows[static_cast<size_t>(h)];
      int clashes = 0;
      int unknown = 0;
      bool mask_clash = false;
      for (int p = 0; p < n; ++p) {
        const char a = query[static_cast<size_t>(p)];
        const char r = row[static_cast<size_t>(p)];
        if (a == '0') continue;
        if (r == '0') {
          ++unknown;
        } else if (r != a) {
          ++clashes;
          mask_clash = mask_clash || (p < 128 && a == '2');
        }
      }
      if (mask_clash || clashes > allowed || known - unknown < 0.6 * known) continue;
      want.push_back(h);
      want_score.push_back(known - unknown);
    }
    for (const int max_hits : {1, 5, 1000}) {
      SearchBench b(n, rows, counts);
      b.set.MaxHits = max_hits;
      b.Search(query);
      // Counts differ from row to row, so the choice keeps every hit listed.
      const int expect = std::min(max_hits, static_cast<int>(want.size()));
      ASSERT_EQ(b.no_hits, expect) << round << " " << max_hits;
      for (int k = 0; k < expect; ++k) {
        const int h = b.hits.Rows[static_cast<size_t>(k)];
        EXPECT_EQ(h, want[static_cast<size_t>(k)]) << round << " " << max_hits << " " << k;
        EXPECT_EQ(b.hits.Scores[static_cast<size_t>(h)], want_score[static_cast<size_t>(k)]);
      }
    }
  }
}

TEST(PopSearch, PairSearchPicksTheMostFrequentPairThatExplainsTheGenotypes) {
  // Genotypes 1 1 0 2 (codes): rows a = 1212, b = 2112, c = 1112 (count 1).
  SearchBench b(4, {"1212", "2112", "1112"}, {4, 3, 1});
  const std::vector<unsigned char> codes = {1, 1, 0, 2, 5};
  std::vector<int> list = {0, 1, 2};
  b.set.Few = true;
  const SHapPairLists lists{&b.s, list.data(), 3, &b.s, list.data(), 3, 0};
  SHapPair pair = b.e.imp.SearchHapUnPh(codes.data(), lists, 7, b.set);
  EXPECT_EQ(pair.First, 0);
  EXPECT_EQ(pair.Second, 1);
  // Genotypes no pair explains: Second -1 and First the row it was given.
  const std::vector<unsigned char> none = {2, 2, 2, 0, 5};
  pair = b.e.imp.SearchHapUnPh(none.data(), lists, 7, b.set);
  EXPECT_EQ(pair.Second, -1);
  EXPECT_EQ(pair.First, 7);
}

// A fill of an animal over 10 SNPs from two library haplotypes.
struct FillBench {
  explicit FillBench(const std::string& codes, int sire_chip = -1, int dam_chip = -1)
      : e({std::string(10, '1'), std::string(10, '1')}) {
    int sire = 0;
    int dam = 0;
    if (sire_chip >= 0) sire = e.Animal(sire_chip, "0000000000", 'm');
    if (dam_chip >= 0) dam = e.Animal(dam_chip, "0000000000", 'f');
    animal = e.Animal(2, codes, 'f', sire, dam);
    e.Wire();
    SSegmInfo w = Window(e, 1, 10, 0.5);
    e.imp.GetSegmData(&w);
    s = w.SegmData.at(0);
    e.imp.CheckParent = true;
    buf.assign(12, 0);
    work.assign(codes.begin(), codes.end());
    for (auto& c : work) c = static_cast<unsigned char>(c - '0');
  }
  void Fill(const std::string& a, const std::string& b, double quality, char swap = 0) {
    const std::vector<char> hap_a = Alleles(a);
    const std::vector<char> hap_b = Alleles(b);
    SPopFill fill;
    fill.HapA = hap_a.data();
    fill.HapB = hap_b.data();
    fill.Swap = swap;
    fill.Quality = quality;
    e.imp.PopFillIn(animal, s, 0.5, fill, buf.data(), work.data());
  }
  PopEngine e;
  SSegmData s;
  int animal = 0;
  std::vector<unsigned char> buf, work;
};

TEST(PopFill, ConfidenceTable) {
  struct Case {
    const char* codes;
    double quality;
    int gp;
  };
  const std::vector<Case> cases = {
      {"5555555555", 1.0, 254},  // no conflict, quality 1
      {"5555555555", 0.5, 127},
      {"2555555555", 1.0, 124},  // 1 conflict in 10: E = 0.7
      {"2222555555", 1.0, 1},    // 4 in 10: E = 0.05
  };
  for (const Case& c : cases) {
    FillBench f(c.codes);
    f.Fill("1111111111", "1111111111", c.quality);
    EXPECT_EQ(f.e.GP(f.animal)[9], c.gp) << c.codes << " quality " << c.quality;
    EXPECT_EQ(f.e.Codes(f.animal).substr(4), "000000") << c.codes;
    if (c.codes[0] != '5') {
      EXPECT_EQ(f.e.Codes(f.animal)[0], c.codes[0]) << "an observed call is never overwritten";
    }
  }
}

TEST(PopFill, NoOverwriteOfFamilyOrObservedCallsButAnUnphasedOneTakesThePhase) {
  FillBench f("1105555555");
  f.e.GP(f.animal)[2] = 254;  // as if filled by the family steps
  f.Fill("1211111111", "2111111111", 1.0);
  // SNP 0: observed 1 takes the phase 3 (paternal allele 1); SNP 1: 4.
  EXPECT_EQ(f.e.Codes(f.animal), "3400000000");
  EXPECT_EQ(f.e.GP(f.animal)[0], 255);
  EXPECT_EQ(f.e.GP(f.animal)[2], 254);
  EXPECT_EQ(f.e.GP(f.animal)[3], 254 - 0) << "the fill's own confidence";
  FillBench g("5555555555");
  g.Fill("2111111111", "1111111111", 1.0, 1);
  EXPECT_EQ(g.e.Codes(g.animal)[0], '3') << "swapped: hap_a is maternal";
}

TEST(PopFill, NothingIsWrittenWithoutAPositionKnownOnBothHaplotypes) {
  FillBench f("5555555555");
  f.Fill("1111111111", "0000000000", 1.0);
  EXPECT_EQ(f.e.Codes(f.animal), "5555555555");
  EXPECT_EQ(f.e.GP(f.animal)[5], 0);
}

// The window step packs a reference animal's blocks again only when a fill
// or a phase write marked its row written: every write must mark it, and a
// step that writes nothing must not.
TEST(PopFill, WritesMarkTheRowWritten) {
  struct Case {
    const char* codes;
    const char* hap;  // fill: both haplotypes; phase write: the match
    bool phase;
    bool written;
  };
  const std::vector<Case> cases = {
      {"5555555555", "1111111111", false, true},
      {"5555555555", "0000000000", false, false},  // nothing known on both haplotypes
      {"1100000000", "1200000000", true, true},
      {"0000000000", "1111111111", true, false},  // no unphased heterozygote
  };
  for (const Case& c : cases) {
    FillBench f(c.codes);
    f.e.imp.Pop.RowWritten = false;
    if (c.phase) {
      const std::vector<char> row = Alleles(c.hap);
      SAnimalInSegm a;
      a.Animal = f.animal;
      a.Work = f.work.data();
      SPhaseWrite w;
      w.Hap = row.data();
      w.Row = row.data();
      f.e.imp.WriteReconstructed(f.s, 0.5, a, w);
    } else {
      f.Fill(c.hap, c.hap, 1.0);
    }
    const bool changed = f.e.Codes(f.animal) != c.codes;
    EXPECT_EQ(changed, c.written) << c.codes << " " << c.hap;
    EXPECT_EQ(f.e.imp.Pop.RowWritten, c.written) << c.codes << " " << c.hap;
  }
}

TEST(PopFill, ParentCheckDegradesWithTheParentsConfidence) {
  // Both parents on the HD chip (chip 1), homozygous 0: a fill of 2 conflicts
  // with both. With both parents' confidences below 150 from SNP 4 on, the
  // checks end there.
  FillBench f("5555555555", 1, 1);
  for (int k = 4; k < 10; ++k) {
    f.e.GP(1)[static_cast<size_t>(k)] = 100;
    f.e.GP(2)[static_cast<size_t>(k)] = 100;
  }
  f.Fill("2222222222", "2222222222", 1.0);
  // SNPs 0..3 conflict (4 of 10 compared): E = max(0.05, 1 - 1.2).
  EXPECT_EQ(f.e.Codes(f.animal), "5555222222");
  EXPECT_EQ(f.e.GP(f.animal)[9], 1);
  // Only the sire's confidence low: the dam is still checked from there on.
  FillBench g("5555555555", 1, 1);
  for (int k = 4; k < 10; ++k) g.e.GP(1)[static_cast<size_t>(k)] = 100;
  g.Fill("2222222222", "2222222222", 1.0);
  EXPECT_EQ(g.e.Codes(g.animal), "5555555555") << "every SNP conflicts with the dam";
}

}  // namespace
