// Codes to packed haplotype rows (see the header).
#include "impute/pop/code_bits.h"

#include <cstdint>

#include "support/func_bytes16.h"
#include "support/func_geno_codes.h"

namespace {

using bytes16::V16;

// Lanes (0xFF) of 16 codes whose first or second allele is 1 or 2, and the
// lanes of phased (3, 4) and of unphased (1) heterozygotes.
struct SAlleleLanes {
  V16 First1, First2, Second1, Second2, Phased, Unphased;
};

SAlleleLanes AlleleLanes(V16 c) {
  using bytes16::Equal;
  const V16 hom1 = Equal(c, geno::kHom1);
  const V16 hom2 = Equal(c, geno::kHom2);
  const V16 p12 = Equal(c, geno::kPhased12);
  const V16 p21 = Equal(c, geno::kPhased21);
  SAlleleLanes a;
  a.First1 = hom1 | p12 | Equal(c, geno::kPat1);
  a.First2 = hom2 | p21 | Equal(c, geno::kPat2);
  a.Second1 = hom1 | p21 | Equal(c, geno::kMat1);
  a.Second2 = hom2 | p12 | Equal(c, geno::kMat2);
  a.Phased = p12 | p21;
  a.Unphased = Equal(c, geno::kHet);
  return a;
}

// Lanes whose confidence is below gp_min.
V16 LowConfidence(V16 gp, int gp_min) {
  if (gp_min <= 0) return V16{};
  if (gp_min > 255) return bytes16::Splat(0xFF);
  return (V16)(gp < bytes16::Splat(static_cast<unsigned char>(gp_min)));
}

}  // namespace

void PackCodeWordTo(const unsigned char* codes, const unsigned char* gp, int gp_min, int count,
                    SCodeWord& out) {
  constexpr int kLanes = bytes16::kLanes;
  // The planes are kept apart from out until the end: out may lie over the
  // codes for all the compiler knows.
  SCodeWord w;
  auto add = [&](V16 c, const unsigned char* g, int p) {
    if (g != nullptr) {
      const V16 low = LowConfidence(bytes16::Load(g), gp_min);
      c = (c & ~low) | (bytes16::Splat(geno::kMissing) & low);
    }
    const SAlleleLanes a = AlleleLanes(c);
    w.First1 |= bytes16::LaneBits(a.First1) << p;
    w.First2 |= bytes16::LaneBits(a.First2) << p;
    w.Second1 |= bytes16::LaneBits(a.Second1) << p;
    w.Second2 |= bytes16::LaneBits(a.Second2) << p;
    w.Unphased |= bytes16::LaneBits(a.Unphased) << p;
  };
  int p = 0;
  for (; p + kLanes <= count; p += kLanes)
    add(bytes16::Load(codes + p), gp != nullptr ? gp + p : nullptr, p);
  if (p < count && count >= kLanes) {
    // The last 16 codes again: those read before set the same bits again.
    const int at = count - kLanes;
    add(bytes16::Load(codes + at), gp != nullptr ? gp + at : nullptr, at);
  } else if (p < count) {
    // Fewer than 16 codes, in full lanes: missing codes after them set no
    // bit.
    unsigned char c[kLanes];
    unsigned char g[kLanes];
    for (int k = 0; k < kLanes; ++k) {
      c[k] = k < count ? codes[k] : geno::kMissing;
      g[k] = k < count && gp != nullptr ? gp[k] : 0;
    }
    add(bytes16::Load(c), gp != nullptr ? g : nullptr, 0);
  }
  out.First1 = w.First1;
  out.First2 = w.First2;
  out.Second1 = w.Second1;
  out.Second2 = w.Second2;
  out.Unphased = w.Unphased;
}

SCodeWord PackCodeWord(const unsigned char* codes, const unsigned char* gp, int gp_min, int count) {
  SCodeWord out;
  PackCodeWordTo(codes, gp, gp_min, count, out);
  return out;
}

SUnknownPair SplitCodeBits(const unsigned char* codes, const unsigned char* gp, int gp_min,
                           CAlleleBits& rows, int r) {
  return SplitWords(rows, r, [&](int w, int count) {
    const int from = w * CAlleleBits::kWordBits;
    return PackCodeWord(codes + from, gp != nullptr ? gp + from : nullptr, gp_min, count);
  });
}
