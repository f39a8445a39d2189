// Mask words of library rows at scattered places, a row word at a time (see
// the header).
#include "impute/pop/mask_gather.h"

#include <algorithm>

#include "impute/pop/mask_words.h"

namespace {

constexpr int kCompressSteps = 6;  // moves by 1, 2, 4, .., 32 places

// The moves of compressing by mask m: step i moves the bits of Move[i]
// down by 2^i places (the parallel-suffix compress).
void CompressMoves(std::uint64_t m, std::uint64_t* move) {
  std::uint64_t zeros_right = ~m << 1;
  for (int i = 0; i < kCompressSteps; ++i) {
    // Bit p of odd set when the zeros of m below p (counted in zeros_right)
    // number an odd multiple of 2^i.
    std::uint64_t odd = zeros_right ^ (zeros_right << 1);
    for (int s = 2; s < 64; s *= 2) odd ^= odd << s;
    const std::uint64_t mv = odd & m;
    move[i] = mv;
    m = (m ^ mv) | (mv >> (1 << i));
    zeros_right &= ~odd;
  }
}

// x (its bits outside the mask cleared) compressed by the mask's moves.
std::uint64_t ApplyMoves(std::uint64_t x, const std::uint64_t* move) {
  for (int i = 0; i < kCompressSteps; ++i) {
    const std::uint64_t t = x & move[i];
    x = (x ^ t) | (t >> (1 << i));
  }
  return x;
}

}  // namespace

std::uint64_t CompressBits(std::uint64_t x, std::uint64_t m) {
  std::uint64_t move[kCompressSteps];
  CompressMoves(m, move);
  return ApplyMoves(x & m, move);
}

CMaskGather::CMaskGather(const int* at, int n, int shift) : RowShift(shift) {
  const int used = std::min(n, 2 * kHapMaskBits);
  for (int k = 0; k < used; ++k) {
    const int b = shift + at[k];
    if (Parts.empty() || Parts.back().Word != b / 64) {
      SPart part{};
      part.Word = b / 64;
      part.First = k;
      Parts.push_back(part);
    }
    Parts.back().Bits |= std::uint64_t{1} << (b % 64);
  }
#if !defined(__BMI2__)
  for (SPart& part : Parts) CompressMoves(part.Bits, part.Move);
#endif
}

void CMaskGather::Gather(const std::uint64_t* plane, std::uint64_t& lo, std::uint64_t& hi) const {
  lo = 0;
  hi = 0;
  for (const SPart& part : Parts) {
#if defined(__BMI2__)
    const std::uint64_t x = __builtin_ia32_pext_di(plane[part.Word], part.Bits);
#else
    const std::uint64_t x = ApplyMoves(plane[part.Word] & part.Bits, part.Move);
#endif
    const int p = part.First;
    if (p >= kHapMaskBits) {
      hi |= x << (p - kHapMaskBits);
    } else {
      lo |= x << p;
      if (p > 0) hi |= x >> (kHapMaskBits - p);
    }
  }
}

void CMaskGather::Words(const SHapRowBits& row, std::uint64_t& one1, std::uint64_t& one2,
                        std::uint64_t& two1, std::uint64_t& two2) const {
  std::uint64_t one_lo = 0;
  std::uint64_t one_hi = 0;
  std::uint64_t two_lo = 0;
  std::uint64_t two_hi = 0;
  Gather(row.One, one_lo, one_hi);
  Gather(row.Two, two_lo, two_hi);
  // Allele 1 is plane One without plane Two, allele 2 the other way.
  one1 = ReverseBits(one_lo & ~two_lo);
  one2 = ReverseBits(one_hi & ~two_hi);
  two1 = ReverseBits(two_lo & ~one_lo);
  two2 = ReverseBits(two_hi & ~one_hi);
}
