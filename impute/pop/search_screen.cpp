// Mask screens of the haplotype search (see the header).
#include "impute/pop/search_screen.h"

#include <cstddef>

// Each row is tested in turn: its bit is 1 when the query's allele-2 words meet none of the row's
// mask bits.
std::uint64_t SearchMaskBlock(const std::uint64_t* mask1, const std::uint64_t* mask2, int from,
                              int no_hap, std::uint64_t w1, std::uint64_t w2) {
  if (from >= no_hap) return 0;
  // The last block may be short: with no_hap 130 and from 128, n is 2, so only bits 0 and 1 can be
  // set.
  const int n = no_hap - from < kSearchBlock ? no_hap - from : kSearchBlock;
  std::uint64_t pass = 0;
  if (mask2 != nullptr) {
    for (int i = 0; i < n; ++i)
      pass |= static_cast<std::uint64_t>(((w1 & mask1[from + i]) | (w2 & mask2[from + i])) == 0)
              << i;
  } else {
    for (int i = 0; i < n; ++i)
      pass |= static_cast<std::uint64_t>((w1 & mask1[from + i]) == 0) << i;
  }
  return pass;
}

namespace {

// Transposes the 64 x 64 bit matrix whose row r is bit 63 - c of a[r] (in
// place: afterwards bit 63 - r of a[c] is the old bit 63 - c of a[r]), in
// six rounds of swapping ever smaller blocks.
void Transpose64(std::uint64_t* a) {
  // m picks the low half of every block that a round swaps; it starts with 32-bit halves.
  std::uint64_t m = 0x00000000FFFFFFFFull;
  // After j halves, m ^= m << j gives alternating blocks of j bits: for j 16, 0x0000FFFF0000FFFF.
  for (int j = 32; j != 0; j >>= 1, m ^= m << j) {
    // Only indexes with bit j clear are visited, each paired with k | j: for j 32, k runs 0..31
    // against 32..63.
    for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
      // t marks where the masked low blocks of a[k] differ from the high blocks of a[k | j]; the
      // two xors swap them.
      const std::uint64_t t = (a[k] ^ (a[k | j] >> j)) & m;
      a[k] ^= t;
      a[k | j] ^= t << j;
    }
  }
}

// Columns of one mask word of rows from .. from + n - 1 into col[0..63]:
// row i goes to place 63 - i, so after the transpose place 63 - c holds
// column c.
void BlockColumns(const std::uint64_t* mask, int from, int n, std::uint64_t* col) {
  // Zero-filled, so the rows past n give 0 bits in every column.
  std::uint64_t a[kSearchBlock] = {};
  // Rows are placed in reverse to match the top-bit-first layout of Transpose64; reading back in
  // reverse puts row i in bit i of column c.
  for (int i = 0; i < n; ++i) a[kSearchBlock - 1 - i] = mask[from + i];
  Transpose64(a);
  for (int c = 0; c < kSearchBlock; ++c) col[c] = a[kSearchBlock - 1 - c];
}

}  // namespace

std::vector<std::uint64_t> MaskColumns(const std::uint64_t* mask1, const std::uint64_t* mask2,
                                       int no_hap) {
  const int no_col = mask2 != nullptr ? 2 * kSearchBlock : kSearchBlock;
  const int no_block = (no_hap + kSearchBlock - 1) / kSearchBlock;
  // Block-major: each block's 64 or 128 columns lie together.
  std::vector<std::uint64_t> cols(static_cast<std::size_t>(no_block) * no_col, 0);
  for (int b = 0; b < no_block; ++b) {
    const int from = b * kSearchBlock;
    const int n = no_hap - from < kSearchBlock ? no_hap - from : kSearchBlock;
    std::uint64_t* block = cols.data() + static_cast<std::size_t>(b) * no_col;
    BlockColumns(mask1, from, n, block);
    if (mask2 != nullptr) BlockColumns(mask2, from, n, block + kSearchBlock);
  }
  return cols;
}

std::uint64_t BlockRows(int from, int no_hap) {
  const int left = no_hap - from;
  if (left <= 0) return 0;
  // With 3 rows left, ~0 >> 61 gives 0b111.
  return left >= kSearchBlock ? ~std::uint64_t{0} : ~std::uint64_t{0} >> (kSearchBlock - left);
}

int ScreenColumnWords(int no_hap) {
  const int no_block = (no_hap + kSearchBlock - 1) / kSearchBlock;
  // Rounded up to whole chunks, so ScreenChunk always reads eight words of a column: 10 blocks
  // give 16 words.
  return (no_block + kScreenChunk - 1) / kScreenChunk * kScreenChunk;
}

std::vector<std::uint64_t> ScreenColumns(const std::uint64_t* mask1, const std::uint64_t* mask2,
                                         int no_hap) {
  if (no_hap <= 0) return {};
  const int no_col = mask2 != nullptr ? 2 * kSearchBlock : kSearchBlock;
  const std::size_t col_words = static_cast<std::size_t>(ScreenColumnWords(no_hap));
  std::vector<std::uint64_t> cols(col_words * static_cast<std::size_t>(no_col), 0);
  std::uint64_t block[2 * kSearchBlock];
  for (int from = 0; from < no_hap; from += kSearchBlock) {
    const int n = no_hap - from < kSearchBlock ? no_hap - from : kSearchBlock;
    BlockColumns(mask1, from, n, block);
    if (mask2 != nullptr) BlockColumns(mask2, from, n, block + kSearchBlock);
    const std::size_t b = static_cast<std::size_t>(from / kSearchBlock);
    // Column-major: a column's block words are consecutive, so one chunk is eight adjacent words.
    for (int c = 0; c < no_col; ++c) cols[static_cast<std::size_t>(c) * col_words + b] = block[c];
  }
  return cols;
}

int QueryColumns(std::uint64_t w1, std::uint64_t w2, int* cols) {
  int n = 0;
  // Each pass clears the lowest set bit, listing columns in ascending order.
  for (; w1 != 0; w1 &= w1 - 1) cols[n++] = __builtin_ctzll(w1);
  for (; w2 != 0; w2 &= w2 - 1) cols[n++] = kSearchBlock + __builtin_ctzll(w2);
  return n;
}

void ScreenChunk(const std::uint64_t* cols, int col_words, const int* query, int no_query,
                 int chunk, int no_hap, std::uint64_t* pass) {
  // A row is rejected once any column the query reads has its bit set.
  std::uint64_t rejected[kScreenChunk] = {};
  for (int q = 0; q < no_query; ++q) {
    const std::uint64_t* col =
        cols + static_cast<std::size_t>(query[q]) * static_cast<std::size_t>(col_words) + chunk;
    // Unrolled, the chunk's words stay in registers.
#pragma GCC unroll 8
    for (int k = 0; k < kScreenChunk; ++k) rejected[k] |= col[k];
  }
  // BlockRows clears the rows past no_hap, padding blocks included, so their pass words are 0.
  for (int k = 0; k < kScreenChunk; ++k)
    pass[k] = BlockRows((chunk + k) * kSearchBlock, no_hap) & ~rejected[k];
}
