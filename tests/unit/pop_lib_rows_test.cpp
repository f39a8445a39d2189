// Library rows held as bit planes against the same rows as bytes: random
// rows read whole and as views from offsets on and off word boundaries,
// over lengths that end inside, on and across words. What is read of a row
// (its bytes, a packed copy, its mask words) and the search's two walks
// (by words of the packed query, by the query's known places) must equal
// what the byte versions give; the mask words of both alleles at scattered
// places whose count ends at and around the edges of their words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "impute/pop/lib_rows.h"
#include "impute/pop/mask_words.h"
#include "impute/pop/search_walk.h"

namespace {

// A library of random rows over len places held packed, with its rows as
// bytes; unknown and clash per mille as in the search's walk test.
struct RandomLibrary {
  RandomLibrary(std::mt19937& rnd, int rows, int len, int unknown) {
    lib.Len = len;
    lib.NoHap = rows;
    CAlleleBits bits(rows, len);
    for (int h = 0; h < rows; ++h) {
      std::string r(static_cast<size_t>(len), '\0');
      for (char& a : r)
        a = static_cast<int>(rnd() % 1000) < unknown ? 0 : static_cast<char>(1 + rnd() % 2);
      bits.Pack(h, r.data());
      bytes.push_back(r);
    }
    lib.Hap.assign(bits.Data(), bits.Data() + static_cast<size_t>(rows) * bits.RowWords());
  }
  SHapData lib;
  std::vector<std::string> bytes;
};

// A view of rows pick of src from place offset on, over len places.
SHapData View(const SHapData& src, const std::vector<int>& pick, int offset, int len) {
  SHapData v;
  v.ViewOf = &src;
  v.ViewRow = pick;
  v.ViewOffset = offset;
  v.Len = len;
  v.NoHap = static_cast<int>(pick.size());
  return v;
}

// Source lengths and view offsets/lengths around the word size.
struct Shape {
  int len, offset, width;
};
const Shape kShapes[] = {
    {1, 0, 1},     {63, 0, 63},    {64, 0, 64},      {65, 0, 65},     {200, 0, 200},
    {200, 1, 63},  {200, 1, 64},   {200, 1, 199},    {200, 63, 2},    {200, 63, 137},
    {200, 64, 64}, {200, 64, 136}, {200, 70, 130},   {300, 127, 129}, {300, 5, 0},
    {129, 65, 64}, {129, 1, 128},  {1000, 333, 667}, {1000, 3, 140},
};

TEST(LibRows, ViewsReadTheBytesOfTheirSourceStretch) {
  std::mt19937 rnd(7);
  for (const Shape& sh : kShapes) {
    for (int unknown : {0, 300}) {
      RandomLibrary src(rnd, 6, sh.len, unknown);
      const std::vector<int> pick = {4, 0, 5};
      const SHapData view = View(src.lib, pick, sh.offset, sh.width);
      CAlleleBits copy(static_cast<int>(pick.size()), sh.width);
      for (int h = 0; h < view.NoHap; ++h) {
        const std::string want =
            src.bytes[static_cast<size_t>(pick[static_cast<size_t>(h)])].substr(
                static_cast<size_t>(sh.offset), static_cast<size_t>(sh.width));
        const SHapRowBits row = view.Row(h);
        // One byte past the row that the unpack must leave alone.
        std::string got(static_cast<size_t>(sh.width) + 1, '\x7f');
        UnpackHapRow(row, &got[0]);
        EXPECT_EQ(got, want + '\x7f') << sh.len << " " << sh.offset << " " << sh.width;
        for (int p = 0; p < sh.width; ++p)
          ASSERT_EQ(row.At(p), want[static_cast<size_t>(p)]) << sh.offset << " " << p;
        // A packed copy is the row packed from its bytes, places past the
        // view's end cleared.
        CopyHapRow(row, copy, h);
        CAlleleBits packed(1, sh.width);
        packed.Pack(0, want.data());
        for (int w = 0; w < copy.RowWords(); ++w)
          ASSERT_EQ(copy.One(h)[w], packed.One(0)[w]) << sh.offset << " " << sh.width << " " << w;
      }
    }
  }
}

// The slices of every row, cut into rows that held other bits, are the rows
// packed from the bytes of their stretch.
TEST(LibRows, RowSlicesEqualTheStretchesPackedFromTheirBytes) {
  std::mt19937 rnd(9);
  for (const Shape& sh : kShapes) {
    for (int unknown : {0, 300}) {
      SCOPED_TRACE(testing::Message() << sh.len << " " << sh.offset << " " << sh.width);
      RandomLibrary src(rnd, 5, sh.len, unknown);
      CAlleleBits cand(src.lib.NoHap, sh.width);
      for (int h = 0; h < src.lib.NoHap; ++h)
        for (int w = 0; w < cand.RowWords(); ++w) cand.One(h)[w] = ~std::uint64_t{0};
      const CRowSlicer slicer(src.lib, sh.offset, sh.width);
      for (int h = 0; h < src.lib.NoHap; ++h) slicer.Slice(h, cand.One(h));
      for (int h = 0; h < src.lib.NoHap; ++h) {
        const std::string want = src.bytes[static_cast<size_t>(h)].substr(
            static_cast<size_t>(sh.offset), static_cast<size_t>(sh.width));
        CAlleleBits packed(1, sh.width);
        packed.Pack(0, want.data());
        for (int w = 0; w < cand.RowWords(); ++w)
          ASSERT_EQ(cand.One(h)[w], packed.One(0)[w]) << "row " << h << ", word " << w;
      }
    }
  }
}

TEST(LibRows, MaskWordsEqualThoseOfTheBytes) {
  std::mt19937 rnd(11);
  for (const Shape& sh : kShapes) {
    RandomLibrary src(rnd, 3, sh.len, 200);
    const SHapData view = View(src.lib, {2, 1}, sh.offset, sh.width);
    // Places: every one, a stretch from a later place, and scattered ones.
    std::vector<int> stretch;
    std::vector<int> scattered;
    for (int p = sh.width / 3; p < sh.width; ++p) stretch.push_back(p);
    for (int p = 0; p < sh.width; ++p)
      if (rnd() % 3 == 0) scattered.push_back(p);
    struct Places {
      const int* at;
      int n;
    };
    const Places places[] = {{nullptr, sh.width},
                             {stretch.data(), static_cast<int>(stretch.size())},
                             {scattered.data(), static_cast<int>(scattered.size())}};
    for (int h = 0; h < view.NoHap; ++h) {
      const std::string bytes =
          src.bytes[static_cast<size_t>(view.ViewRow[static_cast<size_t>(h)])].substr(
              static_cast<size_t>(sh.offset));
      for (const Places& pl : places) {
        std::uint64_t both[2][4] = {};  // of the bytes, of the row
        MaskWordsOfBoth(bytes.data(), pl.at, pl.n, both[0][0], both[0][1], both[0][2], both[0][3]);
        RowMaskWordsOfBoth(view.Row(h), pl.at, pl.n, both[1][0], both[1][1], both[1][2],
                           both[1][3]);
        for (char allele : {1, 2}) {
          std::uint64_t want1 = 0, want2 = 0, got1 = 0, got2 = 0;
          AlleleMaskWords(bytes.data(), pl.at, pl.n, allele, want1, want2);
          MaskWords(bytes.data(), pl.at, pl.n, allele, got1, got2);
          EXPECT_EQ(got1, want1) << sh.offset << " " << sh.width << " " << pl.n;
          EXPECT_EQ(got2, want2) << sh.offset << " " << sh.width << " " << pl.n;
          RowMaskWords(view.Row(h), pl.at, pl.n, allele, got1, got2);
          EXPECT_EQ(got1, want1) << sh.offset << " " << sh.width << " " << pl.n;
          EXPECT_EQ(got2, want2) << sh.offset << " " << sh.width << " " << pl.n;
          for (const auto& of : both) {
            EXPECT_EQ(of[2 * (allele - 1)], want1) << sh.offset << " " << sh.width << " " << pl.n;
            EXPECT_EQ(of[2 * (allele - 1) + 1], want2)
                << sh.offset << " " << sh.width << " " << pl.n;
          }
        }
      }
    }
  }
}

// Both alleles' mask words at scattered places, whose count ends inside,
// at and past each of the two words, against those of the bytes: rows
// read whole and as views off a word boundary, with unknown alleles and a
// byte 3 (both planes, neither allele) among them.
TEST(LibRows, ScatteredMaskWordsOfBothAtEveryWordEdge) {
  std::mt19937 rnd(17);
  const int len = 700;
  RandomLibrary src(rnd, 4, len, 150);
  std::string odd = src.bytes[3];
  odd[10] = 3;
  odd[301] = 3;
  CAlleleBits odd_bits(1, len);
  odd_bits.Pack(0, odd.data());
  std::copy(odd_bits.One(0), odd_bits.One(0) + odd_bits.RowWords(),
            src.lib.Hap.begin() + 3 * odd_bits.RowWords());
  src.bytes[3] = odd;
  for (int offset : {0, 5, 64}) {
    const SHapData view = View(src.lib, {3, 0, 2}, offset, len - offset);
    for (int n : {1, 2, 63, 64, 65, 127, 128, 129, 200}) {
      // Every other place from a random start, with a gap now and then.
      std::vector<int> at;
      for (int p = static_cast<int>(rnd() % 4); static_cast<int>(at.size()) < n; p += 2)
        at.push_back(rnd() % 8 == 0 ? ++p : p);
      for (int h = 0; h < view.NoHap; ++h) {
        SCOPED_TRACE(testing::Message()
                     << "offset " << offset << ", places " << n << ", row " << h);
        const std::string bytes =
            src.bytes[static_cast<size_t>(view.ViewRow[static_cast<size_t>(h)])].substr(
                static_cast<size_t>(offset));
        std::uint64_t want[4] = {};
        AlleleMaskWords(bytes.data(), at.data(), n, 1, want[0], want[1]);
        AlleleMaskWords(bytes.data(), at.data(), n, 2, want[2], want[3]);
        std::uint64_t of_row[4] = {};
        RowMaskWordsOfBoth(view.Row(h), at.data(), n, of_row[0], of_row[1], of_row[2], of_row[3]);
        std::uint64_t of_bytes[4] = {};
        MaskWordsOfBoth(bytes.data(), at.data(), n, of_bytes[0], of_bytes[1], of_bytes[2],
                        of_bytes[3]);
        for (int k = 0; k < 4; ++k) {
          EXPECT_EQ(of_row[k], want[k]) << "word " << k;
          EXPECT_EQ(of_bytes[k], want[k]) << "word " << k;
        }
      }
    }
  }
}

// Both walks of the packed search against the byte walk: random queries
// and rows with few and many unknowns and clashes, allowances from none to
// more than the row; a rejected row only needs to be seen as rejected.
TEST(LibRows, PackedWalksEqualTheByteWalk) {
  std::mt19937 rnd(43);
  const int allowances[] = {0, 1, 3, 10, 1000};
  const int unknown_share[] = {0, 50, 500, 950};
  const int clash_share[] = {0, 5, 50, 500};
  for (int round = 0; round < 600; ++round) {
    const Shape& sh = kShapes[rnd() % (sizeof kShapes / sizeof kShapes[0])];
    const int unknown = unknown_share[rnd() % 4];
    const int clash = clash_share[rnd() % 4];
    const int allowed = allowances[rnd() % 5];
    // The query over the view's places, and library rows made from it.
    std::string query(static_cast<size_t>(sh.width), '\0');
    for (char& a : query)
      a = static_cast<int>(rnd() % 1000) < unknown ? 0 : static_cast<char>(1 + rnd() % 2);
    RandomLibrary src(rnd, 4, sh.len, 0);
    for (int h = 0; h < 4; ++h) {
      std::string& r = src.bytes[static_cast<size_t>(h)];
      for (int p = 0; p < sh.width; ++p) {
        char a = query[static_cast<size_t>(p)] != 0 ? query[static_cast<size_t>(p)]
                                                    : static_cast<char>(1 + rnd() % 2);
        if (static_cast<int>(rnd() % 1000) < clash) a = static_cast<char>(3 - a);
        if (static_cast<int>(rnd() % 1000) < unknown) a = 0;
        r[static_cast<size_t>(sh.offset + p)] = a;
      }
    }
    CAlleleBits rows(4, sh.len);
    for (int h = 0; h < 4; ++h) rows.Pack(h, src.bytes[static_cast<size_t>(h)].data());
    src.lib.Hap.assign(rows.Data(), rows.Data() + 4 * static_cast<size_t>(rows.RowWords()));
    const SHapData view = View(src.lib, {3, 1, 0, 2}, sh.offset, sh.width);
    CAlleleBits q(1, sh.width);
    q.Pack(0, query.data());
    std::vector<int> pos;
    std::string allele;
    for (int p = 0; p < sh.width; ++p)
      if (query[static_cast<size_t>(p)] != 0) {
        pos.push_back(p);
        allele += query[static_cast<size_t>(p)];
      }
    for (int h = 0; h < view.NoHap; ++h) {
      const std::string& r = src.bytes[static_cast<size_t>(view.ViewRow[static_cast<size_t>(h)])];
      const SWalkCount want = WalkRow(query.data(), r.data() + sh.offset, sh.width, allowed);
      const SWalkCount by_words = WalkBits(q.One(0), q.Two(0), q.Words(), view.Row(h), allowed);
      const SWalkCount by_places =
          WalkPlaces(pos.data(), allele.data(), static_cast<int>(pos.size()), view.Row(h), allowed);
      for (const SWalkCount& got : {by_words, by_places}) {
        if (want.Clashes > allowed) {
          EXPECT_GT(got.Clashes, allowed) << "round " << round;
          continue;
        }
        EXPECT_EQ(got.Clashes, want.Clashes) << "round " << round;
        EXPECT_EQ(got.Unknown, want.Unknown) << "round " << round;
      }
    }
  }
}

}  // namespace
