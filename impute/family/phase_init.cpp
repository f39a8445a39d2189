// Pedigree phasing, set-up: the phase that observed homozygous parents make
// certain (InitCHaplo, before the progeny fill), and the phase scores every
// list animal starts the refinement with (InitHaplo_Ped).
#include <cassert>

#include "data/func_genotype_prg.h"
#include "data/func_pedigree.h"
#include "impute/family/phase.h"
#include "impute/func_impute.h"
#include "support/func_geno_codes.h"
#include "support/func_utilities.h"

namespace {

using namespace phase;

// Progeny with genotype rows on any chip, added animals included.
int PrgWithRows(const SRecord& rec) {
  int n = 0;
  if (rec.PrgInfo != nullptr)
    for (int c : rec.PrgInfo->NoPrgChip) n += c;
  return n;
}

// Phases the calls exactly 1 of row from one parent's observed homozygous
// calls: the parent's allele 1 gives code hom1_gives, allele 2 the other.
void PhaseFromParent(unsigned char* row, const unsigned char* par, const unsigned char* par_gp,
                     int n, unsigned char hom1_gives) {
  const unsigned char hom2_gives = hom1_gives == kPhased12 ? kPhased21 : kPhased12;
  for (int k = 0; k < n; ++k) {
    if (row[k] != kHet || par_gp[k] != conf::kObserved) continue;
    if (par[k] == kHom1) row[k] = hom1_gives;
    if (par[k] == kHom2) row[k] = hom2_gives;
  }
}

// Score of a heterozygote from its parents' codes: the sire's homozygous
// code first, then the dam's; kScoreUndecided when neither tells.
int ParentScore(const unsigned char* sire, const unsigned char* dam, int k) {
  if (sire != nullptr) {
    if (Code(sire[k]) == kHom1) return kScoreMax;
    if (Code(sire[k]) == kHom2) return 0;
  }
  if (dam != nullptr) {
    if (Code(dam[k]) == kHom1) return 0;
    if (Code(dam[k]) == kHom2) return kScoreMax;
  }
  return kScoreUndecided;
}

}  // namespace

// A parent is used when it is a real animal genotyped on a chip and in the
// list; with both usable, both need min_nprg progeny, else the animal is
// skipped. Needs GP (observed calls are those of confidence 255).
void CImpute::InitCHaplo(int min_nprg) {
  if (GP == nullptr) return;
  for (int a = 1; a <= NoLGI; ++a) {
    const int parent[2] = {LGI[a].SireLGI, LGI[a].DamLGI};
    bool usable[2] = {false, false};
    for (int side = 0; side < 2; ++side) {
      if (parent[side] <= 0) continue;
      const SRecord& rec = *LGI[parent[side]].Rec;
      usable[side] = rec.Code > 0 && rec.Chip > 0;
    }
    for (int side = 0; side < 2; ++side)
      if (usable[side] && PrgListCount(*LGI[parent[side]].Rec) < min_nprg) {
        // Both usable: both must pass; one usable: that one must.
        usable[0] = usable[1] = false;
      }
    if (usable[0]) PhaseFromParent(Gtyp[a], Gtyp[parent[0]], GP[parent[0]], NoSNPChr, kPhased12);
    if (usable[1]) PhaseFromParent(Gtyp[a], Gtyp[parent[1]], GP[parent[1]], NoSNPChr, kPhased21);
  }
}

// List order, so a parent's bytes are already scored when its progeny read
// them (the code is in the low bits either way). Heterozygous and
// uncertain-phase rates are shares of the chromosome's SNPs.
void CImpute::InitHaplo_Ped() {
  for (int a = 1; a <= NoLGI; ++a) {
    unsigned char* row = Gtyp[a];
    const unsigned char* sire = LGI[a].SireLGI > 0 ? Gtyp[LGI[a].SireLGI] : nullptr;
    const unsigned char* dam = LGI[a].DamLGI > 0 ? Gtyp[LGI[a].DamLGI] : nullptr;
    int het_ct = 0, scored_ct = 0, first_het = -1;
    for (int k = 0; k < NoSNPChr; ++k) {
      // Codes 6..9 do not fit the three code bits; none exists before the
      // last ancestor pass.
      assert(row[k] <= phase::kMissing);
      const unsigned char code = row[k];
      int score = kScoreUndecided;
      if (code == kHom1) score = kScoreMax;
      if (code == kHom2) score = 0;
      if (code == kHet) {
        if (first_het < 0) first_het = k;
        ++het_ct;
        score = ParentScore(sire, dam, k);
        if (score != kScoreUndecided) ++scored_ct;
      }
      row[k] = Pack(code, score);
    }
    // An arbitrary anchor names one haplotype paternal, so that the
    // progeny's evidence has a phase to build on.
    int uncertain_ct = het_ct - scored_ct;
    if (het_ct > 0 && scored_ct == 0 && PrgWithRows(*LGI[a].Rec) > 0) {
      row[first_het] = Pack(kHet, kScoreMax);
      --uncertain_ct;
    }
    SEHIStat& e = EHI[static_cast<size_t>(a)];
    e.Hetero = Divide(het_ct, NoSNPChr);
    e.UncertainPhase = Divide(uncertain_ct, NoSNPChr);
  }
}
