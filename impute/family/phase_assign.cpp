// Pedigree phasing, final assignment (AssignHap): scores become codes 3 and
// 4, animals whose phase switches too often against a parent's are
// unphased, and every score is cleared, leaving only codes in the rows.
#include <cmath>

#include "data/func_genotype_prg.h"
#include "data/func_pedigree.h"
#include "impute/family/family.h"
#include "impute/family/phase.h"
#include "impute/func_impute.h"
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

// Mean over the heterozygotes of (2 |score/30 - 0.5|)^2, clearing every
// score; 1 for a row with calls but no heterozygote, 0 without calls.
double AccuracyAndClear(unsigned char* row, int n) {
  double sum = 0.0;
  int het_ct = 0, call_ct = 0;
  for (int k = 0; k < n; ++k) {
    const int code = Code(row[k]);
    if (code <= kPhased21) {
      ++call_ct;
      if (IsPhasedOrHet(code)) {
        const double dev = 2.0 * std::fabs(Score(row[k]) / static_cast<double>(kScoreMax) - 0.5);
        sum += dev * dev;
        ++het_ct;
      }
    }
    row[k] = static_cast<unsigned char>(code);
  }
  if (het_ct == 0 && call_ct > 0) return 1.0;
  return Divide(sum, het_ct);
}

}  // namespace

void CImpute::GetNoCO(int parent, int animal, int side, int& switches, int& pairs) const {
  switches = -1;
  pairs = -1;
  if (parent <= 0 || IsXMale(LGI[parent].Rec->Sex)) return;
  switches = 0;
  pairs = 0;
  const unsigned char* par = Gtyp[parent];
  const unsigned char* row = Gtyp[animal];
  int last = 0;  // origin of the last SNP whose origin is known
  for (int k = 0; k < NoSNPChr; ++k) {
    const int pc = Code(par[k]);
    if (pc != kPhased12 && pc != kPhased21) continue;
    const int allele = family::AlleleOf(Code(row[k]), side + 1);
    if (allele == 0) continue;
    const int origin = allele == (pc == kPhased12 ? 1 : 2) ? 1 : 2;
    if (last != 0) {
      ++pairs;
      if (origin != last) ++switches;
    }
    last = origin;
  }
}

// Each animal's switch counts are taken and judged before the next animal
// is counted, so a rejected parent's phase is already gone when its progeny
// are counted against it.
void CImpute::AssignHap() {
  for (int a = 1; a <= NoLGI; ++a) {
    unsigned char* row = Gtyp[a];
    for (int k = 0; k < NoSNPChr; ++k) {
      if (Code(row[k]) != kHet) continue;
      const int score = Score(row[k]);
      if (score <= kLastScoreOf21) row[k] = Pack(kPhased21, score);
      if (score >= kFirstScoreOf12) row[k] = Pack(kPhased12, score);
    }
  }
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
  for (int a = 1; a <= NoLGI; ++a) {
    SEHIStat& e = EHI[static_cast<size_t>(a)];
    unsigned char* row = Gtyp[a];
    e.HapAccuracy = AccuracyAndClear(row, NoSNPChr);
    if (e.HapAccuracy >= kMinHapAccuracy) continue;
    e.UncertainPhase = e.Hetero;
    e.HapAccuracy = 0.0;
    for (int k = 0; k < NoSNPChr; ++k)
      if (row[k] == kPhased12 || row[k] == kPhased21) row[k] = kHet;
  }
}
