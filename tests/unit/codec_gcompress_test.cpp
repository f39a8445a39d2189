// Genotype packing codec: exact bytes of the worked groups, lossless round
// trips of random rows in both packings, and refusal of damaged blocks
// without writing past the caller's row (the sanitizer build checks that the
// rows below are never overrun: each has exactly the capacity given).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/func_gcompress.h"

namespace {

using Bytes = std::vector<unsigned char>;

enum class EPacking { P3_5, P6_3 };

const char* Name(EPacking p) { return p == EPacking::P3_5 ? "3_5" : "6_3"; }

class TempFile {
 public:
  TempFile() : f_(tmpfile()) {}
  ~TempFile() {
    if (f_ != nullptr) fclose(f_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  FILE* get() const { return f_; }

  Bytes Contents() const {
    fflush(f_);
    const long here = ftell(f_);
    rewind(f_);
    Bytes all;
    int c;
    while ((c = fgetc(f_)) != EOF) all.push_back(static_cast<unsigned char>(c));
    fseek(f_, here, SEEK_SET);
    return all;
  }

 private:
  FILE* f_;
};

void PutInt32(FILE* f, std::int32_t v) { ASSERT_EQ(fwrite(&v, sizeof v, 1, f), 1u); }

void PutBytes(FILE* f, const Bytes& b) {
  if (!b.empty()) {
    ASSERT_EQ(fwrite(b.data(), 1, b.size(), f), b.size());
  }
}

Bytes BlockBytes(const Bytes& packed) {
  Bytes block(4);
  const std::int32_t n = static_cast<std::int32_t>(packed.size());
  for (int k = 0; k < 4; k++)
    block[k] = static_cast<unsigned char>((static_cast<std::uint32_t>(n) >> (8 * k)) & 0xff);
  block.insert(block.end(), packed.begin(), packed.end());
  return block;
}

void Write(EPacking p, const Bytes& codes, FILE* f, const char* name = "block.bin") {
  const CGCompress codec;
  if (p == EPacking::P3_5) {
    codec.WriteCompressedG_3_5(codes.data(), static_cast<int>(codes.size()), f, name);
  } else {
    codec.WriteCompressedG_6_3(codes.data(), static_cast<int>(codes.size()), f, name);
  }
}

SGBlockRead Read(EPacking p, unsigned char* dst, int size, FILE* f) {
  const CGCompress codec;
  return p == EPacking::P3_5 ? codec.ReadCompressedG_3_5(dst, size, f)
                             : codec.ReadCompressedG_6_3(dst, size, f);
}

// ---------------------------------------------------------------- worked bytes

struct SWorkedCase {
  EPacking packing;
  Bytes codes;
  Bytes packed;  // the bytes after the count
};

const SWorkedCase kWorked[] = {
    {EPacking::P3_5, {0, 0, 0, 0, 0}, {10}},
    {EPacking::P3_5, {2, 2, 2, 2, 2}, {252}},
    {EPacking::P3_5, {1, 0, 2, 1, 1}, {113}},
    {EPacking::P3_5, {5, 5, 5, 5, 5}, {253}},
    {EPacking::P3_5, {0, 1, 2, 5, 0}, {0, 1, 2, 5, 0}},
    {EPacking::P3_5, {0, 0, 0, 0, 0, 0, 0}, {10, 0, 0}},
    {EPacking::P3_5, {}, {}},
    {EPacking::P3_5, {2, 2, 2, 2, 2, 5, 5, 5, 5, 5, 1}, {252, 253, 1}},
    // Codes the 3_5 digits cannot hold stay raw and come back unchanged,
    // never as a homozygote or as five missing codes.
    {EPacking::P3_5, {3, 0, 0, 0, 0}, {3, 0, 0, 0, 0}},
    {EPacking::P3_5, {4, 4, 4, 4, 4}, {4, 4, 4, 4, 4}},
    {EPacking::P3_5, {5, 5, 5, 5, 3}, {5, 5, 5, 5, 3}},
    {EPacking::P3_5, {1, 1, 1, 1, 9, 6}, {1, 1, 1, 1, 9, 6}},
    {EPacking::P6_3, {0, 0, 0}, {10}},
    {EPacking::P6_3, {3, 4, 1}, {143}},
    {EPacking::P6_3, {5, 5, 5}, {225}},
    {EPacking::P6_3, {6, 0, 0}, {6, 0, 0}},
    {EPacking::P6_3, {0, 0, 9, 5, 5, 5, 2, 2}, {0, 0, 9, 225, 2, 2}},
    {EPacking::P6_3, {}, {}},
};

TEST(CodecGCompress, WorkedGroupsGiveTheirBytesAndReadBack) {
  for (const SWorkedCase& c : kWorked) {
    SCOPED_TRACE(std::string(Name(c.packing)) + " row of " + std::to_string(c.codes.size()));
    TempFile file;
    Write(c.packing, c.codes, file.get());
    EXPECT_EQ(file.Contents(), BlockBytes(c.packed));

    rewind(file.get());
    Bytes row(c.codes.size());
    const SGBlockRead r = Read(c.packing, row.data(), static_cast<int>(row.size()), file.get());
    ASSERT_TRUE(r.IsRow());
    EXPECT_EQ(r.NoCode, static_cast<int>(c.codes.size()));
    EXPECT_EQ(row, c.codes);
    EXPECT_EQ(ftell(file.get()), static_cast<long>(4 + c.packed.size()));
  }
}

TEST(CodecGCompress, EndMarkConsumesFourBytesAndWritesNothing) {
  for (EPacking p : {EPacking::P3_5, EPacking::P6_3}) {
    TempFile file;
    PutInt32(file.get(), -1);
    PutBytes(file.get(), {10, 10});
    rewind(file.get());
    Bytes row(5, 7);
    const SGBlockRead r = Read(p, row.data(), 5, file.get());
    EXPECT_TRUE(r.IsEnd()) << Name(p);
    EXPECT_EQ(r.NoCode, 0);
    EXPECT_EQ(ftell(file.get()), 4L);
    EXPECT_EQ(row, Bytes(5, 7));
  }
}

// ---------------------------------------------------------------- round trips

// Random rows whose missing (3_5) or one-allele (6_3) share varies from none
// to all, so packed groups, all-missing bytes, raw groups and tails all occur.
std::vector<Bytes> RandomRows(EPacking p, std::mt19937& gen) {
  static const unsigned char kUnphased[] = {0, 1, 2};
  const double shares[] = {0.0, 0.05, 0.3, 0.8, 1.0};
  std::vector<Bytes> rows;
  std::uniform_int_distribution<int> length(0, 41);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int k = 0; k < 400; k++) {
    const double share = shares[k % 5];
    Bytes row(static_cast<std::size_t>(length(gen)));
    for (unsigned char& code : row) {
      const bool special = unit(gen) < share;
      if (p == EPacking::P3_5) {
        code = special ? 5 : kUnphased[gen() % 3];
      } else {
        code = static_cast<unsigned char>(special ? 6 + gen() % 4 : gen() % 6);
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST(CodecGCompress, RandomRowsRoundTripInBothPackings) {
  std::mt19937 gen(20240611);
  for (EPacking p : {EPacking::P3_5, EPacking::P6_3}) {
    SCOPED_TRACE(Name(p));
    const std::vector<Bytes> rows = RandomRows(p, gen);
    TempFile file;
    for (const Bytes& row : rows) Write(p, row, file.get());
    PutInt32(file.get(), -1);
    rewind(file.get());

    for (std::size_t k = 0; k < rows.size(); k++) {
      const int n = static_cast<int>(rows[k].size());
      const long start = ftell(file.get());
      // One code short of the row: refused, and nothing written past it.
      if (n > 0) {
        Bytes short_row(static_cast<std::size_t>(n - 1));
        ASSERT_TRUE(Read(p, short_row.data(), n - 1, file.get()).IsInvalid()) << "row " << k;
        fseek(file.get(), start, SEEK_SET);
      }
      Bytes row(static_cast<std::size_t>(n));
      const SGBlockRead r = Read(p, row.data(), n, file.get());
      ASSERT_TRUE(r.IsRow()) << "row " << k;
      ASSERT_EQ(r.NoCode, n) << "row " << k;
      ASSERT_EQ(row, rows[k]) << "row " << k;
    }
    Bytes spare(8);
    EXPECT_TRUE(Read(p, spare.data(), 8, file.get()).IsEnd());
  }
}

// The 6_3 packing written plainly, group by group: a group of codes 0..5 is
// the byte 10 + 36 c0 + 6 c1 + c2, any other group and the tail stay raw.
Bytes PlainPack6_3(const Bytes& codes) {
  Bytes out;
  const std::size_t full = codes.size() / 3 * 3;
  for (std::size_t i = 0; i < full; i += 3) {
    if (codes[i] <= 5 && codes[i + 1] <= 5 && codes[i + 2] <= 5) {
      out.push_back(
          static_cast<unsigned char>(10 + 36 * codes[i] + 6 * codes[i + 1] + codes[i + 2]));
    } else {
      out.insert(out.end(), codes.begin() + static_cast<long>(i),
                 codes.begin() + static_cast<long>(i) + 3);
    }
  }
  out.insert(out.end(), codes.begin() + static_cast<long>(full), codes.end());
  return out;
}

// Rows with and without codes 6..9 take different ways through the writer;
// both give the plain packing's bytes.
TEST(CodecGCompress, Packing6_3EqualsAPlainPacking) {
  std::mt19937 gen(77);
  for (const Bytes& row : RandomRows(EPacking::P6_3, gen)) {
    TempFile file;
    Write(EPacking::P6_3, row, file.get());
    ASSERT_EQ(file.Contents(), BlockBytes(PlainPack6_3(row))) << "row of " << row.size();
  }
}

// Rows of codes 0..5 are packed many groups at a time; a single code of 6..9
// anywhere, in a group, in the bytes read ahead of a run or in the tail,
// must still send the row the plain way.
TEST(CodecGCompress, Packing6_3EqualsAPlainPackingWhereverARawCodeIs) {
  std::mt19937 gen(78);
  for (int n : {0, 1, 2, 3, 25, 26, 27, 49, 50, 51, 52, 100, 101}) {
    Bytes row(static_cast<std::size_t>(n));
    for (unsigned char& code : row) code = static_cast<unsigned char>(gen() % 6);
    std::vector<Bytes> rows = {row};
    for (int at = 0; at < n; ++at) {
      rows.push_back(row);
      rows.back()[static_cast<std::size_t>(at)] = static_cast<unsigned char>(6 + at % 4);
    }
    for (const Bytes& r : rows) {
      TempFile file;
      Write(EPacking::P6_3, r, file.get());
      ASSERT_EQ(file.Contents(), BlockBytes(PlainPack6_3(r))) << "row of " << n;
    }
  }
}

TEST(CodecGCompress, UnphasedRowWithoutMissingShrinksToAFifth) {
  Bytes row(1003);
  for (std::size_t j = 0; j < row.size(); j++) row[j] = static_cast<unsigned char>(j % 3);
  TempFile file;
  Write(EPacking::P3_5, row, file.get());
  EXPECT_EQ(file.Contents().size(), 4u + 200u + 3u);
}

// ---------------------------------------------------------------- refusals

struct SDamagedCase {
  const char* what;
  EPacking packing;
  int size;
  std::int32_t count;  // written unless cut_count
  Bytes bytes;
  bool cut_count;  // file holds only `bytes`, no count
};

const SDamagedCase kDamaged[] = {
    {"count below -1", EPacking::P3_5, 10, -2, {}, false},
    {"count below -1", EPacking::P6_3, 10, -1000, {}, false},
    {"count above the row", EPacking::P3_5, 4, 5, {0, 0, 0, 0, 0}, false},
    {"count above the row", EPacking::P6_3, 2, 3, {0, 0, 0}, false},
    {"block cut short", EPacking::P3_5, 10, 3, {10, 10}, false},
    {"block cut short", EPacking::P6_3, 10, 1, {}, false},
    {"count cut short", EPacking::P3_5, 10, 0, {1, 0}, true},
    {"empty file", EPacking::P6_3, 10, 0, {}, true},
    {"byte above the 3_5 table", EPacking::P3_5, 10, 1, {254}, false},
    {"byte above the 3_5 table", EPacking::P3_5, 10, 1, {255}, false},
    {"byte above the 6_3 table", EPacking::P6_3, 10, 1, {226}, false},
    {"3_5 missing byte in 6_3", EPacking::P6_3, 10, 1, {253}, false},
    {"packed byte inside a raw group", EPacking::P3_5, 10, 5, {5, 0, 0, 200, 0}, false},
    {"packed byte inside a raw group", EPacking::P6_3, 10, 3, {6, 10, 0}, false},
    {"packed byte inside the tail", EPacking::P3_5, 10, 2, {0, 12}, false},
    {"more codes than the row", EPacking::P3_5, 3, 1, {10}, false},
    {"more codes than the row", EPacking::P6_3, 5, 2, {10, 10}, false},
    {"raw group past the row", EPacking::P3_5, 6, 6, {10, 0, 0, 0, 0, 0}, false},
};

TEST(CodecGCompress, DamagedBlocksAreRefused) {
  for (const SDamagedCase& c : kDamaged) {
    SCOPED_TRACE(std::string(Name(c.packing)) + ": " + c.what);
    TempFile file;
    if (!c.cut_count) PutInt32(file.get(), c.count);
    PutBytes(file.get(), c.bytes);
    rewind(file.get());
    Bytes row(static_cast<std::size_t>(c.size));
    const SGBlockRead r = Read(c.packing, row.data(), c.size, file.get());
    EXPECT_TRUE(r.IsInvalid());
    EXPECT_EQ(r.NoCode, 0);
  }
}

TEST(CodecGCompress, SkipPassesOverOneBlock) {
  const CGCompress codec;
  TempFile file;
  Write(EPacking::P6_3, {1, 2, 3, 7}, file.get());
  Write(EPacking::P6_3, {4, 4}, file.get());
  PutInt32(file.get(), -1);
  PutInt32(file.get(), 2);  // a block cut short by the end of the file
  PutBytes(file.get(), {10});
  rewind(file.get());
  EXPECT_TRUE(codec.ReadSkipCompressed(file.get()).IsRow());
  Bytes row(2);
  const SGBlockRead r = codec.ReadCompressedG_6_3(row.data(), 2, file.get());
  ASSERT_TRUE(r.IsRow());
  EXPECT_EQ(row, (Bytes{4, 4}));
  EXPECT_TRUE(codec.ReadSkipCompressed(file.get()).IsEnd());
  EXPECT_TRUE(codec.ReadSkipCompressed(file.get()).IsInvalid());

  TempFile negative;
  PutInt32(negative.get(), -7);
  rewind(negative.get());
  EXPECT_TRUE(codec.ReadSkipCompressed(negative.get()).IsInvalid());
}

// A byte carrying phase-score bits would read back as a packed group (and
// index past the tables): the writers stop the run instead.
TEST(CodecGCompressDeath, CodesOfTenOrMoreAreNotPacked) {
  const unsigned char scored = (15 << 3) | 1;
  // A short row, and a long one where the code sits inside a run of groups
  // packed at once.
  Bytes long_row(60, 1);
  long_row[40] = scored;
  for (const Bytes& row : {Bytes{0, 1, scored, 2, 0, 1}, long_row}) {
    for (EPacking p : {EPacking::P3_5, EPacking::P6_3}) {
      EXPECT_EXIT(
          {
            TempFile file;
            Write(p, row, file.get());
          },
          ::testing::ExitedWithCode(1),
          "^Error - Genotype code 121 cannot be packed\\.\nAborted\\.\n$")
          << Name(p) << " row of " << row.size();
    }
  }
}

void WriteToReadOnlyStream() {
  FILE* f = fopen("/dev/null", "r");
  const Bytes codes = {0, 1, 2};
  Write(EPacking::P3_5, codes, f, "/dev/null");
}

TEST(CodecGCompressDeath, WriteErrorStopsTheRunNamingTheFile) {
  EXPECT_EXIT(WriteToReadOnlyStream(), ::testing::ExitedWithCode(1),
              "^Error - Could not write \\[/dev/null\\]; Bad file descriptor\nAborted\\.\n$");
}

}  // namespace
