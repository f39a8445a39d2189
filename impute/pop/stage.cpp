// The population stage of the chromosome step: family phase that cannot be
// trusted is dropped, the pseudo pedigree takes the parents' place, listed
// animals lose their phase, family-filled calls get confidence 254, every
// chip's windows run (densest chip first, largest window first; windows of
// more than 1500 chip SNPs on a thinned pseudo chip), what is still missing
// is filled from allele frequencies, calls below gp_thresh are hidden, and
// the pedigree is switched back.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_genotype_prg.h"
#include "data/func_pedigree.h"
#include "impute/family/family.h"
#include "impute/func_impute.h"
#include "support/func_geno_codes.h"
#include "support/func_utilities.h"

namespace {

constexpr int kMaxModeOneWindow = 1500;  // chip SNPs of a window run on its own chip
constexpr int kMaxChipSources = 10000;
constexpr int kParentHDPrg = 10;
constexpr int kOwnHDPrg = 8;
constexpr double kMaxMissFam = 0.3;
constexpr double kMinHapAccuracy = 0.5;

}  // namespace

// An animal whose family phase rests on no genotyped or real parent and on
// few HD progeny, or whose phasing accuracy is low, loses it.
bool CImpute::FamilyPhaseUntrusted(int i) const {
  const SRecord& rec = *LGI[i].Rec;
  const int s = rec.Sire->Chip;
  const int d = rec.Dam->Chip;
  const bool anchored = s > 0 || d > 0 || (s != 0 && d != 0);
  const SEHIStat& e = EHI[static_cast<size_t>(i)];
  if (!anchored) {
    const bool few_prg = family::NoPrgOnChip(*rec.Sire, HDChip) < kParentHDPrg &&
                         family::NoPrgOnChip(*rec.Dam, HDChip) < kParentHDPrg &&
                         family::NoPrgOnChip(rec, HDChip) < kOwnHDPrg;
    if (few_prg || e.MissFam > kMaxMissFam) return true;
  }
  return rec.Chip != 0 && e.HapAccuracy <= kMinHapAccuracy;
}

void CImpute::DropFamilyPhase() {
  for (int i = 1; i <= NoLGI; ++i) {
    if ((LGI[i].PopRole & 2) == 0 || !FamilyPhaseUntrusted(i)) continue;
    DropRowPhase(Gtyp[i], NoSNPChr);
    int missing = 0;
    for (int k = 0; k < NoSNPChr; ++k) missing += Gtyp[i][k] == geno::kMissing;
    EHI[static_cast<size_t>(i)].MissFam = Divide(missing, NoSNPChr);
  }
}

// Exchanges every record's parents with its pseudo parents (an exchange
// twice restores them) and sets the list's parent rows from them. A record
// without pseudo parents keeps its own.
void CImpute::SwapPseudoPedigree() {
  const int no_anim = Opt->Ped->NoAnim;
  for (int a = 1; a <= no_anim; ++a) {
    SRecord& rec = Rec[a];
    if (rec.PseudoSire == nullptr || rec.PseudoDam == nullptr) continue;
    std::swap(rec.Sire, rec.PseudoSire);
    std::swap(rec.Dam, rec.PseudoDam);
  }
  for (int i = 1; i <= NoLGI; ++i) {
    LGI[i].SireLGI = LGI[i].Rec->Sire->LGIIdx;
    LGI[i].DamLGI = LGI[i].Rec->Dam->LGIIdx;
  }
}

void CImpute::SetFamilyConfidence() {
  for (int i = 1; i <= NoLGI; ++i)
    for (int k = 0; k < NoSNPChr; ++k)
      if (GP[i][k] != conf::kObserved)
        GP[i][k] = geno::IsCall(Gtyp[i][k]) ? conf::kFamilyFilled : conf::kNone;
}

// Library sources of chip c: the reference list for the HD chip, else the
// chip's first 10,000 target animals and then the reference list.
void CImpute::MakeChipTgtList(int c) {
  Pop.ChipTgtList.clear();
  if (c != HDChip) {
    for (int i = 1; i <= NoLGI && static_cast<int>(Pop.ChipTgtList.size()) < kMaxChipSources; ++i)
      if (LGI[i].Rec->Chip == c && (LGI[i].PopRole & 2) != 0) Pop.ChipTgtList.push_back(i);
  }
  Pop.ChipTgtList.insert(Pop.ChipTgtList.end(), RefList.begin(), RefList.end());
  Pop.NoChipTgt = static_cast<int>(Pop.ChipTgtList.size());
}

// Entry 0 of ChipOrder: every step-th SNP of chip c, t of them. Returns false
// when the window is skipped (t would be 0).
bool CImpute::ThinPseudoChip(int c, const SSegmInfo& w, int& t) {
  const int n = Chr[CurChr].NoSNPChip[c];
  const std::int64_t t64 = static_cast<std::int64_t>(n) * kMaxModeOneWindow / w.NoSNP;
  t = static_cast<int>(t64);
  if (t < 1) return false;
  const int first = Chr[CurChr].FirstSNP;
  for (int k = 0; k < NoSNPChr; ++k) SNPMap[first + k]->ChipOrder[0] = 0;
  int m = 0;
  int p = 0;
  double x = 0.0;
  const double step = static_cast<double>(n) / t;
  for (int k = 0; k < NoSNPChr && p < t; ++k) {
    SSNPInfo* snp = SNPMap[first + k];
    if (snp->ChipOrder[c] <= 0) continue;
    ++m;
    if (m > x) {
      ++p;
      x += step;
      snp->ChipOrder[0] = p;
    }
  }
  if (p < t) Abort("ErrorCode: 17625\n");
  return true;
}

void CImpute::RunChipWindows(int c) {
  for (SSegmInfo& w : Pop.ChrSw[c]) {
    SWindowRun how;
    how.Chip = w.SegmChip;
    how.Subsegm = w.NoSNP >= Subsegm[c];
    how.OwnChipPositions = true;
    how.KeepSettled = true;
    if (w.NoSNP <= kMaxModeOneWindow) {
      PopMode = 1;
      PopImpute(w, how);
      continue;
    }
    int t = 0;
    if (!ThinPseudoChip(c, w, t)) continue;
    SSegmInfo pseudo;
    pseudo.StartSNP = 0;
    pseudo.EndSNP = NoSNPChr - 1;
    pseudo.NoChipSNP = t;
    pseudo.NoSNP = kMaxModeOneWindow;
    pseudo.SegmChip = 0;
    pseudo.Overlap = w.Overlap;
    pseudo.Similarity = w.Similarity;
    PopMode = 2;
    PopImpute(pseudo, how);
  }
  DropSettled();
  PopMode = 1;
}

void CImpute::ImputePopChr() {
  const CMO& opt = *Opt;
  if (opt.FamImpOn) DropFamilyPhase();
  if (opt.PseudoPedOn) SwapPseudoPedigree();
  ResetUHap();
  InitCHaplo(0);

  const int no_chip = SNPList->NoChip;
  std::vector<int> order(static_cast<size_t>(no_chip) + 1, 0);
  for (int c = 1; c <= no_chip; ++c) order[static_cast<size_t>(c)] = c;
  QSort_Idx_d(1, no_chip, SNPList->NoSNPChip, order.data());

  if (opt.NoHapLibFile > 0) ReadLibSection();
  SetFamilyConfidence();
  for (int k = 1; k <= no_chip; ++k) {
    const int c = order[static_cast<size_t>(k)];
    if (SkipChip[c] || !SNPList->ChipGtyp[c]) continue;
    MakeChipTgtList(c);
    if (Pop.NoChipTgt > 0 || c == HDChip) RunChipWindows(c);
    Pop.ChipTgtList.clear();
    Pop.NoChipTgt = 0;
  }
  // The library threads end with the windows: nothing after them, and no
  // later fork, finds them.
  Pop.Workers.Stop();
  FillInAlleleFrq(0.5);
  if (GPThresh > 0) {
    for (int i = 1; i <= NoLGI; ++i)
      for (int k = 0; k < NoSNPChr; ++k)
        if (GP[i][k] < GPThresh) Gtyp[i][k] = geno::kMissing;
  }
  if (opt.PseudoPedOn) SwapPseudoPedigree();
}
