// Settled positions of the window step's targets: the bit rows against a
// plain test of each position (ranges on and off word boundaries, marks of
// part of a row after it changed), and a window run that skips the settled
// animals' turns against one that runs every turn.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "impute/pop/settled_rows.h"
#include "support/func_geno_codes.h"
#include "tests/unit/pop_support.h"

namespace {

using pop_test::PopEngine;
using pop_test::Window;

bool PlainAll(const std::vector<unsigned char>& codes, const std::vector<unsigned char>& gp,
              int first, int n) {
  for (int p = first; p < first + n; ++p) {
    const unsigned char c = codes[static_cast<size_t>(p)];
    const bool call =
        c == geno::kHom1 || c == geno::kHom2 || c == geno::kPhased12 || c == geno::kPhased21;
    if (!call || gp[static_cast<size_t>(p)] < conf::kFamilyFilled) return false;
  }
  return true;
}

TEST(SettledRows, AllEqualsThePlainTest) {
  std::mt19937 rnd(41);
  // Mostly settled, so that long settled ranges occur.
  const unsigned char codes_drawn[] = {0, 2, 3, 4, 0, 2, 3, 4, 0, 2, 3, 4, 1, 5, 6, 9};
  const unsigned char gp_drawn[] = {255, 254, 255, 254, 255, 254, 253, 0};
  for (int len : {1, 15, 16, 63, 64, 65, 200, 1000}) {
    const int no_rows = 3;
    std::vector<std::vector<unsigned char>> codes(no_rows), gp(no_rows);
    CSettledRows settled;
    settled.Reset(no_rows, len);
    EXPECT_FALSE(settled.All(0, 0, len)) << "nothing is settled before a mark";
    auto draw = [&](int r, int p) {
      codes[static_cast<size_t>(r)][static_cast<size_t>(p)] = codes_drawn[rnd() % 16];
      gp[static_cast<size_t>(r)][static_cast<size_t>(p)] = gp_drawn[rnd() % 8];
    };
    for (int r = 0; r < no_rows; ++r) {
      codes[static_cast<size_t>(r)].resize(static_cast<size_t>(len));
      gp[static_cast<size_t>(r)].resize(static_cast<size_t>(len));
      for (int p = 0; p < len; ++p) draw(r, p);
      settled.Mark(r, codes[static_cast<size_t>(r)].data(), gp[static_cast<size_t>(r)].data(), 0,
                   len);
    }
    for (int round = 0; round < 300; ++round) {
      const int r = static_cast<int>(rnd() % no_rows);
      // Now and then part of a row changes and is marked again.
      if (round % 10 == 0) {
        const int first = static_cast<int>(rnd() % static_cast<unsigned>(len));
        const int n = 1 + static_cast<int>(rnd() % static_cast<unsigned>(len - first));
        for (int p = first; p < first + n; ++p) draw(r, p);
        settled.Mark(r, codes[static_cast<size_t>(r)].data(), gp[static_cast<size_t>(r)].data(),
                     first, n);
      }
      // Short ranges, where settled ones are common, and any range.
      const int first = static_cast<int>(rnd() % static_cast<unsigned>(len));
      const int most = len - first;
      const int n = round % 2 == 0
                        ? static_cast<int>(rnd() % static_cast<unsigned>(std::min(most, 8) + 1))
                        : static_cast<int>(rnd() % static_cast<unsigned>(most + 1));
      EXPECT_EQ(settled.All(r, first, n),
                PlainAll(codes[static_cast<size_t>(r)], gp[static_cast<size_t>(r)], first, n))
          << "len " << len << " row " << r << " from " << first << " n " << n;
    }
    EXPECT_TRUE(settled.All(0, len, 0)) << "an empty range";
    EXPECT_FALSE(settled.All(0, len - 1, 2)) << "a range past the row";
  }
}

// Adds count animals of chip over n SNPs, settled in most segments: open in a few
// stretches of missing calls or unphased heterozygotes, and every fourth
// with some calls just below family confidence.
std::vector<int> MostlySettledAnimals(PopEngine& e, std::mt19937& rnd, int chip, int count, int n) {
  std::vector<int> animals;
  for (int a = 0; a < count; ++a) {
    std::string codes(static_cast<size_t>(n), '0');
    for (int k = 0; k < n; ++k) codes[static_cast<size_t>(k)] = "0023200234"[(k / 6 + a % 5) % 10];
    // Each animal open in a few stretches only.
    for (int m = 0; m < 3; ++m) {
      const int at = static_cast<int>(rnd() % static_cast<unsigned>(n - 4));
      for (int k = at; k < at + 4; ++k)
        codes[static_cast<size_t>(k)] = "5511"[static_cast<size_t>(a + m) % 4];
    }
    animals.push_back(e.Animal(chip, codes));
    // Some calls just below family confidence.
    if (a % 4 == 1)
      for (int m = 0; m < 6; ++m)
        e.GP(animals.back())[rnd() % static_cast<unsigned>(n)] = conf::kFamilyFilled - 1;
  }
  return animals;
}

// A window of the HD chip over animals settled in most segments, with
// missing calls, unphased heterozygotes and calls just below family
// confidence in some: the animals' rows and confidences come out the same
// whether the settled animals' turns are skipped or run.
TEST(SettledRows, SkippingSettledTurnsChangesNoRow) {
  const int n = 300;
  auto run = [&](bool skip, std::vector<std::string>& start) {
    std::mt19937 rnd(7);
    PopEngine e({std::string(n, '1')});
    const std::vector<int> animals = MostlySettledAnimals(e, rnd, 1, 40, n);
    e.Wire();
    e.References(animals);
    start.clear();
    for (int a : animals) start.push_back(e.Codes(a));
    SSegmInfo w = Window(e, 1, 20, 0.6);
    SWindowRun how;
    how.Chip = 1;
    how.Subsegm = true;
    how.SkipSettled = skip;
    e.imp.PopImpute(w, how);
    return pop_test::RowsAndConfidences(e, animals);
  };
  std::vector<std::string> start;
  const std::vector<std::string> skipped = run(true, start);
  const std::vector<std::string> every = run(false, start);
  ASSERT_GT(pop_test::ChangedRows(every, start), 0) << "the window step writes into the animals";
  for (size_t a = 0; a < every.size(); ++a) EXPECT_EQ(skipped[a], every[a]) << "animal " << a;
}

// Windows of the HD chip and then of a second chip, each keeping the
// settled rows for the next: a window of the same chip reads the rows the
// one before kept up to date, one of the other chip marks its own targets'
// rows. The animals' rows and confidences come out as when every turn runs.
TEST(SettledRows, RowsKeptFromWindowToWindowChangeNoRow) {
  const int n = 300;
  std::string second(static_cast<size_t>(n), '0');
  for (int k = 0; k < n; k += 2) second[static_cast<size_t>(k)] = '1';
  const struct {
    int chip;
    int size;
  } windows[] = {{1, 20}, {1, 12}, {2, 10}, {2, 6}};
  auto run = [&](bool skip, std::vector<std::string>& start) {
    std::mt19937 rnd(11);
    PopEngine e({std::string(n, '1'), second});
    const std::vector<int> hd = MostlySettledAnimals(e, rnd, 1, 40, n);
    std::vector<int> animals = hd;
    for (int a : MostlySettledAnimals(e, rnd, 2, 12, n)) animals.push_back(a);
    e.Wire();
    e.References(hd);
    e.imp.ChipSNP.assign(3, std::vector<unsigned char>(static_cast<size_t>(n), 1));
    for (int k = 0; k < n; ++k) e.imp.ChipSNP[2][static_cast<size_t>(k)] = second[k] == '1';
    e.imp.MakeChipTgtList(2);
    start.clear();
    for (int a : animals) start.push_back(e.Codes(a));
    for (const auto& win : windows) {
      SSegmInfo w = Window(e, win.chip, win.size, 0.6);
      SWindowRun how;
      how.Chip = win.chip;
      how.Subsegm = true;
      how.SkipSettled = skip;
      how.KeepSettled = true;
      e.imp.PopImpute(w, how);
    }
    e.imp.DropSettled();
    return pop_test::RowsAndConfidences(e, animals);
  };
  std::vector<std::string> start;
  const std::vector<std::string> kept = run(true, start);
  const std::vector<std::string> every = run(false, start);
  const std::vector<std::string> second_start(start.begin() + 40, start.end());
  const std::vector<std::string> second_every(every.begin() + 40, every.end());
  ASSERT_GT(pop_test::ChangedRows(second_every, second_start), 0)
      << "the second chip's windows write into its animals";
  for (size_t a = 0; a < every.size(); ++a) EXPECT_EQ(kept[a], every[a]) << "animal " << a;
}

}  // namespace
