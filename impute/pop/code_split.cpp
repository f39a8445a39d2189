// Codes to haplotype alleles sixteen at a time (see the header).
#include "impute/pop/code_split.h"

#include "data/func_haplib_section.h"
#include "support/func_bytes16.h"
#include "support/func_geno_codes.h"

namespace {

// The split of SplitCodeRow (kOnChip false: every place read, on_chip not
// read) and SplitCodeRowOnChip (only the side `whole` read off the chip, the
// heterozygotes counted on it only).
template <bool kOnChip>
SCodeSplit SplitCodes(const unsigned char* codes, const unsigned char* on_chip, HapSide whole,
                      int n, char* first, char* second) {
  using bytes16::Equal;
  using bytes16::V16;
  const V16 one = bytes16::Splat(1);
  const V16 two = bytes16::Splat(2);
  const V16 all = bytes16::Splat(0xFF);
  const bool whole_first = !kOnChip || whole == HapSide::kFirst;
  const bool whole_second = !kOnChip || whole == HapSide::kSecond;
  SCodeSplit r;
  int unknown1 = 0;
  int unknown2 = 0;
  V16 lanes1 = {};
  V16 lanes2 = {};
  V16 phased = {};
  V16 unphased = {};
  int k = bytes16::ForEachBlock(
      n,
      [&](int at) {
        const V16 c = bytes16::Load(codes + at);
        const V16 chip = kOnChip ? ~Equal(bytes16::Load(on_chip + at), 0) : all;
        const V16 is3 = Equal(c, geno::kPhased12);
        const V16 is4 = Equal(c, geno::kPhased21);
        const V16 hom1 = Equal(c, geno::kHom1);
        const V16 hom2 = Equal(c, geno::kHom2);
        const V16 a = (((hom1 | is3 | Equal(c, geno::kPat1)) & one) |
                       ((hom2 | is4 | Equal(c, geno::kPat2)) & two)) &
                      (whole_first ? all : chip);
        const V16 b = (((hom1 | is4 | Equal(c, geno::kMat1)) & one) |
                       ((hom2 | is3 | Equal(c, geno::kMat2)) & two)) &
                      (whole_second ? all : chip);
        bytes16::Store(a, reinterpret_cast<unsigned char*>(first + at));
        bytes16::Store(b, reinterpret_cast<unsigned char*>(second + at));
        lanes1 -= Equal(a, 0);
        lanes2 -= Equal(b, 0);
        phased -= (is3 | is4) & chip;
        unphased -= Equal(c, geno::kHet) & chip;
      },
      [&] {
        unknown1 += bytes16::SumLanes(lanes1);
        unknown2 += bytes16::SumLanes(lanes2);
        r.Phased += bytes16::SumLanes(phased);
        r.Unphased += bytes16::SumLanes(unphased);
        lanes1 = lanes2 = phased = unphased = V16{};
      });
  for (; k < n; ++k) {
    const unsigned char c = codes[k];
    const bool known = c < geno::kCodeCt;
    const bool chip = !kOnChip || on_chip[k] != 0;
    first[k] = known && (whole_first || chip) ? kFirstAllele[c] : 0;
    second[k] = known && (whole_second || chip) ? kSecondAllele[c] : 0;
    unknown1 += first[k] == 0;
    unknown2 += second[k] == 0;
    r.Phased += chip && (c == geno::kPhased12 || c == geno::kPhased21);
    r.Unphased += chip && c == geno::kHet;
  }
  r.KnownFirst = n - unknown1;
  r.KnownSecond = n - unknown2;
  return r;
}

}  // namespace

SCodeSplit SplitCodeRow(const unsigned char* codes, int n, char* first, char* second) {
  return SplitCodes<false>(codes, nullptr, HapSide::kFirst, n, first, second);
}

SCodeSplit SplitCodeRowOnChip(const unsigned char* codes, const unsigned char* on_chip,
                              HapSide whole, int n, char* first, char* second) {
  return SplitCodes<true>(codes, on_chip, whole, n, first, second);
}

SCodeTrust TrustCodes(const unsigned char* codes, const unsigned char* gp, int n, int threshold,
                      unsigned char* work) {
  using bytes16::Equal;
  using bytes16::V16;
  SCodeTrust r;
  // gp < threshold as a byte compare: never below 1, always above 255.
  const bool none_low = threshold <= 0;
  const bool all_low = threshold > 255;
  const unsigned char at_least = static_cast<unsigned char>(none_low || all_low ? 0 : threshold);
  V16 u1 = {};
  V16 u2 = {};
  V16 phased = {};
  V16 unphased = {};
  int k = bytes16::ForEachBlock(
      n,
      [&](int at) {
        const V16 c = bytes16::Load(codes + at);
        V16 low = none_low ? V16{} : ~bytes16::AtLeast(bytes16::Load(gp + at), at_least);
        if (all_low) low = bytes16::Splat(0xFF);
        const V16 drop = low & ~bytes16::AtLeast(c, geno::kMissing);
        const V16 w = (drop & bytes16::Splat(geno::kMissing)) | (~drop & c);
        bytes16::Store(w, work + at);
        const V16 missing = Equal(w, geno::kMissing);
        u1 -= missing | Equal(w, geno::kMat1) | Equal(w, geno::kMat2);
        u2 -= missing | Equal(w, geno::kPat1) | Equal(w, geno::kPat2);
        phased -= Equal(w, geno::kPhased12) | Equal(w, geno::kPhased21);
        unphased -= Equal(w, geno::kHet);
      },
      [&] {
        r.UnknownFirst += bytes16::SumLanes(u1);
        r.UnknownSecond += bytes16::SumLanes(u2);
        r.Phased += bytes16::SumLanes(phased);
        r.Unphased += bytes16::SumLanes(unphased);
        u1 = u2 = phased = unphased = V16{};
      });
  for (; k < n; ++k) {
    const unsigned char c = codes[k];
    const unsigned char w = (geno::IsCall(c) && gp[k] < threshold) ? geno::kMissing : c;
    work[k] = w;
    r.UnknownFirst += w == geno::kMissing || w == geno::kMat1 || w == geno::kMat2;
    r.UnknownSecond += w == geno::kMissing || w == geno::kPat1 || w == geno::kPat2;
    r.Phased += w == geno::kPhased12 || w == geno::kPhased21;
    r.Unphased += w == geno::kHet;
  }
  return r;
}
