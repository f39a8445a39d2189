// Haplotype rows as two bit planes: packing and unpacking, the bytewise
// order, the pair test a word at a time against a plain count over the
// bytes, and the filling of unknown alleles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "impute/pop/allele_bits.h"
#include "tests/support/bit_count_support.h"

namespace {

std::string RandomRow(std::mt19937& rnd, int len, int unknown_pct) {
  std::string r(static_cast<size_t>(len), 0);
  for (char& a : r)
    a = static_cast<int>(rnd() % 100) < unknown_pct ? 0 : static_cast<char>(1 + rnd() % 2);
  return r;
}

// The pair test over the bytes: clashes within max_clash, equal positions at
// least min_equal.
bool PlainAgree(const std::string& a, const std::string& b, double max_clash, double min_equal) {
  int clash = 0;
  int equal = 0;
  for (size_t p = 0; p < a.size(); ++p) {
    if (a[p] == b[p])
      ++equal;
    else if (a[p] != 0 && b[p] != 0)
      ++clash;
  }
  return clash <= max_clash && equal >= min_equal;
}

TEST(AlleleBits, PairTestEqualsThePlainCount) {
  struct Case {
    int len;
    int unknown_pct;
    double max_clash;
    double equal_share;
  };
  // Lengths at and around word ends; clash allowances below and above one.
  const Case cases[] = {{1, 30, 0.5, 0.7},    {63, 10, 0.5, 0.7},   {64, 20, 1.0, 0.5},
                        {65, 40, 2.0, 0.6},   {130, 5, 0.5, 0.9},   {200, 30, 3.5, 0.3},
                        {1000, 2, 0.01, 0.7}, {1000, 50, 9.0, 0.45}};
  std::mt19937 rnd(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "len " << c.len << ", max clash " << c.max_clash);
    // Rows of two founders with a few changes, so that both outcomes occur.
    const std::string founder = RandomRow(rnd, c.len, 0);
    std::vector<std::string> rows;
    for (int k = 0; k < 12; ++k) {
      std::string r = k % 3 == 0 ? RandomRow(rnd, c.len, 0) : founder;
      for (char& a : r)
        if (static_cast<int>(rnd() % 100) < c.unknown_pct) a = 0;
      r[rnd() % r.size()] = static_cast<char>(rnd() % 4);
      rows.push_back(r);
    }
    CAlleleBits bits(static_cast<int>(rows.size()), c.len);
    for (size_t k = 0; k < rows.size(); ++k)
      ASSERT_TRUE(bits.Pack(static_cast<int>(k), rows[k].data()));
    int agreeing = 0;
    for (size_t a = 0; a < rows.size(); ++a)
      for (size_t b = 0; b < rows.size(); ++b) {
        const double min_equal = c.equal_share * c.len;
        const bool want = PlainAgree(rows[a], rows[b], c.max_clash, min_equal);
        EXPECT_EQ(bits.Agree(static_cast<int>(a), static_cast<int>(b), c.max_clash, min_equal),
                  want)
            << a << " " << b;
        agreeing += want;
      }
    EXPECT_GT(agreeing, static_cast<int>(rows.size()));  // more than each row with itself
  }
}

// Bytes 0..3 pack (3 sets both planes); a byte above 3 does not.
TEST(AlleleBits, OnlyTwoBitBytesPack) {
  const std::string ok("\0\1\2\2\1\0\1\2\3", 9);
  CAlleleBits bits(1, 9);
  EXPECT_TRUE(bits.Pack(0, ok.data()));
  for (char odd : {4, 5, 9, 127, -1}) {
    std::string r = ok;
    r[6] = odd;
    CAlleleBits other(1, 9);
    EXPECT_FALSE(other.Pack(0, r.data())) << static_cast<int>(odd);
  }
}

// A byte above 3 is found wherever it is: in a whole step of eight bytes or
// in a row's shorter last step. Rows are held in buffers of their exact
// length, so that a read past the row shows under the address sanitizer;
// the planes are those of the bytes either way.
TEST(AlleleBits, PackFindsOddBytesInWholeAndShortSteps) {
  std::mt19937 rnd(31);
  for (int len : {1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 71, 72, 73, 130}) {
    const std::string row = RandomRow(rnd, len, 20);
    for (int at : {-1, 0, len / 2, len - 1}) {
      SCOPED_TRACE(testing::Message() << "len " << len << ", odd byte at " << at);
      std::vector<char> bytes(row.begin(), row.end());
      if (at >= 0) bytes[static_cast<size_t>(at)] = 4;
      CAlleleBits bits(1, len);
      EXPECT_EQ(bits.Pack(0, bytes.data()), at < 0);
      // The odd byte keeps its two low bits: 0, as an unknown allele.
      std::vector<char> back(static_cast<size_t>(len));
      bits.Unpack(0, back.data());
      if (at >= 0) bytes[static_cast<size_t>(at)] = 0;
      EXPECT_EQ(back, bytes);
    }
  }
}

// Pack then unpack gives the bytes back; the known count, the bytewise
// order and the hash-free equality of rows match the bytes, at lengths
// around word ends.
TEST(AlleleBits, RowsRoundTripAndOrderLikeTheirBytes) {
  std::mt19937 rnd(23);
  for (int len : {0, 1, 7, 8, 9, 63, 64, 65, 127, 128, 129, 300}) {
    SCOPED_TRACE(testing::Message() << "len " << len);
    // Rows of two founders with a few changes, so that long common
    // prefixes occur, and some bytes 3.
    const std::string founder = RandomRow(rnd, len, 10);
    std::vector<std::string> rows;
    for (int k = 0; k < 24; ++k) {
      std::string r = k % 4 == 0 ? RandomRow(rnd, len, 20) : founder;
      if (len > 0 && k % 2 == 1) r[rnd() % r.size()] = static_cast<char>(rnd() % 4);
      rows.push_back(r);
    }
    CAlleleBits bits;
    bits.Reset(5, len + 3);  // a buffer used before at another length
    bits.Reset(0, len);
    bits.EnsureRows(static_cast<int>(rows.size()));
    ASSERT_EQ(bits.Rows(), static_cast<int>(rows.size()));
    for (size_t k = 0; k < rows.size(); ++k)
      ASSERT_TRUE(bits.Pack(static_cast<int>(k), rows[k].data()));
    for (size_t a = 0; a < rows.size(); ++a) {
      std::string back(static_cast<size_t>(len) + 1, 9);
      bits.Unpack(static_cast<int>(a), &back[0]);
      EXPECT_EQ(back.substr(0, static_cast<size_t>(len)), rows[a]);
      EXPECT_EQ(back.back(), 9) << "nothing written past the row";
      EXPECT_EQ(bits.Known(static_cast<int>(a)),
                len - static_cast<int>(std::count(rows[a].begin(), rows[a].end(), 0)));
      for (size_t b = 0; b < rows.size(); ++b)
        EXPECT_EQ(bits.Before(static_cast<int>(a), static_cast<int>(b)), rows[a] < rows[b])
            << a << " " << b;
    }
    // Rows moved down keep their bits.
    bits.CopyRow(0, static_cast<int>(rows.size()) - 1);
    std::string moved(static_cast<size_t>(len), 9);
    bits.Unpack(0, moved.data());
    EXPECT_EQ(moved, rows.back());
  }
}

// Room taken ahead is grown into without moving the rows (a move copies
// them and holds them twice), whether rows were held when it was taken or
// the buffer had rows of another length before; rows keep their bits.
TEST(AlleleBits, RoomTakenAheadIsGrownIntoInPlace) {
  struct SCase {
    int Len, Held, Room;
  };
  const SCase cases[] = {{1, 0, 1}, {64, 0, 50}, {65, 3, 40}, {300, 0, 200}, {129, 7, 8}};
  std::mt19937 rnd(5);
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "len " << c.Len << " held " << c.Held);
    CAlleleBits bits;
    bits.Reset(9, c.Len + 70);  // a buffer used before at another length
    bits.Reset(0, c.Len);
    std::vector<std::string> rows;
    auto add = [&]() {
      rows.push_back(RandomRow(rnd, c.Len, 15));
      bits.EnsureRows(static_cast<int>(rows.size()));
      ASSERT_TRUE(bits.Pack(static_cast<int>(rows.size()) - 1, rows.back().data()));
    };
    for (int k = 0; k < c.Held; ++k) add();
    bits.ReserveRows(c.Room);
    const std::uint64_t* room = bits.Data();
    while (static_cast<int>(rows.size()) < c.Room) {
      add();
      ASSERT_EQ(bits.Data(), room) << "row " << rows.size();
    }
    for (size_t k = 0; k < rows.size(); ++k) {
      std::string back(static_cast<size_t>(c.Len), 9);
      bits.Unpack(static_cast<int>(k), back.data());
      EXPECT_EQ(back, rows[k]) << "row " << k;
    }
  }
}

TEST(AlleleBits, FillGivesUnknownAllelesOnly) {
  const std::string a("\0\1\0\2\0\0", 6);
  const std::string b("\2\2\1\0\0\3", 6);
  const std::string filled("\2\1\1\2\0\3", 6);
  CAlleleBits bits(3, 6);
  ASSERT_TRUE(bits.Pack(0, a.data()));
  ASSERT_TRUE(bits.Pack(1, b.data()));
  ASSERT_TRUE(bits.Pack(2, filled.data()));
  EXPECT_EQ(bits.FillFrom(0, 1), 3);
  for (int w = 0; w < bits.Words(); ++w) {
    EXPECT_EQ(bits.One(0)[w], bits.One(2)[w]);
    EXPECT_EQ(bits.Two(0)[w], bits.Two(2)[w]);
  }
  EXPECT_EQ(bits.FillFrom(0, 1), 0);
}

TEST(AlleleBits, BitCountEqualsThePlainCount) { ExpectBitCountEqualsThePlainCount(3); }

}  // namespace
