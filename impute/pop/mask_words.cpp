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

// The words of one plane of part, a stretch of used places (0 < used <=
// 128) of a row: its words, mirrored.
void StretchWords(const SHapRowBits& part, const std::uint64_t* plane, int used,
                  std::uint64_t& first, std::uint64_t& second) {
  first = ReverseBits(part.Word(plane, 0));
  second = used > kHapMaskBits ? ReverseBits(part.Word(plane, 1)) : 0;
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
    const SHapRowBits part = row.From(at != nullptr ? at[0] : 0, used);
    StretchWords(part, allele == 1 ? part.One : part.Two, used, first, second);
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

bool Consecutive(const int* at, int used) {
  return used <= 0 || at == nullptr || at[used - 1] - at[0] == used - 1;
}

// The words of both alleles at scattered places k < used (used <= 128):
// bits(k, one, two) gives place k's two plane bits, allele 1 being one
// without two and allele 2 two without one. No branch on the bits read,
// which are as good as random; each place is shifted in at the bottom, so
// the first of a word ends on its top bit.
template <typename PlaneBits>
void ScatteredWordsOfBoth(int used, PlaneBits bits, std::uint64_t& one1, std::uint64_t& one2,
                          std::uint64_t& two1, std::uint64_t& two2) {
  std::uint64_t one[2] = {0, 0};
  std::uint64_t two[2] = {0, 0};
  for (int part = 0; part < 2; ++part) {
    const int from = part * kHapMaskBits;
    const int to = used < from + kHapMaskBits ? used : from + kHapMaskBits;
    if (to <= from) break;
    std::uint64_t o = 0;
    std::uint64_t t = 0;
    for (int k = from; k < to; ++k) {
      std::uint64_t o_bit = 0;
      std::uint64_t t_bit = 0;
      bits(k, o_bit, t_bit);
      o = (o << 1) | o_bit;
      t = (t << 1) | t_bit;
    }
    one[part] = o << (kHapMaskBits - (to - from));
    two[part] = t << (kHapMaskBits - (to - from));
  }
  one1 = one[0] & ~two[0];
  one2 = one[1] & ~two[1];
  two1 = two[0] & ~one[0];
  two2 = two[1] & ~one[1];
}

int UsedPlaces(int n) { return n < 2 * kHapMaskBits ? n : 2 * kHapMaskBits; }

}  // namespace

void MaskWordsOfBoth(const char* hap, const int* at, int n, std::uint64_t& one1,
                     std::uint64_t& one2, std::uint64_t& two1, std::uint64_t& two2) {
  const int used = UsedPlaces(n);
  if (Consecutive(at, used)) {
    MaskWords(hap, at, n, 1, one1, one2);
    MaskWords(hap, at, n, 2, two1, two2);
    return;
  }
  ScatteredWordsOfBoth(
      used,
      [&](int k, std::uint64_t& one, std::uint64_t& two) {
        const char a = hap[at[k]];
        one = a == 1;
        two = a == 2;
      },
      one1, one2, two1, two2);
}

void RowMaskWordsOfBoth(const SHapRowBits& row, const int* at, int n, std::uint64_t& one1,
                        std::uint64_t& one2, std::uint64_t& two1, std::uint64_t& two2) {
  const int used = UsedPlaces(n);
  if (used <= 0) {
    one1 = one2 = two1 = two2 = 0;
    return;
  }
  if (Consecutive(at, used)) {
    // Both planes of one stretch.
    const SHapRowBits part = row.From(at != nullptr ? at[0] : 0, used);
    StretchWords(part, part.One, used, one1, one2);
    StretchWords(part, part.Two, used, two1, two2);
    return;
  }
  const int shift = row.Shift;
  ScatteredWordsOfBoth(
      used,
      [&](int k, std::uint64_t& one, std::uint64_t& two) {
        const int b = shift + at[k];
        one = (row.One[b >> 6] >> (b & 63)) & 1u;
        two = (row.Two[b >> 6] >> (b & 63)) & 1u;
      },
      one1, one2, two1, two2);
}
