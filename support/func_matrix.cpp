#include "support/func_matrix.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "support/func_utilities.h"

namespace {

[[noreturn]] void AbortBlockSize() {
  Abort("Matrix allocation: Bloack size must be larger than zero.\n");
}

[[noreturn]] void AbortNegativeColumns() {
  Abort("Matrix allocation: Number of columns must not be negative.\n");
}

// A slab of cells, zeroed. Never empty, so row pointers are never null even
// when a row has no cells.
template <typename T>
std::unique_ptr<T[]> NewSlab(std::size_t cells) {
  return std::make_unique<T[]>(std::max<std::size_t>(cells, 1));
}

// Releases the slabs and the row table of matrix m and empties it. Storage is
// released even when an owner has zeroed the members by hand.
template <typename Matrix, typename T>
void ReleaseSlabs(Matrix& m, std::vector<std::unique_ptr<T[]>>& slabs, std::vector<T*>& table) {
  std::vector<std::unique_ptr<T[]>>().swap(slabs);
  std::vector<T*>().swap(table);
  m.NoRow = m.NoCol = m.BlockRows = 0;
  m.Row = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- rows

// Starts empty and takes the storage over by the move assignment.
template <typename T>
TRowMatrix<T>::TRowMatrix(TRowMatrix&& other) noexcept {
  *this = std::move(other);
}

template <typename T>
TRowMatrix<T>& TRowMatrix<T>::operator=(TRowMatrix&& other) noexcept {
  if (this != &other) {
    Free();
    NoRow = other.NoRow;
    NoCol = other.NoCol;
    BlockRows = other.BlockRows;
    Row = other.Row;
    slabs_ = std::move(other.slabs_);
    row_table_ = std::move(other.row_table_);
    other.Free();
  }
  return *this;
}

template <typename T>
void TRowMatrix<T>::Allocate(int nrow, int ncol, int block) {
  const int block_rows = std::min(nrow, block);
  if (block_rows < 1) AbortBlockSize();
  if (ncol < 0) AbortNegativeColumns();
  Free();
  NoRow = nrow;
  NoCol = ncol;
  BlockRows = block_rows;
  row_table_.assign(static_cast<std::size_t>(nrow), nullptr);
  slabs_.reserve(static_cast<std::size_t>((nrow + block_rows - 1) / block_rows));
  // Slabs of BlockRows rows, the last one holding what remains.
  for (int first = 0; first < nrow; first += block_rows) {
    const int rows = std::min(block_rows, nrow - first);
    slabs_.push_back(NewSlab<T>(static_cast<std::size_t>(rows) * static_cast<std::size_t>(ncol)));
    T* cell = slabs_.back().get();
    for (int i = first; i < first + rows; i++, cell += ncol)
      row_table_[static_cast<std::size_t>(i)] = cell;
  }
  Row = row_table_.data();
}

template <typename T>
void TRowMatrix<T>::Free() {
  ReleaseSlabs(*this, slabs_, row_table_);
}

template struct TRowMatrix<int>;
template struct TRowMatrix<char>;
template struct TRowMatrix<unsigned char>;
template struct TRowMatrix<unsigned short>;
template struct TRowMatrix<bool>;
template struct TRowMatrix<float>;
template struct TRowMatrix<double>;

// ---------------------------------------------------------------- upper triangle

template <typename T>
void TUpperMatrix<T>::Allocate(int n, int block) {
  if (n < 1 || block < 1) AbortBlockSize();
  Free();
  NoRow = NoCol = n;
  BlockRows = std::min(n, block);
  row_table_.assign(static_cast<std::size_t>(n), nullptr);
  const long long slab_limit = static_cast<long long>(n) * block;
  int first = 0;
  while (first < n) {
    // Take rows while the slab stays within n x block cells (row `first`
    // alone always fits, having n - first <= n cells).
    long long cells = 0;
    int end = first;
    while (end < n && cells + (n - end) <= slab_limit) cells += n - end++;
    // The slab starts with `first` unused cells, so that Row[i] = start of
    // row i minus i stays inside the slab for every row of it.
    slabs_.push_back(NewSlab<T>(static_cast<std::size_t>(first) + static_cast<std::size_t>(cells)));
    T* slab = slabs_.back().get();
    std::size_t pos = static_cast<std::size_t>(first);
    for (int i = first; i < end; i++) {
      row_table_[static_cast<std::size_t>(i)] = slab + (pos - static_cast<std::size_t>(i));
      pos += static_cast<std::size_t>(n - i);
    }
    first = end;
  }
  Row = row_table_.data();
}

template <typename T>
void TUpperMatrix<T>::Free() {
  ReleaseSlabs(*this, slabs_, row_table_);
}

template struct TUpperMatrix<float>;
template struct TUpperMatrix<double>;

// ---------------------------------------------------------------- whole blocks

namespace {

int RoundUpToMultiple(int n, int block) {
  return static_cast<int>((static_cast<long long>(n) + block - 1) / block * block);
}

}  // namespace

template <typename T>
void TBlockMatrix<T>::Allocate(int nrow, int ncol, int block) {
  if (block < 1 || nrow < 1 || ncol < 1) AbortBlockSize();
  // Only the double variant refuses a block larger than the array; the float
  // one pads the array up to one block.
  if (std::is_same<T, double>::value && (block > nrow || block > ncol)) {
    Abort("Matrix allocation: The size of bolck is larger than the number of rows or columns.\n");
  }
  Free();
  cells_.Allocate(RoundUpToMultiple(nrow, block), RoundUpToMultiple(ncol, block), block);
  NoRow = cells_.NoRow;
  NoCol = cells_.NoCol;
  BlockRows = cells_.BlockRows;
  Row = cells_.Row;
}

template <typename T>
void TBlockMatrix<T>::Free() {
  cells_.Free();
  NoRow = NoCol = BlockRows = 0;
  Row = nullptr;
}

template struct TBlockMatrix<float>;
template struct TBlockMatrix<double>;
