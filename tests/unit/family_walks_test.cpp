// The family steps' row kernels against their plain versions, which take
// one SNP at a time: the marks, the progeny counts and the copy of a
// parent's alleles into a side row are made sixteen SNPs at a time, and the
// source walks of the ancestor and half-sib matches take the list of
// informative SNPs and write each stretch of the source row once; all must
// leave the same rows (and crossovers and counts).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "impute/family/family.h"

namespace {

struct SRows {
  std::vector<unsigned char> Mark;
  std::vector<char> Source;
  std::vector<int> Inf;
  std::vector<double> Pos;
};

// Marks as MarkAlleles leaves them (informative SNPs with origin 1 or 2,
// other marks with none), the list of informative SNPs, and map positions
// that often repeat, so that midpoints fall on SNPs.
SRows RandomRows(std::mt19937& rng, int n) {
  SRows r;
  const int inf_pct = std::uniform_int_distribution<int>(0, 100)(rng);
  const int switch_pct = std::uniform_int_distribution<int>(0, 50)(rng);
  char origin = 1;
  double pos = 0.0;
  for (int k = 0; k < n; ++k) {
    const int pick = std::uniform_int_distribution<int>(0, 99)(rng);
    const int step = std::uniform_int_distribution<int>(0, 3)(rng);
    pos += step == 0 ? 0.0 : 0.5 * step;
    r.Pos.push_back(pos);
    if (pick < inf_pct) {
      if (std::uniform_int_distribution<int>(0, 99)(rng) < switch_pct)
        origin = static_cast<char>(3 - origin);
      r.Mark.push_back(family::kInformative);
      r.Source.push_back(origin);
      r.Inf.push_back(k);
      continue;
    }
    const unsigned char other[3] = {0, family::kConsistent, family::kInconsistent};
    r.Mark.push_back(other[pick % 3]);
    r.Source.push_back(0);
  }
  return r;
}

void WalkSourcePlain(const double* pos, int n, const unsigned char* mark, char* source,
                     std::vector<SFamilyWork::SCrossOver>& co) {
  co.clear();
  int prev = -1;
  char cur = 0;
  for (int k = 0; k < n; ++k) {
    if (mark[k] != family::kInformative) continue;
    const char o = source[k];
    if (prev < 0) {
      cur = o;
      for (int j = 0; j <= k; ++j) source[j] = cur;
    } else if (o == cur) {
      for (int j = prev + 1; j <= k; ++j) source[j] = cur;
    } else {
      const double mid = (pos[prev] + pos[k]) / 2;
      co.push_back({prev, k, pos[k] - pos[prev], mid});
      for (int j = prev + 1; j <= k; ++j) source[j] = pos[j] >= mid - 1e-12 ? o : cur;
      cur = o;
    }
    prev = k;
  }
  if (prev >= 0)
    for (int j = prev + 1; j < n; ++j) source[j] = cur;
}

void MatchWalkPlain(int n, unsigned char* mark, char* source) {
  int prev = -1;
  char cur = 0;
  for (int k = 0; k < n; ++k) {
    if (mark[k] != family::kInformative) continue;
    const char o = source[k];
    if (prev >= 0 && o != cur) {
      mark[k] = family::kInconsistent;
      for (int j = prev + 1; j < k; ++j) source[j] = 0;
    } else {
      for (int j = prev + 1; j <= k; ++j) source[j] = o;
    }
    cur = o;
    prev = k;
  }
  if (prev >= 0)
    for (int j = prev + 1; j < n; ++j) source[j] = cur;
}

bool SameCrossOvers(const std::vector<SFamilyWork::SCrossOver>& a,
                    const std::vector<SFamilyWork::SCrossOver>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].Start != b[i].Start || a[i].End != b[i].End || a[i].Length != b[i].Length ||
        a[i].Mid != b[i].Mid)
      return false;
  return true;
}

TEST(FamilyWalks, AncestorWalkEqualsThePlainVersionOnRandomRows) {
  std::mt19937 rng(5);
  std::vector<SFamilyWork::SCrossOver> fast_co, plain_co;
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = std::uniform_int_distribution<int>(1, 90)(rng);
    SRows r = RandomRows(rng, n);
    std::vector<char> fast = r.Source, plain = r.Source;
    family::WalkSource(r.Inf.data(), static_cast<int>(r.Inf.size()), r.Pos.data(), n, fast.data(),
                       fast_co);
    WalkSourcePlain(r.Pos.data(), n, r.Mark.data(), plain.data(), plain_co);
    ASSERT_EQ(fast, plain) << "trial " << trial;
    ASSERT_TRUE(SameCrossOvers(fast_co, plain_co)) << "trial " << trial;
  }
}

TEST(FamilyWalks, HalfSibWalkEqualsThePlainVersionOnRandomRows) {
  std::mt19937 rng(6);
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = std::uniform_int_distribution<int>(1, 90)(rng);
    SRows r = RandomRows(rng, n);
    if (r.Inf.empty()) continue;  // no match is walked without an informative SNP
    std::vector<char> fast = r.Source, plain = r.Source;
    std::vector<unsigned char> fast_mark = r.Mark, plain_mark = r.Mark;
    family::MatchWalk(r.Inf.data(), static_cast<int>(r.Inf.size()), n, fast.data(),
                      fast_mark.data());
    MatchWalkPlain(n, plain_mark.data(), plain.data());
    ASSERT_EQ(fast, plain) << "trial " << trial;
    ASSERT_EQ(fast_mark, plain_mark) << "trial " << trial;
  }
}

// The marks as first written, SNP by SNP from the alleles.
int MarkRowsPlain(const unsigned char* arow, const unsigned char* srow, int n, int side, bool hemi,
                  unsigned char* mark, char* source, std::vector<int>& inf) {
  inf.clear();
  for (int k = 0; k < n; ++k) {
    const int allele = family::AlleleOf(arow[k] & 15, side + 1);
    const int g = srow[k] & 15;
    mark[k] = 0;
    source[k] = 0;
    if (allele == 0) continue;
    if (g == 3 || g == 4) {
      mark[k] = family::kInformative;
      source[k] = static_cast<char>(allele == (g == 3 ? 1 : 2) ? 1 : 2);
    } else if (g == 0 || g == 2) {
      if (allele != (g == 0 ? 1 : 2)) {
        mark[k] = family::kInconsistent;
      } else if (hemi) {
        mark[k] = family::kInformative;
        source[k] = 1;
      } else {
        mark[k] = family::kConsistent;
      }
    }
    if (mark[k] == family::kInformative) inf.push_back(k);
  }
  return static_cast<int>(inf.size());
}

TEST(FamilyWalks, MarksEqualThePlainVersionOnRandomRows) {
  std::mt19937 rng(8);
  for (int trial = 0; trial < 2000; ++trial) {
    const int n = std::uniform_int_distribution<int>(1, 100)(rng);
    // Mostly the codes 0..9 of the rows, now and then any byte.
    auto code = [&] {
      const int c = std::uniform_int_distribution<int>(0, 10)(rng);
      return static_cast<unsigned char>(c < 10 ? c
                                               : std::uniform_int_distribution<int>(0, 255)(rng));
    };
    std::vector<unsigned char> arow(static_cast<size_t>(n)), srow(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      arow[static_cast<size_t>(k)] = code();
      srow[static_cast<size_t>(k)] = code();
    }
    const int side = trial % 2;
    const bool hemi = trial % 3 == 0;
    std::vector<unsigned char> mark(static_cast<size_t>(n)), plain_mark(mark);
    std::vector<char> source(static_cast<size_t>(n)), plain_source(source);
    std::vector<int> inf(static_cast<size_t>(n)), plain_inf;
    const int ct = family::MarkRows(arow.data(), srow.data(), n, side, hemi, mark.data(),
                                    source.data(), inf.data());
    const int plain_ct = MarkRowsPlain(arow.data(), srow.data(), n, side, hemi, plain_mark.data(),
                                       plain_source.data(), plain_inf);
    ASSERT_EQ(ct, plain_ct) << "trial " << trial;
    inf.resize(static_cast<size_t>(ct));
    ASSERT_EQ(inf, plain_inf) << "trial " << trial;
    ASSERT_EQ(mark, plain_mark) << "trial " << trial;
    ASSERT_EQ(source, plain_source) << "trial " << trial;
  }
}

// The progeny counts of a parent's check, sixteen SNPs at a time, against
// the same SNP by SNP, added to counts already there.
TEST(FamilyWalks, ProgenyCountsEqualThePlainVersion) {
  std::mt19937 rng(9);
  for (int trial = 0; trial < 2000; ++trial) {
    const int n = std::uniform_int_distribution<int>(1, 100)(rng);
    const int own = 1 + trial % 2;
    std::vector<unsigned char> row(static_cast<size_t>(n));
    std::vector<char> code(static_cast<size_t>(n));
    std::vector<int> typed(static_cast<size_t>(n)), conflicting(typed);
    for (int k = 0; k < n; ++k) {
      row[static_cast<size_t>(k)] =
          static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 9)(rng));
      code[static_cast<size_t>(k)] =
          static_cast<char>(std::uniform_int_distribution<int>(0, 5)(rng));
      typed[static_cast<size_t>(k)] = std::uniform_int_distribution<int>(0, 100000)(rng);
      conflicting[static_cast<size_t>(k)] = std::uniform_int_distribution<int>(0, 100000)(rng);
    }
    std::vector<int> plain_typed = typed, plain_conflicting = conflicting;
    family::CountPrgRow(row.data(), code.data(), n, own, typed.data(), conflicting.data());
    for (int k = 0; k < n; ++k) {
      plain_typed[static_cast<size_t>(k)] += row[static_cast<size_t>(k)] < 5;
      plain_conflicting[static_cast<size_t>(k)] +=
          code[static_cast<size_t>(k)] == own || code[static_cast<size_t>(k)] == 3;
    }
    ASSERT_EQ(typed, plain_typed) << "trial " << trial;
    ASSERT_EQ(conflicting, plain_conflicting) << "trial " << trial;
  }
}

// A parent's alleles copied into the empty places of a side row, sixteen
// SNPs at a time, against AlleleOf place by place: side rows empty, full or
// mixed (a whole block empty takes its own path), codes 0..9 and any byte,
// sources 0..2, rows shorter than a block, whole blocks and tails.
TEST(FamilyWalks, CopyFromParentEqualsThePlainVersion) {
  constexpr int kQuality = 10000000;
  constexpr int kFilledPct[] = {0, 100, 10, 50, 90};
  std::mt19937 rng(10);
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = std::uniform_int_distribution<int>(0, 80)(rng);
    const int filled_pct = kFilledPct[trial % 5];
    std::vector<unsigned char> code(static_cast<size_t>(n));
    std::vector<char> source(static_cast<size_t>(n)), side(source);
    std::vector<int> quality(static_cast<size_t>(n));
    for (size_t k = 0; k < code.size(); ++k) {
      const int c = std::uniform_int_distribution<int>(0, 11)(rng);
      code[k] =
          static_cast<unsigned char>(c < 10 ? c : std::uniform_int_distribution<int>(0, 255)(rng));
      source[k] = static_cast<char>(std::uniform_int_distribution<int>(0, 2)(rng));
      const bool filled = std::uniform_int_distribution<int>(0, 99)(rng) < filled_pct;
      side[k] = static_cast<char>(filled ? std::uniform_int_distribution<int>(1, 2)(rng) : 0);
      quality[k] = std::uniform_int_distribution<int>(0, 1000)(rng);
    }
    std::vector<char> plain_side = side;
    std::vector<int> plain_quality = quality;
    for (size_t k = 0; k < code.size(); ++k) {
      if (plain_side[k] != 0) continue;
      plain_side[k] = family::AlleleOf(code[k], source[k]);
      plain_quality[k] = kQuality;
    }
    family::CopyFromParent(code.data(), source.data(), n, side.data(), quality.data(), kQuality);
    ASSERT_EQ(side, plain_side) << "trial " << trial;
    ASSERT_EQ(quality, plain_quality) << "trial " << trial;
  }
}

}  // namespace
