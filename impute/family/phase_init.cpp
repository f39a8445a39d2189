// Pedigree phasing, set-up: the phase that observed homozygous parents make
// certain (InitCHaplo, before the progeny fill), and the phase scores every
// list animal starts the refinement with (InitHaplo_Ped).
#include <algorithm>
#include <cassert>
#include <cstdint>

#include "data/func_genotype_prg.h"
#include "data/func_pedigree.h"
#include "impute/family/lane_scan.h"
#include "impute/family/phase.h"
#include "impute/func_impute.h"
#include "support/func_bytes16.h"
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

// Sixteen SNPs at a time: the score of each lane chosen from its code and
// the parents' codes by masks, in the order of ParentScore.
phase::SScoreCounts phase::ScoreRow(unsigned char* row, const unsigned char* sire,
                                    const unsigned char* dam, int n) {
  using bytes16::Equal;
  using bytes16::Splat;
  using bytes16::V16;
  SScoreCounts ct;
  int k = 0;
  for (; k + bytes16::kLanes <= n; k += bytes16::kLanes) {
    const V16 code = bytes16::Load(row + k);
    // A parent not in the list reads as code 7, which decides nothing.
    const V16 s = sire != nullptr ? bytes16::Load(sire + k) & Splat(kCodeMask) : Splat(kCodeMask);
    const V16 d = dam != nullptr ? bytes16::Load(dam + k) & Splat(kCodeMask) : Splat(kCodeMask);
    const V16 s1 = Equal(s, kHom1), s2 = Equal(s, kHom2);
    const V16 d1 = Equal(d, kHom1) & ~(s1 | s2), d2 = Equal(d, kHom2) & ~(s1 | s2);
    const V16 told = s1 | s2 | d1 | d2;
    const V16 parent_score = ((s1 | d2) & Splat(kScoreMax)) | (~told & Splat(kScoreUndecided));
    const V16 het = Equal(code, kHet), hom1 = Equal(code, kHom1), hom2 = Equal(code, kHom2);
    const V16 score = (hom1 & Splat(kScoreMax)) | (het & parent_score) |
                      (~(hom1 | hom2 | het) & Splat(kScoreUndecided));
    bytes16::Store((V16)(score << kScoreShift) | code, row + k);
    const std::uint32_t het_bits = family::LaneBits(het);
    if (het_bits != 0 && ct.FirstHet < 0) ct.FirstHet = k + __builtin_ctz(het_bits);
    ct.Het += __builtin_popcount(het_bits);
    ct.Scored += __builtin_popcount(family::LaneBits(het & told));
  }
  for (; k < n; ++k) {
    const unsigned char code = row[k];
    int score = kScoreUndecided;
    if (code == kHom1) score = kScoreMax;
    if (code == kHom2) score = 0;
    if (code == kHet) {
      if (ct.FirstHet < 0) ct.FirstHet = k;
      ++ct.Het;
      score = ParentScore(sire, dam, k);
      if (score != kScoreUndecided) ++ct.Scored;
    }
    row[k] = Pack(code, score);
  }
  return ct;
}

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
    // Codes 6..9 do not fit the three code bits; none exists before the
    // last ancestor pass.
    assert(std::all_of(row, row + NoSNPChr, [](unsigned char c) { return c <= phase::kMissing; }));
    const unsigned char* sire = LGI[a].SireLGI > 0 ? Gtyp[LGI[a].SireLGI] : nullptr;
    const unsigned char* dam = LGI[a].DamLGI > 0 ? Gtyp[LGI[a].DamLGI] : nullptr;
    const SScoreCounts ct = phase::ScoreRow(row, sire, dam, NoSNPChr);
    const int het_ct = ct.Het, scored_ct = ct.Scored, first_het = ct.FirstHet;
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
