// Codes to haplotype alleles sixteen at a time (see the header).
#include "impute/pop/code_split.h"

#include "data/func_haplib_section.h"
#include "support/func_bytes16.h"
#include "support/func_geno_codes.h"

SCodeSplit SplitCodeRow(const unsigned char* codes, int n, char* first, char* second) {
  using bytes16::Equal;
  using bytes16::V16;
  const V16 one = bytes16::Splat(1);
  const V16 two = bytes16::Splat(2);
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
        const V16 is3 = Equal(c, geno::kPhased12);
        const V16 is4 = Equal(c, geno::kPhased21);
        const V16 hom1 = Equal(c, geno::kHom1);
        const V16 hom2 = Equal(c, geno::kHom2);
        const V16 a = ((hom1 | is3 | Equal(c, geno::kPat1)) & one) |
                      ((hom2 | is4 | Equal(c, geno::kPat2)) & two);
        const V16 b = ((hom1 | is4 | Equal(c, geno::kMat1)) & one) |
                      ((hom2 | is3 | Equal(c, geno::kMat2)) & two);
        bytes16::Store(a, reinterpret_cast<unsigned char*>(first + at));
        bytes16::Store(b, reinterpret_cast<unsigned char*>(second + at));
        lanes1 -= Equal(a, 0);
        lanes2 -= Equal(b, 0);
        phased -= is3 | is4;
        unphased -= Equal(c, geno::kHet);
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
    first[k] = known ? kFirstAllele[c] : 0;
    second[k] = known ? kSecondAllele[c] : 0;
    unknown1 += first[k] == 0;
    unknown2 += second[k] == 0;
    r.Phased += c == geno::kPhased12 || c == geno::kPhased21;
    r.Unphased += c == geno::kHet;
  }
  r.KnownFirst = n - unknown1;
  r.KnownSecond = n - unknown2;
  return r;
}
