// Codes split into two haplotypes sixteen at a time against the plain
// table lookup: every code 0-9, codes above 9, rows shorter than one block,
// several blocks and a tail, and the counts of known alleles and of phased
// and unphased heterozygotes, also when one haplotype is read only on the
// chip or both only at a list of chip positions; the copy that drops calls
// of low confidence against the plain loop, thresholds below, inside and
// above the byte range, in place and not; both in one pass against the two.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "data/func_haplib_section.h"
#include "impute/func_impute.h"
#include "impute/pop/code_split.h"

namespace {

// Thresholds below, inside and above the byte range of the confidences.
constexpr int kThresholds[] = {-3, 0, 1, 100, 200, 254, 255, 256, 400};

// n codes 0-9, one in twenty above 9.
std::vector<unsigned char> RandomCodes(std::mt19937& rnd, int n) {
  std::vector<unsigned char> codes(static_cast<size_t>(n));
  for (unsigned char& c : codes)
    c = static_cast<unsigned char>(rnd() % 20 == 0 ? 10 + rnd() % 246 : rnd() % 10);
  return codes;
}

// n confidences, one in four 255.
std::vector<unsigned char> RandomConfidences(std::mt19937& rnd, int n) {
  std::vector<unsigned char> gp(static_cast<size_t>(n));
  for (unsigned char& g : gp) g = static_cast<unsigned char>(rnd() % 4 == 0 ? 255 : rnd() % 256);
  return gp;
}

// Every count of two splits, and of two trusts, the same.
void ExpectSameSplit(const SCodeSplit& got, const SCodeSplit& want, int round) {
  EXPECT_EQ(got.KnownFirst, want.KnownFirst) << round;
  EXPECT_EQ(got.KnownSecond, want.KnownSecond) << round;
  EXPECT_EQ(got.Phased, want.Phased) << round;
  EXPECT_EQ(got.Unphased, want.Unphased) << round;
}

void ExpectSameTrust(const SCodeTrust& got, const SCodeTrust& want, int round) {
  EXPECT_EQ(got.UnknownFirst, want.UnknownFirst) << round;
  EXPECT_EQ(got.UnknownSecond, want.UnknownSecond) << round;
  EXPECT_EQ(got.Phased, want.Phased) << round;
  EXPECT_EQ(got.Unphased, want.Unphased) << round;
}

TEST(CodeSplit, EqualsThePlainTableOnRandomRows) {
  std::mt19937 rnd(31);
  for (int round = 0; round < 500; ++round) {
    const int n = static_cast<int>(rnd() % 300);
    const std::vector<unsigned char> codes = RandomCodes(rnd, n);
    std::string first(static_cast<size_t>(n) + 1, 9);
    std::string second(static_cast<size_t>(n) + 1, 9);
    const SCodeSplit got = SplitCodeRow(codes.data(), n, &first[0], &second[0]);
    SCodeSplit want;
    for (int p = 0; p < n; ++p) {
      const unsigned char c = codes[static_cast<size_t>(p)];
      const char a = c < 10 ? kFirstAllele[c] : 0;
      const char b = c < 10 ? kSecondAllele[c] : 0;
      EXPECT_EQ(first[static_cast<size_t>(p)], a) << "round " << round << ", place " << p;
      EXPECT_EQ(second[static_cast<size_t>(p)], b) << "round " << round << ", place " << p;
      want.KnownFirst += a != 0;
      want.KnownSecond += b != 0;
      want.Phased += c == 3 || c == 4;
      want.Unphased += c == 1;
    }
    EXPECT_EQ(first.back(), 9) << "wrote past the row";
    ExpectSameSplit(got, want, round);
  }
}

// The split that reads one haplotype everywhere and the other only on the
// chip, against the plain loop, for either haplotype read everywhere.
TEST(CodeSplit, OnChipEqualsThePlainLoopOnRandomRows) {
  std::mt19937 rnd(41);
  const HapSide sides[] = {HapSide::kFirst, HapSide::kSecond};
  for (int round = 0; round < 600; ++round) {
    const HapSide whole = sides[round % 2];
    const int n = static_cast<int>(rnd() % 300);
    const std::vector<unsigned char> codes = RandomCodes(rnd, n);
    std::vector<unsigned char> on_chip(static_cast<size_t>(n));
    // Chip flags are 0 or any other byte; some rows are all one or the other.
    const unsigned kind = rnd() % 4;
    for (unsigned char& f : on_chip)
      f = static_cast<unsigned char>(kind == 0 ? 0 : kind == 1 ? 1 : rnd() % 3 == 0 ? 0 : rnd());
    std::string first(static_cast<size_t>(n) + 1, 9);
    std::string second(static_cast<size_t>(n) + 1, 9);
    const SCodeSplit got =
        SplitCodeRowOnChip(codes.data(), on_chip.data(), whole, n, &first[0], &second[0]);
    SCodeSplit want;
    for (int p = 0; p < n; ++p) {
      const unsigned char c = codes[static_cast<size_t>(p)];
      const bool chip = on_chip[static_cast<size_t>(p)] != 0;
      const bool read1 = chip || whole == HapSide::kFirst;
      const bool read2 = chip || whole == HapSide::kSecond;
      const char a = c < 10 && read1 ? kFirstAllele[c] : 0;
      const char b = c < 10 && read2 ? kSecondAllele[c] : 0;
      EXPECT_EQ(first[static_cast<size_t>(p)], a) << "round " << round << ", place " << p;
      EXPECT_EQ(second[static_cast<size_t>(p)], b) << "round " << round << ", place " << p;
      want.KnownFirst += a != 0;
      want.KnownSecond += b != 0;
      want.Phased += chip && (c == 3 || c == 4);
      want.Unphased += chip && c == 1;
    }
    EXPECT_EQ(first.back(), 9) << "wrote past the row";
    EXPECT_EQ(second.back(), 9) << "wrote past the row";
    ExpectSameSplit(got, want, round);
  }
}

// The split of the chip positions alone (the rest of both haplotypes 0)
// against the plain table: no chip position, all of them, the first and the
// last alone, and random subsets; every byte of the span is written.
TEST(CodeSplit, ChipPositionsEqualThePlainTable) {
  std::mt19937 rnd(43);
  for (int round = 0; round < 600; ++round) {
    const int n = 1 + static_cast<int>(rnd() % 300);
    const std::vector<unsigned char> codes = RandomCodes(rnd, n);
    std::vector<int> chip;
    for (int p = 0; p < n; ++p) {
      const unsigned kind = static_cast<unsigned>(round % 5);
      const bool take = kind == 0   ? false
                        : kind == 1 ? true
                        : kind == 2 ? p == 0
                        : kind == 3 ? p == n - 1
                                    : rnd() % 3 == 0;
      if (take) chip.push_back(p);
    }
    std::string first(static_cast<size_t>(n) + 1, 9);
    std::string second(static_cast<size_t>(n) + 1, 9);
    const SCodeSplit got = CImpute::Get2Hap(static_cast<int>(chip.size()), chip.data(),
                                            codes.data(), &first[0], &second[0], n);
    std::string want_first(static_cast<size_t>(n), 0);
    std::string want_second(static_cast<size_t>(n), 0);
    SCodeSplit want;
    for (const int p : chip) {
      const unsigned char c = codes[static_cast<size_t>(p)];
      want_first[static_cast<size_t>(p)] = c < 10 ? kFirstAllele[c] : 0;
      want_second[static_cast<size_t>(p)] = c < 10 ? kSecondAllele[c] : 0;
      want.KnownFirst += want_first[static_cast<size_t>(p)] != 0;
      want.KnownSecond += want_second[static_cast<size_t>(p)] != 0;
      want.Phased += c == 3 || c == 4;
      want.Unphased += c == 1;
    }
    if (chip.empty()) want = SplitCodeRow(codes.data(), n, &want_first[0], &want_second[0]);
    EXPECT_EQ(first.substr(0, static_cast<size_t>(n)), want_first) << round;
    EXPECT_EQ(second.substr(0, static_cast<size_t>(n)), want_second) << round;
    EXPECT_EQ(first.back(), 9) << "wrote past the row";
    ExpectSameSplit(got, want, round);
  }
}

// More blocks than a byte-lane counter holds before it is summed.
TEST(CodeSplit, LongRowOfOneCode) {
  const int n = 16 * 300 + 5;
  const std::vector<unsigned char> codes(static_cast<size_t>(n), 3);
  std::vector<char> first(static_cast<size_t>(n)), second(static_cast<size_t>(n));
  const SCodeSplit got = SplitCodeRow(codes.data(), n, first.data(), second.data());
  EXPECT_EQ(got.KnownFirst, n);
  EXPECT_EQ(got.KnownSecond, n);
  EXPECT_EQ(got.Phased, n);
  EXPECT_EQ(got.Unphased, 0);
  EXPECT_EQ(first[static_cast<size_t>(n) - 1], 1);
  EXPECT_EQ(second[0], 2);
}

TEST(CodeTrust, EqualsThePlainLoopOnRandomRows) {
  std::mt19937 rnd(37);
  for (int round = 0; round < 900; ++round) {
    const int n = static_cast<int>(rnd() % 300);
    const int threshold = kThresholds[round % 9];
    const std::vector<unsigned char> codes = RandomCodes(rnd, n);
    const std::vector<unsigned char> gp = RandomConfidences(rnd, n);
    std::vector<unsigned char> want(static_cast<size_t>(n));
    SCodeTrust w;
    for (size_t p = 0; p < want.size(); ++p) {
      const unsigned char c = codes[p] < 5 && gp[p] < threshold ? 5 : codes[p];
      want[p] = c;
      w.UnknownFirst += c == 5 || c == 8 || c == 9;
      w.UnknownSecond += c == 5 || c == 6 || c == 7;
      w.Phased += c == 3 || c == 4;
      w.Unphased += c == 1;
    }
    std::vector<unsigned char> work(static_cast<size_t>(n) + 1, 77);
    const bool in_place = round % 2 == 1;
    if (in_place) work.assign(codes.begin(), codes.end());
    const SCodeTrust got =
        TrustCodes(in_place ? work.data() : codes.data(), gp.data(), n, threshold, work.data());
    EXPECT_EQ(std::vector<unsigned char>(work.begin(), work.begin() + n), want) << round;
    if (!in_place) {
      EXPECT_EQ(work.back(), 77) << "wrote past the row";
    }
    ExpectSameTrust(got, w, round);
  }
}

// Rows around the width of a step of sixteen, whose last codes are done
// again over ones already trusted: trusted in place, every code and the
// confidences at t - 1, t, 254 and 255, alone and with the split, against
// the plain loop; nothing written past the row.
TEST(CodeTrust, RowsAroundTheStepWidthTrustInPlaceAsThePlainLoop) {
  const int lengths[] = {1, 2, 15, 16, 17, 18, 31, 32, 33, 47};
  for (int n : lengths) {
    for (int t : {20, 128, 254, 255}) {
      SCOPED_TRACE(testing::Message() << "n " << n << ", threshold " << t);
      const int edges[] = {t - 1, t, 254, 255};
      std::vector<unsigned char> codes(static_cast<size_t>(n) + 1, 77);
      std::vector<unsigned char> gp(static_cast<size_t>(n));
      std::vector<unsigned char> want(static_cast<size_t>(n));
      SCodeTrust w;
      for (int p = 0; p < n; ++p) {
        const unsigned char c = static_cast<unsigned char>((5 * p + n) % 12);
        const unsigned char g = static_cast<unsigned char>(edges[(3 * p + n) % 4]);
        codes[static_cast<size_t>(p)] = c;
        gp[static_cast<size_t>(p)] = g;
        const unsigned char k = c < 5 && g < t ? 5 : c;
        want[static_cast<size_t>(p)] = k;
        w.UnknownFirst += k == 5 || k == 8 || k == 9;
        w.UnknownSecond += k == 5 || k == 6 || k == 7;
        w.Phased += k == 3 || k == 4;
        w.Unphased += k == 1;
      }
      std::vector<unsigned char> work = codes;
      ExpectSameTrust(TrustCodes(work.data(), gp.data(), n, t, work.data()), w, n);
      EXPECT_EQ(std::vector<unsigned char>(work.begin(), work.begin() + n), want);
      EXPECT_EQ(work.back(), 77) << "wrote past the row";
      std::vector<unsigned char> both = codes;
      std::string first(static_cast<size_t>(n) + 1, 9), second(first);
      const STrustSplit got =
          TrustSplitCodes(both.data(), gp.data(), n, t, both.data(), &first[0], &second[0]);
      EXPECT_EQ(both, work);
      ExpectSameTrust(got.Trust, w, n);
      std::string want1(static_cast<size_t>(n) + 1, 9), want2(want1);
      ExpectSameSplit(got.Split, SplitCodeRow(want.data(), n, &want1[0], &want2[0]), n);
      EXPECT_EQ(first, want1);
      EXPECT_EQ(second, want2);
    }
  }
}

// The one-pass trust and split against the two passes it stands for, on
// rows with every code, codes above 9 and every kind of threshold.
TEST(CodeTrust, OnePassEqualsTrustThenSplit) {
  std::mt19937 rnd(47);
  for (int round = 0; round < 900; ++round) {
    const int n = static_cast<int>(rnd() % 300);
    const int threshold = kThresholds[round % 9];
    const std::vector<unsigned char> codes = RandomCodes(rnd, n);
    const std::vector<unsigned char> gp = RandomConfidences(rnd, n);
    std::vector<unsigned char> want_work(static_cast<size_t>(n) + 1, 77);
    std::string want1(static_cast<size_t>(n) + 1, 9), want2(want1);
    const SCodeTrust trust = TrustCodes(codes.data(), gp.data(), n, threshold, want_work.data());
    const SCodeSplit split = SplitCodeRow(want_work.data(), n, &want1[0], &want2[0]);
    std::vector<unsigned char> work(static_cast<size_t>(n) + 1, 77);
    const bool in_place = round % 2 == 1;
    if (in_place) std::copy(codes.begin(), codes.end(), work.begin());
    std::string got1(static_cast<size_t>(n) + 1, 9), got2(got1);
    const STrustSplit got = TrustSplitCodes(in_place ? work.data() : codes.data(), gp.data(), n,
                                            threshold, work.data(), &got1[0], &got2[0]);
    EXPECT_EQ(work, want_work) << round;
    EXPECT_EQ(got1, want1) << round;
    EXPECT_EQ(got2, want2) << round;
    ExpectSameTrust(got.Trust, trust, round);
    ExpectSameSplit(got.Split, split, round);
  }
}

}  // namespace
