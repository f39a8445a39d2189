// Allele mask words of haplotype rows (the library masks and the search's
// query words), eight places a step where the places are consecutive bytes
// of the row, as they are for the chip SNPs of a segment of the HD chip.
// Same result as AlleleMaskWords (support/func_segm.h) in every case.
#ifndef TOLVANE_IMPUTE_POP_MASK_WORDS_H
#define TOLVANE_IMPUTE_POP_MASK_WORDS_H

#include <cstdint>

#include "support/func_segm.h"

// Bit k of x to bit 63 - k: a row's bit of place k to its mask-word bit.
inline std::uint64_t ReverseBits(std::uint64_t x) {
  x = ((x >> 1) & 0x5555555555555555ULL) | ((x & 0x5555555555555555ULL) << 1);
  x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
  return __builtin_bswap64(x);
}

// Bit 63 - k of first set where place k (k < min(n, 64)) holds allele, bit
// 63 - k of second the same for place 64 + k (k < min(n, 128) - 64), 0
// elsewhere. Place k is hap[at[k]], or hap[k] when at is null; at, when
// given, is strictly increasing over the places used. n <= 0 is fine.
void MaskWords(const char* hap, const int* at, int n, char allele, std::uint64_t& first,
               std::uint64_t& second);

// The same words of a library row: place k is row.At(at[k]), or row.At(k)
// when at is null; allele is 1 or 2 (a row holds no other).
void RowMaskWords(const SHapRowBits& row, const int* at, int n, char allele, std::uint64_t& first,
                  std::uint64_t& second);

// MaskWords of allele 1 (one1, one2) and of allele 2 (two1, two2) at once.
void MaskWordsOfBoth(const char* hap, const int* at, int n, std::uint64_t& one1,
                     std::uint64_t& one2, std::uint64_t& two1, std::uint64_t& two2);

// RowMaskWords of allele 1 (one1, one2) and of allele 2 (two1, two2) at once.
void RowMaskWordsOfBoth(const SHapRowBits& row, const int* at, int n, std::uint64_t& one1,
                        std::uint64_t& one2, std::uint64_t& two1, std::uint64_t& two2);

// The words of places from .. from + n - 1 of a row whose words over places
// 0..127 are first and second: bit 63 - k of out1 (k < min(n, 64)) and of
// out2 (64 + k < n) for place from + k, 0 elsewhere. 0 <= from, n and from
// + n <= 128. Inline: a sub-segment's library takes it for each of its
// rows, where it costs less than a call.
inline void ShiftMaskWords(std::uint64_t first, std::uint64_t second, int from, int n,
                           std::uint64_t& out1, std::uint64_t& out2) {
  // Place k is bit 63 - k of the pair read as one 128-bit word, first on top.
  if (from >= 2 * kHapMaskBits) {
    out1 = 0;
    out2 = 0;
  } else if (from >= kHapMaskBits) {
    out1 = second << (from - kHapMaskBits);
    out2 = 0;
  } else if (from > 0) {
    out1 = first << from | second >> (kHapMaskBits - from);
    out2 = second << from;
  } else {
    out1 = first;
    out2 = second;
  }
  // Only the n places asked for.
  auto top = [](int bits) { return bits <= 0 ? 0 : ~std::uint64_t{0} << (kHapMaskBits - bits); };
  out1 &= n >= kHapMaskBits ? ~std::uint64_t{0} : top(n);
  out2 &= top(n - kHapMaskBits);
}

#endif  // TOLVANE_IMPUTE_POP_MASK_WORDS_H
