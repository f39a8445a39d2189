// Mask words eight bytes a step (see the header).
#include "impute/pop/mask_words.h"

#include <cstring>

#include "support/func_segm.h"

namespace {

constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
// Bit 8i of each byte i (i = 0 first in memory) to bit 7 - i of the top byte.
constexpr std::uint64_t kGatherReversed = 0x8040201008040201ULL;
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Bit 7 - i set where byte i of p[0..7] equals allele.
inline std::uint64_t EightPlaces(const char* p, char allele) {
  std::uint64_t x = 0;
  memcpy(&x, p, 8);
  if (!kLittleEndian) x = __builtin_bswap64(x);
  const std::uint64_t t = x ^ (static_cast<unsigned char>(allele) * kEachByte);
  const std::uint64_t nonzero = ((t & kLow7) + kLow7) | t;
  const std::uint64_t equal = (~nonzero & kHighBits) >> 7;
  return (equal * kGatherReversed) >> 56;
}

// Word of places from .. to - 1 (to - from <= 64) of consecutive bytes p.
std::uint64_t ConsecutiveWord(const char* p, int count, char allele) {
  std::uint64_t w = 0;
  int k = 0;
  for (; k + 8 <= count; k += 8) w |= EightPlaces(p + k, allele) << (56 - k);
  for (; k < count; ++k) w |= static_cast<std::uint64_t>(p[k] == allele) << (63 - k);
  return w;
}

// Bit k of x to bit 63 - k.
std::uint64_t ReverseBits(std::uint64_t x) {
  x = ((x >> 1) & 0x5555555555555555ULL) | ((x & 0x5555555555555555ULL) << 1);
  x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
  return __builtin_bswap64(x);
}

}  // namespace

void MaskWords(const char* hap, const int* at, int n, char allele, std::uint64_t& first,
               std::uint64_t& second) {
  const int used = n < 2 * kHapMaskBits ? n : 2 * kHapMaskBits;
  if (used <= 0) {
    first = 0;
    second = 0;
    return;
  }
  const bool consecutive = at == nullptr || at[used - 1] - at[0] == used - 1;
  if (!consecutive) {
    AlleleMaskWords(hap, at, n, allele, first, second);
    return;
  }
  const char* p = hap + (at != nullptr ? at[0] : 0);
  const int in_first = used < kHapMaskBits ? used : kHapMaskBits;
  first = ConsecutiveWord(p, in_first, allele);
  second = used > kHapMaskBits ? ConsecutiveWord(p + kHapMaskBits, used - kHapMaskBits, allele) : 0;
}

void RowMaskWords(const SHapRowBits& row, const int* at, int n, char allele, std::uint64_t& first,
                  std::uint64_t& second) {
  first = 0;
  second = 0;
  const int used = n < 2 * kHapMaskBits ? n : 2 * kHapMaskBits;
  if (used <= 0) return;
  const std::uint64_t* plane = allele == 1 ? row.One : row.Two;
  const bool consecutive = at == nullptr || at[used - 1] - at[0] == used - 1;
  if (consecutive) {
    // The places are a stretch of the row: its words, mirrored.
    const SHapRowBits part = row.From(at != nullptr ? at[0] : 0, used);
    const std::uint64_t* p = allele == 1 ? part.One : part.Two;
    first = ReverseBits(part.Word(p, 0));
    if (used > kHapMaskBits) second = ReverseBits(part.Word(p, 1));
    return;
  }
  // No branch on the bits read: they are as good as random.
  const int shift = row.Shift;
  auto bits = [&](int from, int to) {
    std::uint64_t w = 0;
    for (int k = from; k < to; ++k) {
      const int b = shift + at[k];
      w |= ((plane[b >> 6] >> (b & 63)) & 1u) << (63 - (k - from));
    }
    return w;
  };
  first = bits(0, used < kHapMaskBits ? used : kHapMaskBits);
  if (used > kHapMaskBits) second = bits(kHapMaskBits, used);
}

namespace {

// The words of both alleles at scattered places k < n (n <= 128), place k
// read by allele_at(k); no branch on the alleles read, which are as good as
// random.
template <typename AlleleAt>
void ScatteredWordsOfBoth(int n, AlleleAt allele_at, std::uint64_t& one1, std::uint64_t& one2,
                          std::uint64_t& two1, std::uint64_t& two2) {
  std::uint64_t one[2] = {0, 0};
  std::uint64_t two[2] = {0, 0};
  for (int k = 0; k < n; ++k) {
    const unsigned a = allele_at(k);
    const int bit = 63 - (k & 63);
    one[k >> 6] |= static_cast<std::uint64_t>(a == 1) << bit;
    two[k >> 6] |= static_cast<std::uint64_t>(a == 2) << bit;
  }
  one1 = one[0];
  one2 = one[1];
  two1 = two[0];
  two2 = two[1];
}

bool Consecutive(const int* at, int used) {
  return used <= 0 || at == nullptr || at[used - 1] - at[0] == used - 1;
}

// The words of both alleles at the first n places of at: one_allele(allele,
// first, second) where the places are a stretch, which reads words, else
// place by place through allele_at(k).
template <typename OneAllele, typename AlleleAt>
void WordsOfBoth(const int* at, int n, OneAllele one_allele, AlleleAt allele_at,
                 std::uint64_t& one1, std::uint64_t& one2, std::uint64_t& two1,
                 std::uint64_t& two2) {
  const int used = n < 2 * kHapMaskBits ? n : 2 * kHapMaskBits;
  if (Consecutive(at, used)) {
    one_allele(1, one1, one2);
    one_allele(2, two1, two2);
    return;
  }
  ScatteredWordsOfBoth(used, allele_at, one1, one2, two1, two2);
}

}  // namespace

void MaskWordsOfBoth(const char* hap, const int* at, int n, std::uint64_t& one1,
                     std::uint64_t& one2, std::uint64_t& two1, std::uint64_t& two2) {
  WordsOfBoth(
      at, n,
      [&](char allele, std::uint64_t& first, std::uint64_t& second) {
        MaskWords(hap, at, n, allele, first, second);
      },
      [&](int k) { return static_cast<unsigned>(static_cast<unsigned char>(hap[at[k]])); }, one1,
      one2, two1, two2);
}

void RowMaskWordsOfBoth(const SHapRowBits& row, const int* at, int n, std::uint64_t& one1,
                        std::uint64_t& one2, std::uint64_t& two1, std::uint64_t& two2) {
  const int shift = row.Shift;
  WordsOfBoth(
      at, n,
      [&](char allele, std::uint64_t& first, std::uint64_t& second) {
        RowMaskWords(row, at, n, allele, first, second);
      },
      [&](int k) {
        const int b = shift + at[k];
        return static_cast<unsigned>(((row.One[b >> 6] >> (b & 63)) & 1u) |
                                     (((row.Two[b >> 6] >> (b & 63)) & 1u) << 1));
      },
      one1, one2, two1, two2);
}

void ShiftMaskWords(std::uint64_t first, std::uint64_t second, int from, int n, std::uint64_t& out1,
                    std::uint64_t& out2) {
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
