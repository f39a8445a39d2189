// Mask words eight places a step against the plain place-by-place words:
// consecutive and scattered places, rows shorter than one word, between one
// and two words and longer, both alleles, and bytes that are no allele.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "impute/pop/mask_words.h"
#include "support/func_segm.h"

namespace {

TEST(MaskWords, EqualsThePlainWordsOnRandomRows) {
  std::mt19937 rnd(23);
  for (int round = 0; round < 2000; ++round) {
    const int n = static_cast<int>(rnd() % 200);
    const int gap = static_cast<int>(rnd() % 3);  // 0: consecutive from an offset
    std::vector<int> at;
    int p = static_cast<int>(rnd() % 9);
    for (int k = 0; k < n; ++k) {
      at.push_back(p);
      p += 1 + (gap > 0 && rnd() % 4 == 0 ? static_cast<int>(rnd() % 3) : 0);
    }
    std::string hap(static_cast<size_t>(p + 8), 0);
    for (char& a : hap) a = static_cast<char>(rnd() % 10 == 0 ? 7 : rnd() % 3);
    const bool direct = round % 5 == 0;
    const int* places = direct ? nullptr : at.data();
    for (char allele : {1, 2}) {
      std::uint64_t want1 = 0, want2 = 0, got1 = 1, got2 = 1;
      AlleleMaskWords(hap.data(), places, n, allele, want1, want2);
      MaskWords(hap.data(), places, n, allele, got1, got2);
      EXPECT_EQ(got1, want1) << "round " << round << ", n " << n;
      EXPECT_EQ(got2, want2) << "round " << round << ", n " << n;
    }
  }
}

TEST(MaskWords, PlacesOfOneWordAndNoPlaces) {
  const std::string hap("\x01\x02\x01\x01\x00\x02\x01\x01\x02", 9);
  std::uint64_t first = 5, second = 5;
  MaskWords(hap.data(), nullptr, 9, 1, first, second);
  EXPECT_EQ(first, 0b101100110ULL << 55);
  EXPECT_EQ(second, 0u);
  MaskWords(hap.data(), nullptr, 0, 1, first, second);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 0u);
}

// The words of a stretch of places taken from the words of the first 128:
// stretches that start at 0, inside the first word, at its end and in the
// second, of every length that fits.
TEST(MaskWords, ShiftedWordsAreThoseOfTheStretch) {
  std::mt19937 rnd(31);
  std::string hap(128, 0);
  for (char& a : hap) a = static_cast<char>(rnd() % 3);
  std::uint64_t first = 0, second = 0;
  MaskWords(hap.data(), nullptr, 128, 1, first, second);
  for (const int from : {0, 1, 5, 63, 64, 65, 100, 127, 128}) {
    for (int n = 0; from + n <= 128; ++n) {
      std::uint64_t want1 = 0, want2 = 0, got1 = 1, got2 = 1;
      MaskWords(hap.data() + from, nullptr, n, 1, want1, want2);
      ShiftMaskWords(first, second, from, n, got1, got2);
      EXPECT_EQ(got1, want1) << "from " << from << ", n " << n;
      EXPECT_EQ(got2, want2) << "from " << from << ", n " << n;
    }
  }
}

}  // namespace
