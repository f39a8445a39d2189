// Codes split straight into packed haplotype rows against the plain split
// over bytes: confidences below the threshold, codes past the last one, the
// first unphased heterozygote of a row without phased ones, and lengths
// around the sixteen-code steps and the word ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "data/func_haplib_section.h"
#include "impute/pop/code_bits.h"
#include "impute/pop/confidence_planes.h"

namespace {

struct PlainSplit {
  std::string First, Second;
};

PlainSplit Plain(const std::vector<unsigned char>& codes, const std::vector<unsigned char>* gp,
                 int gp_min) {
  const size_t n = codes.size();
  PlainSplit s{std::string(n, 0), std::string(n, 0)};
  bool phased = false;
  int het = -1;
  for (size_t k = 0; k < n; ++k) {
    const unsigned char c = (gp != nullptr && (*gp)[k] < gp_min) ? 5 : codes[k];
    if (c < 10) {
      s.First[k] = kFirstAllele[c];
      s.Second[k] = kSecondAllele[c];
    }
    phased = phased || c == 3 || c == 4;
    if (c == 1 && het < 0) het = static_cast<int>(k);
  }
  if (!phased && het >= 0) {
    s.First[static_cast<size_t>(het)] = 1;
    s.Second[static_cast<size_t>(het)] = 2;
  }
  return s;
}

int Zeros(const std::string& s) {
  int z = 0;
  for (char a : s) z += a == 0;
  return z;
}

TEST(CodeBits, SplitEqualsThePlainSplit) {
  std::mt19937 rnd(31);
  const int lengths[] = {0, 1, 5, 15, 16, 17, 31, 48, 63, 64, 65, 80, 127, 129, 200, 1000};
  const int gp_mins[] = {0, 1, 20, 128, 255, 256};
  for (int round = 0; round < 400; ++round) {
    const int n = lengths[round % 16];
    const int gp_min = gp_mins[round % 6];
    const bool with_gp = round % 3 != 0;
    // Rows without phased heterozygotes now and then, so the first-het rule
    // comes into play, and codes 10 and above now and then, some of them a
    // valid code plus a multiple of 16 (read as none, not as that code).
    const bool unphased_only = round % 4 == 1;
    const bool wide_codes = round % 7 == 3;
    std::vector<unsigned char> codes(static_cast<size_t>(n));
    std::vector<unsigned char> gp(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      unsigned char c = static_cast<unsigned char>(rnd() % (round % 5 == 0 ? 12 : 10));
      if (unphased_only && (c == 3 || c == 4)) c = 1;
      if (wide_codes && rnd() % 3 == 0) c = static_cast<unsigned char>(c + 16 * (1 + rnd() % 15));
      codes[static_cast<size_t>(k)] = c;
      gp[static_cast<size_t>(k)] = static_cast<unsigned char>(rnd() % 256);
    }
    SCOPED_TRACE(testing::Message() << "n " << n << ", gp_min " << gp_min << ", gp " << with_gp);
    CAlleleBits rows(1, n + 9);  // a buffer used before at another length
    rows.Reset(0, n);
    rows.EnsureRows(4);
    const SUnknownPair u =
        SplitCodeBits(codes.data(), with_gp ? gp.data() : nullptr, gp_min, rows, 1);
    const PlainSplit want = Plain(codes, with_gp ? &gp : nullptr, gp_min);
    std::string first(static_cast<size_t>(n), 9);
    std::string second(static_cast<size_t>(n), 9);
    rows.Unpack(1, first.data());
    rows.Unpack(2, second.data());
    EXPECT_EQ(first, want.First);
    EXPECT_EQ(second, want.Second);
    EXPECT_EQ(u.First, Zeros(want.First));
    EXPECT_EQ(u.Second, Zeros(want.Second));
  }
}

// The split of a one-word segment in registers against the split into rows,
// at every length up to a word, with and without confidences, and rows
// whose only heterozygotes are unphased (the first one is given both ways).
TEST(CodeBits, OneWordSplitEqualsTheSplitIntoRows) {
  std::mt19937 rnd(43);
  for (int round = 0; round < 650; ++round) {
    const int n = round % 65;
    const int gp_min = (round / 65) % 2 == 0 ? 0 : 20;
    const bool with_gp = round % 3 != 0;
    const int pattern = round % 4;  // 1: unphased only, 2: no heterozygote
    std::vector<unsigned char> codes(static_cast<size_t>(n));
    std::vector<unsigned char> gp(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      unsigned char c = static_cast<unsigned char>(rnd() % 12);
      if (pattern == 1 && (c == 3 || c == 4)) c = 1;
      if (pattern == 2 && (c == 1 || c == 3 || c == 4)) c = 0;
      codes[static_cast<size_t>(k)] = c;
      gp[static_cast<size_t>(k)] = static_cast<unsigned char>(rnd() % 40);
    }
    SCOPED_TRACE(testing::Message() << "round " << round << ", n " << n);
    const unsigned char* g = with_gp ? gp.data() : nullptr;
    CAlleleBits rows(2, n);
    const SUnknownPair want = SplitCodeBits(codes.data(), g, gp_min, rows, 0);
    const SWordSplit got = SplitCodeWord(PackCodeWord(codes.data(), g, gp_min, n), n);
    EXPECT_EQ(got.Unknown.First, want.First);
    EXPECT_EQ(got.Unknown.Second, want.Second);
    const std::uint64_t words[4] = {got.First1, got.First2, got.Second1, got.Second2};
    if (n == 0) {
      for (std::uint64_t w : words) EXPECT_EQ(w, 0u);
      continue;
    }
    EXPECT_EQ(words[0], rows.One(0)[0]);
    EXPECT_EQ(words[1], rows.Two(0)[0]);
    EXPECT_EQ(words[2], rows.One(1)[0]);
    EXPECT_EQ(words[3], rows.Two(1)[0]);
  }
}

// Packing into a place that holds other planes (as a ring place does when
// it is packed again) gives the planes of a fresh packing: every count
// across the lane edges, with and without confidences, every code and
// confidences at and beside the threshold.
TEST(CodeBits, PackingIntoAUsedPlaceEqualsAFreshPacking) {
  std::mt19937 rnd(47);
  const int counts[] = {0, 1, 15, 16, 17, 31, 32, 33, 48, 63, 64};
  for (int count : counts) {
    for (int round = 0; round < 12; ++round) {
      const int gp_min = round % 3 == 0 ? 0 : 20;
      const bool with_gp = round % 2 == 0;
      std::vector<unsigned char> codes(64), gp(64);
      for (size_t k = 0; k < codes.size(); ++k) {
        codes[k] = static_cast<unsigned char>(rnd() % 12);
        const unsigned char edges[] = {19, 20, 21, 254, 255};
        gp[k] = rnd() % 2 ? edges[rnd() % 5] : static_cast<unsigned char>(rnd() % 256);
      }
      const unsigned char* g = with_gp ? gp.data() : nullptr;
      const SCodeWord fresh = PackCodeWord(codes.data(), g, gp_min, count);
      SCodeWord used{~0ULL, ~0ULL, ~0ULL, ~0ULL, ~0ULL};
      PackCodeWordTo(codes.data(), g, gp_min, count, used);
      SCOPED_TRACE(testing::Message() << "count " << count << ", round " << round);
      EXPECT_EQ(used.First1, fresh.First1);
      EXPECT_EQ(used.First2, fresh.First2);
      EXPECT_EQ(used.Second1, fresh.Second1);
      EXPECT_EQ(used.Second2, fresh.Second2);
      EXPECT_EQ(used.Unphased, fresh.Unphased);
      const SConfidencePlanes planes = PackConfidencePlanes(gp.data(), count);
      SConfidencePlanes used_planes;
      for (std::uint64_t& w : used_planes.Bit) w = rnd() | 1;
      PackConfidencePlanesTo(gp.data(), count, used_planes);
      for (int b = 0; b < SConfidencePlanes::kBits; ++b)
        EXPECT_EQ(used_planes.Bit[b], planes.Bit[b]) << "plane " << b;
    }
  }
}

}  // namespace
