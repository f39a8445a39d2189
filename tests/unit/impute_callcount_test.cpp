// The lane-wise call counter against a plain cell-by-cell count, on random
// rows of every byte value, confidences of every value, thresholds at the
// ends of their range and more rows and words than a lane takes before it
// is folded.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "impute/result/call_count.h"

namespace {

// Sorts a code into one of four slots: 0 into slot 0, 1, 3 and 4 into slot 1, 2 into slot 2, and
// any other byte, 5 to 255, into slot 3.
int PlainClass(unsigned char b) {
  if (b == 0) return 0;
  if (b == 1 || b == 3 || b == 4) return 1;
  if (b == 2) return 2;
  return 3;
}

struct PlainCount {
  std::vector<SRowCallCount> rows;
  std::vector<SSNPCallCount> snps;
};

// Counts cell by cell what CCallCounter should give. Every row's cells go into its own slots, but
// only rows with add set go into the per-SNP slots, under the half index the row was given.
// HalfKnown counts codes of 6 and up.
PlainCount CountPlainly(const std::vector<std::vector<unsigned char>>& codes,
                        const std::vector<std::vector<unsigned char>>& gps,
                        const std::vector<int>& half, const std::vector<bool>& add, int n,
                        int gp_min) {
  PlainCount out;
  out.snps.assign(static_cast<size_t>(n), SSNPCallCount{});
  for (size_t a = 0; a < codes.size(); ++a) {
    SRowCallCount r;
    for (int k = 0; k < n; ++k) {
      const int c = PlainClass(codes[a][static_cast<size_t>(k)]);
      ++r.Slot[c];
      r.HalfKnown += codes[a][static_cast<size_t>(k)] >= 6;
      if (add[a]) ++out.snps[static_cast<size_t>(k)].Slot[half[a]][c];
      const int g = gps[a][static_cast<size_t>(k)];
      // A confidence counts only below 255 and at least gp_min. With gp_min 128, a value of 128
      // counts and 127 does not. With gp_min 256, none counts.
      if (g >= 255 || g < gp_min) continue;
      ++r.NoGP;
      r.GPSum += g;
      if (add[a]) {
        ++out.snps[static_cast<size_t>(k)].NoGP;
        out.snps[static_cast<size_t>(k)].GPSum += g;
      }
    }
    out.rows.push_back(r);
  }
  return out;
}

// Bytes mostly of the genotype codes and the two confidence ends, with any
// other value now and then.
unsigned char RandomByte(std::mt19937& gen, bool confidence) {
  // One draw in ten is any byte. Otherwise confidences are 255 for picks 1 to 4, 0 for picks 5 to
  // 7, and 0 to 254 for picks 8 and 9, while codes fall in 0 to 9.
  const int pick = static_cast<int>(gen() % 10);
  if (pick == 0) return static_cast<unsigned char>(gen() % 256);
  if (confidence) return pick < 5 ? 255 : (pick < 8 ? 0 : static_cast<unsigned char>(gen() % 255));
  return static_cast<unsigned char>(gen() % 10);
}

TEST(ImputeCallCount, EqualsAPlainCount) {
  std::mt19937 gen(11);
  struct Case {
    int n;
    int rows;
  };
  // The cases run from zero SNPs, through counts on either side of 8 and 16, to the larger row and
  // SNP counts that go past what one lane takes before it is folded.
  for (const Case& c : {Case{0, 3}, Case{1, 5}, Case{7, 20}, Case{8, 20}, Case{9, 600},
                        Case{17, 300}, Case{1030, 40}, Case{2053, 270}}) {
    // The gp_min values 0, 255 and 256 are the ends of the threshold range: 0 admits any
    // confidence below 255, and 256 admits none.
    for (int gp_min : {0, 1, 128, 254, 255, 256}) {
      std::vector<std::vector<unsigned char>> codes(static_cast<size_t>(c.rows));
      std::vector<std::vector<unsigned char>> gps(static_cast<size_t>(c.rows));
      std::vector<int> half;
      std::vector<bool> add;
      for (int a = 0; a < c.rows; ++a) {
        for (int k = 0; k < c.n; ++k) {
          codes[static_cast<size_t>(a)].push_back(RandomByte(gen, false));
          gps[static_cast<size_t>(a)].push_back(RandomByte(gen, true));
        }
        half.push_back(gen() % 4 == 0 ? 1 : 0);
        add.push_back(gen() % 5 != 0);
      }
      const PlainCount plain = CountPlainly(codes, gps, half, add, c.n, gp_min);
      CCallCounter counter(c.n, gp_min);
      const std::string at = "n " + std::to_string(c.n) + " gp_min " + std::to_string(gp_min);
      for (int a = 0; a < c.rows; ++a) {
        const size_t i = static_cast<size_t>(a);
        // Each row's counts are checked as soon as the row is added, and the per-SNP totals only
        // after the last row.
        const SRowCallCount r = counter.AddRow(codes[i].data(), gps[i].data(), add[i], half[i]);
        for (int s = 0; s < 4; ++s) EXPECT_EQ(r.Slot[s], plain.rows[i].Slot[s]) << at;
        EXPECT_EQ(r.HalfKnown, plain.rows[i].HalfKnown) << at;
        EXPECT_EQ(r.NoGP, plain.rows[i].NoGP) << at;
        EXPECT_EQ(r.GPSum, plain.rows[i].GPSum) << at;
      }
      const std::vector<SSNPCallCount> snps = counter.SNPCounts();
      ASSERT_EQ(snps.size(), plain.snps.size());
      for (size_t k = 0; k < snps.size(); ++k) {
        for (int h = 0; h < 2; ++h)
          for (int s = 0; s < 4; ++s)
            EXPECT_EQ(snps[k].Slot[h][s], plain.snps[k].Slot[h][s]) << at << " snp " << k;
        EXPECT_EQ(snps[k].NoGP, plain.snps[k].NoGP) << at << " snp " << k;
        EXPECT_EQ(snps[k].GPSum, plain.snps[k].GPSum) << at << " snp " << k;
      }
    }
  }
}

TEST(ImputeCallCount, RowsWithoutConfidencesCountNone) {
  // Expected slots: the two 0s give slot 0 its 2; 1, 3 and 4 give slot 1 its 3; 2 gives slot 2 its
  // 1; and 5, 6, 9 and 200 give slot 3 its 4. HalfKnown is 3, from 6, 9 and 200.
  const std::vector<unsigned char> row = {0, 1, 2, 3, 4, 5, 6, 9, 200, 0};
  CCallCounter counter(10, 0);
  const SRowCallCount r = counter.AddRow(row.data(), nullptr, true, 0);
  EXPECT_EQ(r.Slot[0], 2);
  EXPECT_EQ(r.Slot[1], 3);
  EXPECT_EQ(r.Slot[2], 1);
  EXPECT_EQ(r.Slot[3], 4);
  EXPECT_EQ(r.HalfKnown, 3);
  EXPECT_EQ(r.NoGP, 0);
  EXPECT_EQ(counter.SNPCounts()[0].NoGP, 0);
}

}  // namespace
