// Row-pointer matrices: rows in slabs of BlockRows, every cell reachable
// through Row[i][j] without touching a neighbour (the sanitizer build catches
// any cell outside its slab), Free idempotent, bad block sizes stop the run.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

#include "support/func_matrix.h"

namespace {

// A fixture with no state; each typed test below runs once for every type in RowMatrixTypes.
template <typename M>
class MatrixRows : public ::testing::Test {};

using RowMatrixTypes = ::testing::Types<SMatrix_int, SMatrix_char, SMatrix_uchar, SMatrix_ushort,
                                        SMatrix_bool, SMatrix_float, SMatrix_double>;
// Test names carry the matrix type: MatrixRows/SMatrix_int.
class MatrixTypeNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return ::testing::internal::GetTypeName<T>();
  }
};

TYPED_TEST_SUITE(MatrixRows, RowMatrixTypes, MatrixTypeNames);

// A value for cell (i, j) that tells neighbouring cells apart in every type.
template <typename T>
T CellValue(int i, int j) {
  // A bool only has parity to tell cells apart, so neighbours alternate. Other types get (7i + 3j
  // + 1) mod 100, e.g. cell (2,1) holds 18 and (2,2) holds 21, which fit even in char and uchar.
  if (std::is_same<T, bool>::value) return static_cast<T>((i + j) % 2 == 1);
  return static_cast<T>((i * 7 + j * 3 + 1) % 100);
}

// Writes every cell first, then reads them all back, so rows that overlapped would show as a
// mismatch. The element type is taken from Row by stripping both pointer levels.
template <typename M>
void FillAndCheckEveryCell(M& m) {
  using T = std::remove_pointer_t<std::remove_pointer_t<decltype(m.Row)>>;
  for (int i = 0; i < m.NoRow; i++) {
    for (int j = 0; j < m.NoCol; j++) m.Row[i][j] = CellValue<T>(i, j);
  }
  for (int i = 0; i < m.NoRow; i++) {
    for (int j = 0; j < m.NoCol; j++) ASSERT_EQ(m.Row[i][j], CellValue<T>(i, j)) << i << "," << j;
  }
}

// block_rows is the BlockRows value Allocate is expected to store: the requested block, capped at
// the row count, as in the 10-row case with block 100.
struct SLayoutCase {
  int nrow, ncol, block;
  int block_rows;
};

TYPED_TEST(MatrixRows, RowsLieNoColApartWithinEachSlab) {
  const SLayoutCase cases[] = {
      {10, 3, 4, 4},                   // slabs 0-3, 4-7 and a short one 8-9
      {10, 3, 100, 10},                // one slab
      {8, 3, 4, 4},                    // two full slabs, no remainder
      {1, 1, 1, 1},     {5, 2, 1, 1},  // one row per slab
  };
  for (const SLayoutCase& c : cases) {
    TypeParam m;
    m.Allocate(c.nrow, c.ncol, c.block);
    ASSERT_EQ(m.NoRow, c.nrow);
    ASSERT_EQ(m.NoCol, c.ncol);
    ASSERT_EQ(m.BlockRows, c.block_rows);
    ASSERT_NE(m.Row, nullptr);
    // Inside a slab each row starts NoCol cells after the one before. A row whose index is a
    // multiple of block_rows opens a new slab, so its address is not compared.
    for (int i = 1; i < c.nrow; i++) {
      if (i % c.block_rows != 0) {
        EXPECT_EQ(m.Row[i], m.Row[i - 1] + c.ncol) << "row " << i;
      }
    }
    FillAndCheckEveryCell(m);
    m.Free();
  }
}

// Cells are read straight after Allocate, before any write, so new storage must come zeroed.
TYPED_TEST(MatrixRows, NewCellsAreZero) {
  TypeParam m;
  m.Allocate(9, 4, 2);
  for (int i = 0; i < 9; i++) {
    for (int j = 0; j < 4; j++) ASSERT_EQ(m.Row[i][j], 0);
  }
}

// Free must pass on a matrix never allocated and on one already freed, and it must reset every
// field to zero or null.
TYPED_TEST(MatrixRows, FreeTwiceAndFreeOfEmptyAreHarmless) {
  TypeParam m;
  m.Free();
  m.Allocate(10, 3, 4);
  m.Free();
  EXPECT_EQ(m.NoRow, 0);
  EXPECT_EQ(m.NoCol, 0);
  EXPECT_EQ(m.BlockRows, 0);
  EXPECT_EQ(m.Row, nullptr);
  m.Free();
  EXPECT_EQ(m.Row, nullptr);
}

// Allocating again replaces the old storage (the sanitizer build would report
// a leak) and the new shape is fully usable.
TYPED_TEST(MatrixRows, AllocateAgainReplacesTheStorage) {
  TypeParam m;
  m.Allocate(10, 3, 4);
  m.Allocate(6, 5, 4);
  EXPECT_EQ(m.NoRow, 6);
  EXPECT_EQ(m.NoCol, 5);
  FillAndCheckEveryCell(m);
}

// With zero columns no cell is touched, but every row pointer must still be non-null.
TYPED_TEST(MatrixRows, RowsWithoutColumnsAreAllowed) {
  TypeParam m;
  m.Allocate(4, 0, 2);
  EXPECT_EQ(m.NoRow, 4);
  EXPECT_NE(m.Row, nullptr);
  for (int i = 0; i < 4; i++) EXPECT_NE(m.Row[i], nullptr);
}

// Both move construction and move assignment must keep the same row pointers and cell values and
// leave the source with a null Row and NoRow 0. c already holds storage of its own when it is
// assigned to.
TEST(MatrixRowsMove, MoveHandsOverTheRowsAndEmptiesTheSource) {
  SMatrix_uchar a;
  a.Allocate(10, 3, 4);
  a.Row[9][2] = 77;
  unsigned char** rows = a.Row;
  SMatrix_uchar b(std::move(a));
  EXPECT_EQ(b.Row, rows);
  EXPECT_EQ(b.Row[9][2], 77);
  EXPECT_EQ(a.Row, nullptr);
  EXPECT_EQ(a.NoRow, 0);
  SMatrix_uchar c;
  c.Allocate(2, 2, 2);
  c = std::move(b);
  EXPECT_EQ(c.NoRow, 10);
  EXPECT_EQ(c.Row[9][2], 77);
  EXPECT_EQ(b.Row, nullptr);
}

// Zero or negative rows and zero or negative blocks all exit with code 1. The regex is anchored,
// so stderr must be exactly the message as printed plus the "Aborted." line.
TEST(MatrixRowsDeath, BlockSizeBelowOneStopsTheRun) {
  const SLayoutCase cases[] = {{0, 5, 10, 0}, {5, 5, 0, 0}, {5, 5, -3, 0}, {-1, 5, 10, 0}};
  for (const SLayoutCase& c : cases) {
    EXPECT_EXIT(
        {
          SMatrix_char m;
          m.Allocate(c.nrow, c.ncol, c.block);
        },
        ::testing::ExitedWithCode(1),
        "^Error - Matrix allocation: Bloack size must be larger than zero\\.\nAborted\\.\n$")
        << c.nrow << " x " << c.ncol << " block " << c.block;
  }
}

// A negative column count stops the run with its own message even when the block size is valid.
TEST(MatrixRowsDeath, NegativeColumnCountStopsTheRun) {
  EXPECT_EXIT(
      {
        SMatrix_int m;
        m.Allocate(3, -1, 3);
      },
      ::testing::ExitedWithCode(1), "Matrix allocation: Number of columns must not be negative");
}

// ---------------------------------------------------------------- upper triangle

template <typename M>
class MatrixUpper : public ::testing::Test {};
using UpperTypes = ::testing::Types<SUHMatrix_float, SUHMatrix_double>;
TYPED_TEST_SUITE(MatrixUpper, UpperTypes, MatrixTypeNames);

// Only cells with j >= i are written and read back, each holding i*n + j, e.g. n = 7 gives 19 at
// (2,5). The second Allocate argument is the block size, which here is 1, smaller than n, or
// larger than n.
TYPED_TEST(MatrixUpper, EveryUpperCellIsAddressedByItsColumn) {
  const int shapes[][2] = {{7, 2}, {7, 1}, {7, 100}, {1, 1}, {12, 3}};
  for (const auto& shape : shapes) {
    const int n = shape[0];
    TypeParam m;
    m.Allocate(n, shape[1]);
    ASSERT_EQ(m.NoRow, n);
    for (int i = 0; i < n; i++) {
      for (int j = i; j < n; j++) m.Row[i][j] = static_cast<float>(i * n + j);
    }
    for (int i = 0; i < n; i++) {
      for (int j = i; j < n; j++) ASSERT_EQ(m.Row[i][j], i * n + j) << n << ": " << i << "," << j;
    }
    // A block of n rows or more gives one slab, in which row i + 1 starts
    // right after the last cell of row i.
    if (shape[1] >= n) {
      // Row i holds columns i to n-1, so its last cell must be followed directly by the diagonal
      // cell of row i + 1.
      for (int i = 0; i + 1 < n; i++)
        EXPECT_EQ(&m.Row[i][n - 1] + 1, &m.Row[i + 1][i + 1]) << "row " << i;
    }
    m.Free();
    m.Free();
    EXPECT_EQ(m.Row, nullptr);
  }
}

// Zero rows and a zero block both stop the run with the block-size message.
TEST(MatrixUpperDeath, NoRowsOrNoBlockStopsTheRun) {
  EXPECT_EXIT(
      {
        SUHMatrix_double m;
        m.Allocate(0, 4);
      },
      ::testing::ExitedWithCode(1), "Bloack size must be larger than zero");
  EXPECT_EXIT(
      {
        SUHMatrix_float m;
        m.Allocate(4, 0);
      },
      ::testing::ExitedWithCode(1), "Bloack size must be larger than zero");
}

// ---------------------------------------------------------------- whole blocks

TEST(MatrixBlock, RowsAndColumnsRoundUpToWholeBlocks) {
  // With blocks of 3, 5 rows round up to 6 and 7 columns to 9. Every padded cell must be usable
  // too.
  SMatrixBlock_float f;
  f.Allocate(5, 7, 3);
  EXPECT_EQ(f.NoRow, 6);
  EXPECT_EQ(f.NoCol, 9);
  EXPECT_EQ(f.BlockRows, 3);
  FillAndCheckEveryCell(f);
  f.Free();
  f.Free();
  EXPECT_EQ(f.Row, nullptr);

  // Six by four with blocks of 2 divides evenly, so the shape stays as asked.
  SMatrixBlock_double d;
  d.Allocate(6, 4, 2);
  EXPECT_EQ(d.NoRow, 6);
  EXPECT_EQ(d.NoCol, 4);
  FillAndCheckEveryCell(d);
}

// A float block of 3 over a two-by-two array pads both rows and columns up to 3.
TEST(MatrixBlock, FloatPadsABlockLargerThanTheArray) {
  SMatrixBlock_float f;
  f.Allocate(2, 2, 3);
  EXPECT_EQ(f.NoRow, 3);
  EXPECT_EQ(f.NoCol, 3);
  FillAndCheckEveryCell(f);
}

// The double variant exits instead when the block exceeds the rows or columns, here 3 > 2. A zero
// block stops the float variant too.
TEST(MatrixBlockDeath, DoubleRefusesABlockLargerThanTheArray) {
  EXPECT_EXIT(
      {
        SMatrixBlock_double d;
        d.Allocate(2, 5, 3);
      },
      ::testing::ExitedWithCode(1),
      "Matrix allocation: The size of bolck is larger than the number of rows or columns\\.");
  EXPECT_EXIT(
      {
        SMatrixBlock_float f;
        f.Allocate(4, 4, 0);
      },
      ::testing::ExitedWithCode(1), "Bloack size must be larger than zero");
}

}  // namespace
