// Mask screens of the haplotype search (see the header).
#include "impute/pop/search_screen.h"

#include <cstddef>
#include <cstring>

std::uint64_t SearchMaskBlock(const std::uint64_t* mask1, const std::uint64_t* mask2, int from,
                              int no_hap, std::uint64_t w1, std::uint64_t w2) {
  if (from >= no_hap) return 0;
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
  std::uint64_t m = 0x00000000FFFFFFFFull;
  for (int j = 32; j != 0; j >>= 1, m ^= m << j) {
    for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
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
  std::uint64_t a[kSearchBlock] = {};
  for (int i = 0; i < n; ++i) a[kSearchBlock - 1 - i] = mask[from + i];
  Transpose64(a);
  for (int c = 0; c < kSearchBlock; ++c) col[c] = a[kSearchBlock - 1 - c];
}

}  // namespace

std::vector<std::uint64_t> MaskColumns(const std::uint64_t* mask1, const std::uint64_t* mask2,
                                       int no_hap) {
  const int no_col = mask2 != nullptr ? 2 * kSearchBlock : kSearchBlock;
  const int no_block = (no_hap + kSearchBlock - 1) / kSearchBlock;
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

std::uint64_t SearchColumnBlock(const std::uint64_t* cols, int no_col, int from, int no_hap,
                                std::uint64_t w1, std::uint64_t w2) {
  if (from >= no_hap) return 0;
  const int n = no_hap - from < kSearchBlock ? no_hap - from : kSearchBlock;
  const std::uint64_t rows = ~std::uint64_t{0} >> (kSearchBlock - n);
  const std::uint64_t* block = cols + static_cast<std::size_t>(from / kSearchBlock) * no_col;
  std::uint64_t rejected = 0;
  for (; w1 != 0; w1 &= w1 - 1) {
    rejected |= block[__builtin_ctzll(w1)];
    if (rejected == rows) return 0;
  }
  for (; w2 != 0; w2 &= w2 - 1) {
    rejected |= block[kSearchBlock + __builtin_ctzll(w2)];
    if (rejected == rows) return 0;
  }
  return rows & ~rejected;
}

bool PackAlleles(const char* row, int len, std::uint64_t* one, std::uint64_t* two) {
  constexpr std::uint64_t kLow = 0x0101010101010101ull;
  // Gathers the low bits of the eight bytes of x into bits 0..7 (byte k to
  // bit k): each byte's bit lands in the top byte at its own place.
  constexpr std::uint64_t kGather = 0x0102040810204080ull;
  std::uint64_t odd = 0;
  const int words = PlaneWords(len);
  for (int w = 0; w < words; ++w) {
    std::uint64_t o = 0;
    std::uint64_t t = 0;
    const int from = w * kPlaneBits;
    const int n = len - from < kPlaneBits ? len - from : kPlaneBits;
    auto add = [&](std::uint64_t x, int k) {
      odd |= x & ~(kLow | kLow << 1);
      o |= ((x & kLow) * kGather >> 56) << k;
      t |= (((x >> 1) & kLow) * kGather >> 56) << k;
    };
    int k = 0;
    for (; k + 8 <= n; k += 8) {
      std::uint64_t x;
      memcpy(&x, row + from + k, 8);
      add(x, k);
    }
    if (k < n) {
      std::uint64_t x = 0;
      memcpy(&x, row + from + k, static_cast<std::size_t>(n - k));
      add(x, k);
    }
    if ((o & t) != 0) return false;  // a byte 3
    one[w] = o;
    two[w] = t;
  }
  return odd == 0;
}

bool ComparePlanes(const std::uint64_t* q1, const std::uint64_t* q2, const std::uint64_t* r1,
                   const std::uint64_t* r2, int words, int allowed, int& unknown) {
  int clashes = 0;
  int open = 0;
  for (int w = 0; w < words; ++w) {
    clashes += __builtin_popcountll((q1[w] & r2[w]) | (q2[w] & r1[w]));
    if (clashes > allowed) return false;
    open += __builtin_popcountll((q1[w] | q2[w]) & ~(r1[w] | r2[w]));
  }
  unknown = open;
  return true;
}
