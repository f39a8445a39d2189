// Up to 64 confidences as eight bit planes, so that the positions below any
// threshold come out of a few word operations: a source whose threshold
// changes from segment to segment can be packed once and split at each
// segment's own threshold without reading its bytes again.
#ifndef TOLVANE_IMPUTE_POP_CONFIDENCE_PLANES_H
#define TOLVANE_IMPUTE_POP_CONFIDENCE_PLANES_H

#include <cstdint>

#include "support/func_bytes16.h"

struct SConfidencePlanes {
  static constexpr int kBits = 8;
  std::uint64_t Bit[kBits] = {};  // bit k of plane b: bit b of confidence k
};

// The planes of gp[0..count-1] (0 <= count <= 64) written to out, word by
// word (a packing into its place in a larger store does not go through a
// copy that reads the words back wider than they were written); bits from
// count on are 0.
inline void PackConfidencePlanesTo(const unsigned char* gp, int count, SConfidencePlanes& out) {
  constexpr int kLanes = bytes16::kLanes;
  for (std::uint64_t& w : out.Bit) w = 0;
  auto add = [&](bytes16::V16 v, int p) {
    for (int b = 0; b < SConfidencePlanes::kBits; ++b) {
      const unsigned char bit = static_cast<unsigned char>(1u << b);
      out.Bit[b] |= bytes16::LaneBits(bytes16::Equal(v & bytes16::Splat(bit), bit)) << p;
    }
  };
  int p = 0;
  for (; p + kLanes <= count; p += kLanes) add(bytes16::Load(gp + p), p);
  if (p < count) {
    unsigned char tail[kLanes] = {};
    for (int k = p; k < count; ++k) tail[k - p] = gp[k];
    add(bytes16::Load(tail), p);
    // The lanes past count held 0 and set no bit.
  }
}

// The planes of gp[0..count-1] (0 <= count <= 64); bits from count on are 0.
inline SConfidencePlanes PackConfidencePlanes(const unsigned char* gp, int count) {
  SConfidencePlanes out;
  PackConfidencePlanesTo(gp, count, out);
  return out;
}

// The least confidence at the positions of at (bit k for confidence k), or
// 255 when at is 0: BelowMask(c, t) & at is 0 exactly when t is at most
// this. The planes from the top bit down keep the positions with a 0 there
// whenever there are some.
inline int LeastConfidence(const SConfidencePlanes& c, std::uint64_t at) {
  if (at == 0) return 255;
  int least = 0;
  for (int b = SConfidencePlanes::kBits - 1; b >= 0; --b) {
    const std::uint64_t zero = at & ~c.Bit[b];
    if (zero != 0)
      at = zero;
    else
      least |= 1 << b;
  }
  return least;
}

// Bit k set where confidence k is below t: the planes compared from the top
// bit down, as long as the higher bits are equal to t's.
inline std::uint64_t BelowMask(const SConfidencePlanes& c, int t) {
  if (t <= 0) return 0;
  if (t > 255) return ~std::uint64_t{0};
  std::uint64_t below = 0;
  std::uint64_t equal = ~std::uint64_t{0};
  for (int b = SConfidencePlanes::kBits - 1; b >= 0; --b) {
    const std::uint64_t x = c.Bit[b];
    if (((t >> b) & 1) != 0) {
      below |= equal & ~x;
      equal &= x;
    } else {
      equal &= ~x;
    }
  }
  return below;
}

#endif  // TOLVANE_IMPUTE_POP_CONFIDENCE_PLANES_H
