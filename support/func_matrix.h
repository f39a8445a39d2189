// Two-dimensional arrays addressed through row pointers (Row[i][j]) over
// storage taken in slabs of whole rows, so that no single allocation has to
// hold a very large table while each row stays one contiguous run of cells.
//
// Use: a matrix starts empty; Allocate(nrow, ncol, block) gives rows of ncol
// cells in slabs of min(nrow, block) rows; Free releases everything and
// empties it again (twice is harmless). Callers that may have zero rows leave
// the matrix empty rather than calling Allocate, which stops the run on a
// block size below 1. Cells of a new matrix are zero. Copying is refused (the
// row table points into the storage); moving hands the storage over and
// leaves the source empty.
#ifndef TOLVANE_SUPPORT_FUNC_MATRIX_H
#define TOLVANE_SUPPORT_FUNC_MATRIX_H

#include <memory>
#include <vector>

// Cells of one slab of a per-animal matrix: few allocations, none of them
// very large.
constexpr int kSlabCells = 50000000;

// Rows per slab for rows of ncol cells (at least one).
inline int SlabRows(int ncol) { return ncol > kSlabCells ? 1 : kSlabCells / (ncol > 0 ? ncol : 1); }

// Rows of NoCol cells; rows s .. s + BlockRows - 1 (s a multiple of
// BlockRows) lie NoCol cells apart in one slab, the last slab holds the
// remaining NoRow mod BlockRows rows.
template <typename T>
struct TRowMatrix {
  int NoRow = 0;
  int NoCol = 0;
  int BlockRows = 0;
  T** Row = nullptr;  // NoRow row pointers; null when empty

  TRowMatrix() = default;
  TRowMatrix(const TRowMatrix&) = delete;
  TRowMatrix& operator=(const TRowMatrix&) = delete;
  TRowMatrix(TRowMatrix&& other) noexcept;
  TRowMatrix& operator=(TRowMatrix&& other) noexcept;
  ~TRowMatrix() = default;

  // Replaces any earlier storage. Stops the run when min(nrow, block) < 1
  // or ncol < 0, before anything is allocated.
  void Allocate(int nrow, int ncol, int block);
  // Releases the storage and zeroes the four members; harmless when empty.
  void Free();

 private:
  std::vector<std::unique_ptr<T[]>> slabs_;
  std::vector<T*> row_table_;
};

struct SMatrix_int : TRowMatrix<int> {};
struct SMatrix_char : TRowMatrix<char> {};
struct SMatrix_uchar : TRowMatrix<unsigned char> {};
struct SMatrix_ushort : TRowMatrix<unsigned short> {};
struct SMatrix_bool : TRowMatrix<bool> {};
struct SMatrix_float : TRowMatrix<float> {};
struct SMatrix_double : TRowMatrix<double> {};

// Upper triangle of an n x n array: row i holds columns i .. n - 1 and is
// addressed with the column index itself (Row[i][j], j >= i). Consecutive
// rows share a slab while it holds at most n x block cells.
template <typename T>
struct TUpperMatrix {
  int NoRow = 0;
  int NoCol = 0;
  int BlockRows = 0;
  T** Row = nullptr;

  TUpperMatrix() = default;
  TUpperMatrix(const TUpperMatrix&) = delete;
  TUpperMatrix& operator=(const TUpperMatrix&) = delete;
  ~TUpperMatrix() = default;

  // Stops the run when n < 1 or block < 1.
  void Allocate(int n, int block);
  void Free();

 private:
  std::vector<std::unique_ptr<T[]>> slabs_;
  std::vector<T*> row_table_;
};

struct SUHMatrix_float : TUpperMatrix<float> {};
struct SUHMatrix_double : TUpperMatrix<double> {};

// Rows and columns rounded up to whole multiples of block (NoRow and NoCol
// are the rounded sizes); slabs of block rows.
template <typename T>
struct TBlockMatrix {
  int NoRow = 0;
  int NoCol = 0;
  int BlockRows = 0;
  T** Row = nullptr;

  TBlockMatrix() = default;
  TBlockMatrix(const TBlockMatrix&) = delete;
  TBlockMatrix& operator=(const TBlockMatrix&) = delete;
  ~TBlockMatrix() = default;

  // Stops the run when block < 1, nrow < 1 or ncol < 1; the double variant
  // also when block exceeds nrow or ncol.
  void Allocate(int nrow, int ncol, int block);
  void Free();

 private:
  TRowMatrix<T> cells_;
};

struct SMatrixBlock_float : TBlockMatrix<float> {};
struct SMatrixBlock_double : TBlockMatrix<double> {};

#endif  // TOLVANE_SUPPORT_FUNC_MATRIX_H
