// Pedigree phasing, final assignment (AssignHap): scores become codes 3 and
// 4, animals whose phase switches too often against a parent's are
// unphased, and every score is cleared, leaving only codes in the rows.
#include <cmath>
#include <cstdint>

#include "data/func_genotype_prg.h"
#include "data/func_pedigree.h"
#include "impute/family/family.h"
#include "impute/family/lane_scan.h"
#include "impute/family/phase.h"
#include "impute/func_impute.h"
#include "support/func_bytes16.h"
#include "support/func_utilities.h"

namespace {

using namespace phase;

constexpr int kLastScoreOf21 = 12;  // scores up to 12 give 4, from 19 on 3
constexpr int kFirstScoreOf12 = 19;
constexpr int kKeepPhaseFromPrg = 14;  // animals with this many progeny keep their phase
constexpr double kMinHapAccuracy = 0.2;

bool IsPhasedOrHet(int code) { return code == kHet || code == kPhased12 || code == kPhased21; }

// The switch ladder: too many switches, or too large a share of them.
bool TooManySwitches(int s, int n) {
  const double share = Divide(s, n);
  return (s > 50 && share > 0.05) || (s > 10 && share > 0.08) || (s > 5 && share > 0.25);
}

// Every heterozygote back to unphased with an undecided score.
void Unphase(unsigned char* row, int n) {
  for (int k = 0; k < n; ++k)
    if (IsPhasedOrHet(Code(row[k]))) row[k] = Pack(kHet, kScoreUndecided);
}

// (2 |score/30 - 0.5|)^2 by score.
struct SDevTable {
  double Sq[32];
  SDevTable() {
    for (int s = 0; s < 32; ++s) {
      const double dev = 2.0 * std::fabs(s / static_cast<double>(kScoreMax) - 0.5);
      Sq[s] = dev * dev;
    }
  }
};

bool IsPhasedOrHetByte(unsigned char b) { return IsPhasedOrHet(Code(b)); }
bytes16::V16 PhasedOrHetLanes(bytes16::V16 x) {
  const bytes16::V16 code = x & bytes16::Splat(kCodeMask);
  return bytes16::Equal(code, kHet) | bytes16::InRange(code, kPhased12, kPhased21);
}

// Mean over the heterozygotes of (2 |score/30 - 0.5|)^2, clearing every
// score; 1 for a row with calls but no heterozygote, 0 without calls. The
// sum is taken in SNP order, then the scores are cleared.
double AccuracyAndClear(const SDevTable& dev, unsigned char* row, int n) {
  double sum = 0.0;
  int het_ct = 0;
  family::ForEachPassing(row, n, PhasedOrHetLanes, IsPhasedOrHetByte, [&](int k) {
    sum += dev.Sq[Score(row[k])];
    ++het_ct;
  });
  int call_ct = 0;
  bytes16::V16 lanes = {};
  int k = bytes16::ForEachBlock(
      n,
      [&](int at) {
        const bytes16::V16 code = bytes16::Load(row + at) & bytes16::Splat(kCodeMask);
        lanes -= (bytes16::V16)(code <= bytes16::Splat(kPhased21));
        bytes16::Store(code, row + at);
      },
      [&] {
        call_ct += bytes16::SumLanes(lanes);
        lanes = bytes16::V16{};
      });
  for (; k < n; ++k) {
    const int code = Code(row[k]);
    call_ct += code <= kPhased21;
    row[k] = static_cast<unsigned char>(code);
  }
  if (het_ct == 0 && call_ct > 0) return 1.0;
  return Divide(sum, het_ct);
}

}  // namespace

// Sixteen SNPs at a time: the heterozygous lanes with a decided score take
// the phased code, the score kept.
void phase::PhaseByScore(unsigned char* row, int n) {
  using bytes16::Splat;
  using bytes16::V16;
  int k = 0;
  for (; k + bytes16::kLanes <= n; k += bytes16::kLanes) {
    const V16 x = bytes16::Load(row + k);
    const V16 het = bytes16::Equal(x & Splat(kCodeMask), kHet);
    const V16 score = x >> kScoreShift;
    const V16 to21 = het & (V16)(score <= Splat(kLastScoreOf21));
    const V16 to12 = het & (V16)(score >= Splat(kFirstScoreOf12));
    const V16 scored = x & Splat(static_cast<unsigned char>(~kCodeMask));
    bytes16::Store((x & ~(to21 | to12)) | ((scored | Splat(kPhased21)) & to21) |
                       ((scored | Splat(kPhased12)) & to12),
                   row + k);
  }
  for (; k < n; ++k) {
    if (Code(row[k]) != kHet) continue;
    const int score = Score(row[k]);
    if (score <= kLastScoreOf21) row[k] = Pack(kPhased21, score);
    if (score >= kFirstScoreOf12) row[k] = Pack(kPhased12, score);
  }
}

// Sixteen SNPs at a time: the lanes whose origin is known and those of
// origin 2 as bits; the walk over the known ones in order counts.
void phase::CountSwitches(const unsigned char* par, const unsigned char* row, int n, int side,
                          int& switches, int& pairs) {
  using bytes16::Equal;
  using bytes16::Splat;
  using bytes16::V16;
  const unsigned char own1 = side == 0 ? kPhased12 : kPhased21;  // gives allele 1 on side
  const unsigned char own2 = side == 0 ? kPhased21 : kPhased12;
  switches = 0;
  pairs = 0;
  int last = 0;  // origin of the last SNP whose origin is known
  auto count = [&](int origin) {
    if (last != 0) {
      ++pairs;
      switches += origin != last;
    }
    last = origin;
  };
  int k = 0;
  for (; k + bytes16::kLanes <= n; k += bytes16::kLanes) {
    const V16 pc = bytes16::Load(par + k) & Splat(kCodeMask);
    const V16 rc = bytes16::Load(row + k) & Splat(kCodeMask);
    const V16 p12 = Equal(pc, kPhased12), p21 = Equal(pc, kPhased21);
    const V16 a1 = Equal(rc, kHom1) | Equal(rc, own1);
    const V16 a2 = Equal(rc, kHom2) | Equal(rc, own2);
    const V16 known = (p12 | p21) & (a1 | a2);
    const V16 first = (a1 & p12) | (a2 & p21);  // the allele of the parent's first haplotype
    std::uint32_t bits = family::LaneBits(known);
    const std::uint32_t second = family::LaneBits(known & ~first);
    while (bits != 0) {
      const int lane = __builtin_ctz(bits);
      count(1 + static_cast<int>((second >> lane) & 1));
      bits &= bits - 1;
    }
  }
  for (; k < n; ++k) {
    const int pc = Code(par[k]);
    if (pc != kPhased12 && pc != kPhased21) continue;
    const int allele = family::AlleleOf(Code(row[k]), side + 1);
    if (allele == 0) continue;
    count(allele == (pc == kPhased12 ? 1 : 2) ? 1 : 2);
  }
}

void CImpute::GetNoCO(int parent, int animal, int side, int& switches, int& pairs) const {
  switches = -1;
  pairs = -1;
  if (parent <= 0 || IsXMale(LGI[parent].Rec->Sex)) return;
  switches = 0;
  pairs = 0;
  phase::CountSwitches(Gtyp[parent], Gtyp[animal], NoSNPChr, side, switches, pairs);
}

// Each animal's switch counts are taken and judged before the next animal
// is counted, so a rejected parent's phase is already gone when its progeny
// are counted against it.
void CImpute::AssignHap() {
  for (int a = 1; a <= NoLGI; ++a) phase::PhaseByScore(Gtyp[a], NoSNPChr);
  for (int a = 1; a <= NoLGI; ++a) {
    SEHIStat& e = EHI[static_cast<size_t>(a)];
    int sire_s = 0, sire_n = 0, dam_s = 0, dam_n = 0;
    GetNoCO(LGI[a].SireLGI, a, 0, sire_s, sire_n);
    GetNoCO(LGI[a].DamLGI, a, 1, dam_s, dam_n);
    e.SwitchSire = sire_s;
    e.SwitchDam = dam_s;
    if (PrgListCount(*LGI[a].Rec) >= kKeepPhaseFromPrg) continue;
    if (!TooManySwitches(sire_s, sire_n) && !TooManySwitches(dam_s, dam_n)) continue;
    e.UncertainPhase = e.Hetero;
    Unphase(Gtyp[a], NoSNPChr);
    if (e.SwitchSire > 0) e.SwitchSire = 0;
    if (e.SwitchDam > 0) e.SwitchDam = 0;
  }
  const SDevTable dev;
  for (int a = 1; a <= NoLGI; ++a) {
    SEHIStat& e = EHI[static_cast<size_t>(a)];
    unsigned char* row = Gtyp[a];
    e.HapAccuracy = AccuracyAndClear(dev, row, NoSNPChr);
    if (e.HapAccuracy >= kMinHapAccuracy) continue;
    e.UncertainPhase = e.Hetero;
    e.HapAccuracy = 0.0;
    for (int k = 0; k < NoSNPChr; ++k) row[k] = geno::DropPhase(row[k]);
  }
}
