// Codes to haplotype alleles sixteen at a time (see the header).
#include "impute/pop/code_split.h"

#include "data/func_haplib_section.h"
#include "support/func_bytes16.h"
#include "support/func_geno_codes.h"

namespace {

using bytes16::Equal;
using bytes16::V16;

// The alleles of the codes below 16 as lanes to look up, one shuffle of 16
// codes instead of a compare per code; the codes from kCodeCt on have
// none, those from 16 on are cut after the lookup.
constexpr int kTableSize = bytes16::kLanes;
static_assert(geno::kCodeCt <= kTableSize, "every code has a place in the table");
static_assert(geno::kPhased21 == geno::kPhased12 + 1, "the phased codes are one range");

struct SAlleleTable {
  unsigned char Allele[kTableSize] = {};
};

constexpr SAlleleTable MakeAlleleTable(const char (&allele)[geno::kCodeCt]) {
  SAlleleTable t;
  for (int c = 0; c < geno::kCodeCt; ++c) t.Allele[c] = static_cast<unsigned char>(allele[c]);
  return t;
}

constexpr SAlleleTable kFirstTable = MakeAlleleTable(kFirstAllele);
constexpr SAlleleTable kSecondTable = MakeAlleleTable(kSecondAllele);

// 0xFF for the codes whose allele of the haplotype is unknown after a
// trust (missing and the single alleles of the other parent), else 0.
constexpr SAlleleTable MakeUnknownTable(unsigned char other1, unsigned char other2) {
  SAlleleTable t;
  for (unsigned char c : {geno::kMissing, other1, other2}) t.Allele[c] = 0xFF;
  return t;
}

constexpr SAlleleTable kUnknownFirstTable = MakeUnknownTable(geno::kMat1, geno::kMat2);
constexpr SAlleleTable kUnknownSecondTable = MakeUnknownTable(geno::kPat1, geno::kPat2);

// The lane of each code c by table, 0 for codes from 16 on.
inline V16 LookUp(const SAlleleTable& table, V16 c) {
  return bytes16::LookUp(bytes16::Load(table.Allele), c);
}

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

// The codes c of one block with full calls of low confidence (gp) made
// missing.
inline V16 TrustBlock(V16 c, V16 gp, const SLowConf& low) {
  V16 below = low.NoneLow ? V16{} : ~bytes16::AtLeast(gp, low.AtLeast);
  if (low.AllLow) below = bytes16::Splat(0xFF);
  const V16 drop = below & ~bytes16::AtLeast(c, geno::kMissing);
  return (drop & bytes16::Splat(geno::kMissing)) | (~drop & c);
}

// The bytes that the blocks of 16 leave at the end of a row go through the
// same lane operations, counted only in the lanes of the bytes not done
// yet. A row of 16 bytes or more takes its last 16 bytes again: the bytes
// done before are written again as they were, since the operations give a
// byte they wrote when they read it back. A shorter row is read into lanes
// whose others hold a fill and stored back n bytes long.

// 0xFF in the lanes from lane on (0 <= lane <= 16), else 0.
V16 LanesFrom(int lane) {
  static const unsigned char kEdge[2 * bytes16::kLanes] = {
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return bytes16::Load(kEdge + bytes16::kLanes - lane);
}

// The n < 16 bytes at p in the first lanes, fill in the others.
V16 LoadShort(const unsigned char* p, int n, unsigned char fill) {
  unsigned char b[bytes16::kLanes];
  bytes16::Store(bytes16::Splat(fill), b);
  for (int i = 0; i < n; ++i) b[i] = p[i];
  return bytes16::Load(b);
}

// The first n < 16 lanes of v to p.
void StoreShort(V16 v, unsigned char* p, int n) {
  unsigned char b[bytes16::kLanes];
  bytes16::Store(v, b);
  for (int i = 0; i < n; ++i) p[i] = b[i];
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
  // One block: codes c (before the trust), confidences g, chip flags (when
  // kOnChip), counted in the lanes of valid; the work codes and the alleles
  // go to out_work, out_first and out_second.
  // Inlined in each of its three calls, so that the counters stay in
  // registers.
  auto block = [&](V16 c, V16 g, V16 on_chip, V16 valid, unsigned char* out_work,
                   unsigned char* out_first, unsigned char* out_second)
      __attribute__((always_inline)) {
    if (kTrust) {
      c = TrustBlock(c, g, low);
      bytes16::Store(c, out_work);
      above -= bytes16::AtLeast(c, geno::kCodeCt) & valid;
    }
    const V16 chip = kOnChip ? ~Equal(on_chip, 0) : all;
    const V16 a = LookUp(kFirstTable, c) & (whole_first ? all : chip);
    const V16 b = LookUp(kSecondTable, c) & (whole_second ? all : chip);
    bytes16::Store(a, out_first);
    bytes16::Store(b, out_second);
    lanes1 -= Equal(a, 0) & valid;
    lanes2 -= Equal(b, 0) & valid;
    phased -= bytes16::InRange(c, geno::kPhased12, geno::kPhased21) & chip & valid;
    unphased -= Equal(c, geno::kHet) & chip & valid;
  };
  auto flush = [&] {
    unknown1 += bytes16::SumLanes(lanes1);
    unknown2 += bytes16::SumLanes(lanes2);
    r.Phased += bytes16::SumLanes(phased);
    r.Unphased += bytes16::SumLanes(unphased);
    if (kTrust) high += bytes16::SumLanes(above);
    lanes1 = lanes2 = phased = unphased = above = V16{};
  };
  auto* first_bytes = reinterpret_cast<unsigned char*>(first);
  auto* second_bytes = reinterpret_cast<unsigned char*>(second);
  const int k = bytes16::ForEachBlock(
      n,
      [&](int at) {
        block(bytes16::Load(from.Codes + at), kTrust ? bytes16::Load(from.GP + at) : V16{},
              kOnChip ? bytes16::Load(from.OnChip + at) : V16{}, all,
              kTrust ? from.Work + at : nullptr, first_bytes + at, second_bytes + at);
      },
      flush);
  if (k < n) {
    if (n >= bytes16::kLanes) {
      const int at = n - bytes16::kLanes;
      block(bytes16::Load(from.Codes + at), kTrust ? bytes16::Load(from.GP + at) : V16{},
            kOnChip ? bytes16::Load(from.OnChip + at) : V16{}, LanesFrom(bytes16::kLanes - (n - k)),
            kTrust ? from.Work + at : nullptr, first_bytes + at, second_bytes + at);
    } else {
      unsigned char work[bytes16::kLanes];
      unsigned char a[bytes16::kLanes];
      unsigned char b[bytes16::kLanes];
      block(LoadShort(from.Codes, n, geno::kMissing), kTrust ? LoadShort(from.GP, n, 0) : V16{},
            kOnChip ? LoadShort(from.OnChip, n, 0) : V16{}, ~LanesFrom(n), work, a, b);
      if (kTrust) StoreShort(bytes16::Load(work), from.Work, n);
      StoreShort(bytes16::Load(a), first_bytes, n);
      StoreShort(bytes16::Load(b), second_bytes, n);
    }
    flush();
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
  const V16 all = bytes16::Splat(0xFF);
  V16 u1 = {};
  V16 u2 = {};
  V16 phased = {};
  V16 unphased = {};
  // One block of codes c and confidences g, counted in the lanes of valid.
  auto block = [&](V16 c, V16 g, V16 valid) __attribute__((always_inline)) {
    const V16 w = TrustBlock(c, g, low);
    u1 -= LookUp(kUnknownFirstTable, w) & valid;
    u2 -= LookUp(kUnknownSecondTable, w) & valid;
    phased -= bytes16::InRange(w, geno::kPhased12, geno::kPhased21) & valid;
    unphased -= Equal(w, geno::kHet) & valid;
    return w;
  };
  auto flush = [&] {
    r.UnknownFirst += bytes16::SumLanes(u1);
    r.UnknownSecond += bytes16::SumLanes(u2);
    r.Phased += bytes16::SumLanes(phased);
    r.Unphased += bytes16::SumLanes(unphased);
    u1 = u2 = phased = unphased = V16{};
  };
  const int k = bytes16::ForEachBlock(
      n,
      [&](int at) {
        bytes16::Store(block(bytes16::Load(codes + at), bytes16::Load(gp + at), all), work + at);
      },
      flush);
  if (k < n) {
    if (n >= bytes16::kLanes) {
      const int at = n - bytes16::kLanes;
      bytes16::Store(block(bytes16::Load(codes + at), bytes16::Load(gp + at),
                           LanesFrom(bytes16::kLanes - (n - k))),
                     work + at);
    } else {
      StoreShort(block(LoadShort(codes, n, geno::kMissing), LoadShort(gp, n, 0), ~LanesFrom(n)),
                 work, n);
    }
    flush();
  }
  return r;
}
