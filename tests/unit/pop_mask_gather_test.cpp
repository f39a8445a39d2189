// Mask words gathered a row word at a time against those read place by
// place: the compress of a word's bits against a bit-by-bit version, and
// the words of library rows, whole and as views from every bit of a word,
// at scattered places whose count ends inside, at and past each of the two
// mask words, with unknown alleles and a byte 3 (both planes) among them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "impute/pop/allele_bits.h"
#include "impute/pop/mask_gather.h"
#include "impute/pop/mask_words.h"

namespace {

std::uint64_t PlainCompress(std::uint64_t x, std::uint64_t m) {
  std::uint64_t out = 0;
  int k = 0;
  for (int b = 0; b < 64; ++b)
    if ((m >> b) & 1u) out |= ((x >> b) & 1u) << k++;
  return out;
}

TEST(MaskGather, CompressKeepsTheMaskedBitsInOrder) {
  std::mt19937_64 rnd(5);
  const std::uint64_t fixed[] = {0,
                                 ~std::uint64_t{0},
                                 1,
                                 std::uint64_t{1} << 63,
                                 0x5555555555555555ULL,
                                 0xF0F0F0F0F0F0F0F0ULL};
  for (std::uint64_t m : fixed)
    for (int r = 0; r < 20; ++r) {
      const std::uint64_t x = rnd();
      EXPECT_EQ(CompressBits(x, m), PlainCompress(x, m)) << std::hex << x << " " << m;
    }
  for (int r = 0; r < 5000; ++r) {
    // Masks dense and sparse.
    const std::uint64_t m = r % 3 == 0 ? rnd() & rnd() & rnd() : r % 3 == 1 ? rnd() : rnd() | rnd();
    const std::uint64_t x = rnd();
    ASSERT_EQ(CompressBits(x, m), PlainCompress(x, m)) << std::hex << x << " " << m;
  }
}

TEST(MaskGather, WordsEqualThoseReadPlaceByPlace) {
  std::mt19937 rnd(19);
  constexpr int kLen = 900;
  constexpr int kRows = 5;
  CAlleleBits bits(kRows, kLen);
  for (int h = 0; h < kRows; ++h) {
    std::string row(kLen, '\0');
    for (char& a : row) a = rnd() % 6 == 0 ? 0 : static_cast<char>(1 + rnd() % 2);
    if (h == 3) row[10] = row[301] = row[555] = 3;
    ASSERT_TRUE(bits.Pack(h, row.data()));
  }
  for (int offset : {0, 1, 5, 63, 64, 130}) {
    for (int gap : {1, 2, 3, 9, 70}) {
      for (int n : {1, 2, 63, 64, 65, 127, 128, 129, 300}) {
        // Places every gap-th on average from a random start, at most kLen
        // - offset; n may be cut by the row's end.
        std::vector<int> at;
        for (int p = static_cast<int>(rnd() % 4);
             static_cast<int>(at.size()) < n && p < kLen - offset;
             p += 1 + static_cast<int>(rnd() % (2 * gap)))
          at.push_back(p);
        const int count = static_cast<int>(at.size());
        for (int h = 0; h < kRows; ++h) {
          SCOPED_TRACE(testing::Message() << "offset " << offset << ", gap " << gap << ", places "
                                          << count << ", row " << h);
          const SHapRowBits whole{bits.One(h), bits.Two(h), 0, bits.Words(), kLen};
          const SHapRowBits row = whole.From(offset, kLen - offset);
          const CMaskGather gather(at.data(), count, row.Shift);
          ASSERT_EQ(gather.Shift(), row.Shift);
          std::uint64_t want[4] = {};
          RowMaskWordsOfBoth(row, at.data(), count, want[0], want[1], want[2], want[3]);
          std::uint64_t got[4] = {};
          gather.Words(row, got[0], got[1], got[2], got[3]);
          for (int w = 0; w < 4; ++w) EXPECT_EQ(got[w], want[w]) << "word " << w;
        }
      }
    }
  }
}

TEST(MaskGather, NoPlacesGiveEmptyWords) {
  CAlleleBits bits(1, 10);
  std::string row(10, 1);
  bits.Pack(0, row.data());
  const SHapRowBits r{bits.One(0), bits.Two(0), 0, bits.Words(), 10};
  const CMaskGather gather(nullptr, 0, 0);
  std::uint64_t w[4] = {1, 1, 1, 1};
  gather.Words(r, w[0], w[1], w[2], w[3]);
  for (std::uint64_t x : w) EXPECT_EQ(x, 0u);
}

}  // namespace
