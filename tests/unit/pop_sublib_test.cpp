// Sub-segment libraries of the window step are built when an animal first
// searches a sub-segment: the rows written are those of a build of every
// sub-segment library before the segment's animals, and a window whose
// animals all match two of the segment's haplotypes builds none. Libraries
// built on several threads are those built on one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/unit/pop_support.h"

namespace {

using pop_test::PopEngine;

constexpr int kHD = 1;
constexpr int kLD = 2;
constexpr int kSNP = 120;

// What a window run left: every animal's codes and confidences, and the
// sub-segment libraries it built.
struct WindowOutcome {
  std::vector<std::string> rows;
  long built = 0;
};

// A target of the window: its second haplotype changes founder mid-way or
// not, read phased or not, with every missing-th chip SNP missing (0 none).
struct Target {
  bool recombinant;
  bool phased;
  int missing;
};

struct SubLibCase {
  const char* what;
  int chip;  // the window's chip, whose animals are the targets
  std::vector<Target> targets;
};

std::string Founder(std::mt19937& rnd) {
  std::string h(kSNP, '1');
  for (char& a : h) a = rnd() % 2 == 0 ? '1' : '2';
  return h;
}

// Codes of two haplotypes (alleles '1'/'2'), phased or not, '5' off the chip
// and at every missing-th position of it.
std::string Codes(const std::string& pat, const std::string& mat, bool phased,
                  const std::string& chip, int missing) {
  std::string c(pat.size(), '5');
  int on = 0;
  for (size_t k = 0; k < pat.size(); ++k) {
    if (chip[k] != '1') continue;
    if (missing > 0 && ++on % missing == 0) continue;
    if (pat[k] == mat[k])
      c[k] = pat[k] == '1' ? '0' : '2';
    else if (!phased)
      c[k] = '1';
    else
      c[k] = pat[k] == '1' ? '3' : '4';
  }
  return c;
}

// Runs one window with sub-segments over a population of 20 references
// carrying pairs of six founder haplotypes, plus the case's targets, its
// libraries built on `threads` threads.
WindowOutcome RunWindow(const SubLibCase& c, bool lazy, int threads = 1) {
  std::mt19937 rnd(11);
  std::vector<std::string> founders;
  for (int f = 0; f < 6; ++f) founders.push_back(Founder(rnd));
  std::string hd(kSNP, '1');
  std::string ld(kSNP, '0');
  for (int k = 0; k < kSNP; k += 2) ld[static_cast<size_t>(k)] = '1';
  PopEngine e({hd, ld});
  std::vector<int> refs;
  for (int a = 0; a < 20; ++a) {
    const std::string& pat = founders[static_cast<size_t>(a % 6)];
    const std::string& mat = founders[static_cast<size_t>((a / 6 + a % 6 + 1) % 6)];
    refs.push_back(e.Animal(kHD, Codes(pat, mat, true, hd, 0)));
  }
  const std::string& chip = c.chip == kHD ? hd : ld;
  for (size_t t = 0; t < c.targets.size(); ++t) {
    const Target& x = c.targets[t];
    const std::string& pat = founders[t % 6];
    std::string mat = founders[(t + 1) % 6];
    if (x.recombinant) {
      const std::string& tail = founders[(t + 3) % 6];
      std::copy(tail.begin() + kSNP / 2, tail.end(), mat.begin() + kSNP / 2);
    }
    e.Animal(c.chip, Codes(pat, mat, x.phased, chip, x.missing));
  }
  e.Wire();
  e.References(refs);
  e.imp.ChipSNP.assign(3, std::vector<unsigned char>(kSNP, 1));
  for (int k = 0; k < kSNP; ++k) e.imp.ChipSNP[kLD][static_cast<size_t>(k)] = ld[k] == '1';
  e.imp.MakeChipTgtList(c.chip);
  SSegmInfo w = pop_test::Window(e, c.chip, 30, 0.5);
  SWindowRun how;
  how.Chip = c.chip;
  how.Subsegm = true;
  how.LazySubLibs = lazy;
  how.LibThreads = threads;
  e.imp.PopImpute(w, how);
  WindowOutcome out;
  for (int a = 1; a <= e.imp.NoLGI; ++a) {
    std::string row = e.Codes(a) + " ";
    for (unsigned char g : e.GP(a)) row += std::to_string(g) + ",";
    out.rows.push_back(row);
  }
  out.built = e.imp.Pop.NoSubLibBuilt;
  return out;
}

TEST(PopSubLib, BuiltOnFirstUseTheRowsAreThoseOfBuildingEveryOneFirst) {
  const SubLibCase cases[] = {
      {"HD, phased recombinants with missing calls", kHD, std::vector<Target>(4, {true, true, 9})},
      {"LD, unphased recombinants", kLD, std::vector<Target>(4, {true, false, 9})},
      {"LD, a mix", kLD, {{false, true, 0}, {true, true, 9}, {true, false, 0}, {false, false, 9}}},
  };
  for (const SubLibCase& c : cases) {
    const WindowOutcome lazy = RunWindow(c, true);
    const WindowOutcome eager = RunWindow(c, false);
    ASSERT_EQ(lazy.rows.size(), eager.rows.size());
    for (size_t a = 0; a < lazy.rows.size(); ++a)
      EXPECT_EQ(lazy.rows[a], eager.rows[a]) << c.what << ", animal " << a + 1;
    EXPECT_GT(lazy.built, 0) << c.what << ": an animal searches the sub-segments";
    EXPECT_LT(lazy.built, eager.built) << c.what;
  }
}

TEST(PopSubLib, LibrariesBuiltOnSeveralThreadsWriteTheRowsOfOne) {
  const SubLibCase cases[] = {
      {"HD, phased recombinants with missing calls", kHD, std::vector<Target>(4, {true, true, 9})},
      {"LD, a mix", kLD, {{false, true, 0}, {true, true, 9}, {true, false, 0}, {false, false, 9}}},
      {"LD, exact targets", kLD, std::vector<Target>(6, {false, true, 0})},
  };
  for (const SubLibCase& c : cases) {
    const WindowOutcome one = RunWindow(c, true, 1);
    for (int threads : {2, 5}) {
      const WindowOutcome many = RunWindow(c, true, threads);
      EXPECT_EQ(one.rows, many.rows) << c.what << ", " << threads << " threads";
      // Every span sub-library is built at once: at least those one thread built.
      EXPECT_GE(many.built, one.built) << c.what << ", " << threads << " threads";
    }
  }
}

TEST(PopSubLib, WindowWhoseAnimalsAllMatchTheSegmentLibraryBuildsNone) {
  // Each target is two of the library's haplotypes: on the HD chip the
  // references are the only targets.
  for (int chip : {kHD, kLD}) {
    const SubLibCase c{"exact targets", chip,
                       std::vector<Target>(chip == kLD ? 6 : 0, {false, true, 0})};
    const WindowOutcome lazy = RunWindow(c, true);
    const WindowOutcome eager = RunWindow(c, false);
    EXPECT_EQ(lazy.rows, eager.rows) << chip;
    EXPECT_EQ(lazy.built, 0) << chip;
    EXPECT_GT(eager.built, 0) << chip;
  }
}

}  // namespace
