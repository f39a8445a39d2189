// Codes to haplotype alleles sixteen at a time (see the header).
#include "impute/pop/code_split.h"

#include "data/func_haplib_section.h"
#include "support/func_bytes16.h"
#include "support/func_geno_codes.h"

namespace {

using bytes16::Equal;
using bytes16::V16;

// gp < threshold as a byte compare of the confidences: never below 1,
// always above 255.
struct SLowConf {
  explicit SLowConf(int threshold)
      : NoneLow(threshold <= 0),
        AllLow(threshold > 255),
        AtLeast(static_cast<unsigned char>(NoneLow || AllLow ? 0 : threshold)) {}
  bool NoneLow;
  bool AllLow;
  unsigned char AtLeast;
};

// The codes of one block with full calls of low confidence made missing.
inline V16 TrustBlock(const unsigned char* codes, const unsigned char* gp, const SLowConf& low) {
  const V16 c = bytes16::Load(codes);
  V16 below = low.NoneLow ? V16{} : ~bytes16::AtLeast(bytes16::Load(gp), low.AtLeast);
  if (low.AllLow) below = bytes16::Splat(0xFF);
  const V16 drop = below & ~bytes16::AtLeast(c, geno::kMissing);
  return (drop & bytes16::Splat(geno::kMissing)) | (~drop & c);
}

inline unsigned char TrustCode(unsigned char c, unsigned char gp, int threshold) {
  return (geno::IsCall(c) && gp < threshold) ? geno::kMissing : c;
}

// Where a split reads its codes: codes as they are (with on_chip, the side
// `whole` everywhere and the other only where on_chip is set), or codes
// with the calls below threshold made missing, written to work first.
struct SSplitFrom {
  const unsigned char* Codes = nullptr;
  const unsigned char* OnChip = nullptr;
  HapSide Whole = HapSide::kFirst;
  const unsigned char* GP = nullptr;
  int Threshold = 0;
  unsigned char* Work = nullptr;
};

// The split of SplitCodeRow (neither flag), SplitCodeRowOnChip (kOnChip:
// heterozygotes counted on the chip only) and TrustSplitCodes (kTrust).
// high gets the codes split that are kCodeCt or above.
template <bool kOnChip, bool kTrust>
SCodeSplit SplitCodes(const SSplitFrom& from, int n, char* first, char* second, int& high) {
  const V16 one = bytes16::Splat(1);
  const V16 two = bytes16::Splat(2);
  const V16 all = bytes16::Splat(0xFF);
  const bool whole_first = !kOnChip || from.Whole == HapSide::kFirst;
  const bool whole_second = !kOnChip || from.Whole == HapSide::kSecond;
  const SLowConf low(from.Threshold);
  SCodeSplit r;
  int unknown1 = 0;
  int unknown2 = 0;
  high = 0;
  V16 lanes1 = {};
  V16 lanes2 = {};
  V16 phased = {};
  V16 unphased = {};
  V16 above = {};
  int k = bytes16::ForEachBlock(
      n,
      [&](int at) {
        V16 c;
        if (kTrust) {
          c = TrustBlock(from.Codes + at, from.GP + at, low);
          bytes16::Store(c, from.Work + at);
          above -= bytes16::AtLeast(c, geno::kCodeCt);
        } else {
          c = bytes16::Load(from.Codes + at);
        }
        const V16 chip = kOnChip ? ~Equal(bytes16::Load(from.OnChip + at), 0) : all;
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
        if (kTrust) high += bytes16::SumLanes(above);
        lanes1 = lanes2 = phased = unphased = above = V16{};
      });
  for (; k < n; ++k) {
    unsigned char c = from.Codes[k];
    if (kTrust) {
      c = TrustCode(c, from.GP[k], from.Threshold);
      from.Work[k] = c;
    }
    const bool known = c < geno::kCodeCt;
    high += !known;
    const bool chip = !kOnChip || from.OnChip[k] != 0;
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
  SSplitFrom from;
  from.Codes = codes;
  int high = 0;
  return SplitCodes<false, false>(from, n, first, second, high);
}

SCodeSplit SplitCodeRowOnChip(const unsigned char* codes, const unsigned char* on_chip,
                              HapSide whole, int n, char* first, char* second) {
  SSplitFrom from;
  from.Codes = codes;
  from.OnChip = on_chip;
  from.Whole = whole;
  int high = 0;
  return SplitCodes<true, false>(from, n, first, second, high);
}

STrustSplit TrustSplitCodes(const unsigned char* codes, const unsigned char* gp, int n,
                            int threshold, unsigned char* work, char* first, char* second) {
  SSplitFrom from;
  from.Codes = codes;
  from.GP = gp;
  from.Threshold = threshold;
  from.Work = work;
  int high = 0;
  STrustSplit r;
  r.Split = SplitCodes<false, true>(from, n, first, second, high);
  // A first allele is unknown at codes 1, 5, 8, 9 and kCodeCt on, where
  // TrustCodes counts only 5, 8, 9; the second likewise.
  r.Trust.UnknownFirst = n - r.Split.KnownFirst - r.Split.Unphased - high;
  r.Trust.UnknownSecond = n - r.Split.KnownSecond - r.Split.Unphased - high;
  r.Trust.Phased = r.Split.Phased;
  r.Trust.Unphased = r.Split.Unphased;
  return r;
}

SCodeTrust TrustCodes(const unsigned char* codes, const unsigned char* gp, int n, int threshold,
                      unsigned char* work) {
  SCodeTrust r;
  const SLowConf low(threshold);
  V16 u1 = {};
  V16 u2 = {};
  V16 phased = {};
  V16 unphased = {};
  int k = bytes16::ForEachBlock(
      n,
      [&](int at) {
        const V16 w = TrustBlock(codes + at, gp + at, low);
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
    const unsigned char w = TrustCode(codes[k], gp[k], threshold);
    work[k] = w;
    r.UnknownFirst += w == geno::kMissing || w == geno::kMat1 || w == geno::kMat2;
    r.UnknownSecond += w == geno::kMissing || w == geno::kPat1 || w == geno::kPat2;
    r.Phased += w == geno::kPhased12 || w == geno::kPhased21;
    r.Unphased += w == geno::kHet;
  }
  return r;
}
