// Progeny fill (ImputeFromPrg): a parent's missing calls are inferred from
// the alleles its genotyped progeny received, checked against each progeny,
// and written through FillIn. Progeny that contradict the inferred calls
// too often are wrongly linked: the link is cut and the parent done again.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_genotype_prg.h"
#include "impute/family/family.h"
#include "impute/func_impute.h"
#include "support/func_utilities.h"

namespace {

using family::kMissing;

constexpr int kMaxSelected = 499;           // progeny selected per parent
constexpr int kMinAlleles = 12;             // transmitted alleles for a homozygous call
constexpr int kMinAllelesAdded = 4;         // ... in the pass of the added animals
constexpr double kMaleXMinor = 0.15001;     // minor share below which a male's X call is made
constexpr double kHomMinor = 0.0333;        // minor share below which a parent is homozygous
constexpr double kHetMinor = 0.0999;        // minor share above which a parent is heterozygous
constexpr int kMinSelectedToCut = 9;        // fewer selected: a bad progeny blocks the fill
constexpr double kSNPConflictShare = 0.07;  // of the selected, conflicting at a SNP

// The progeny of B to count from, HD chip first, then the other chips (never
// added animals), each in list order; on the sex chromosome a male B has no
// sons to count. Into imp.Fam.WorkList.
void SelectPrg(CImpute& imp, int b) {
  imp.Fam.WorkList.clear();
  const SRecord& rec = *imp.LGI[b].Rec;
  for (int pass = 0; pass < 2; ++pass)
    family::ForEachPrg(family::PrgListOf(rec), [&](int p) {
      const SRecord& prg = *imp.LGI[p].Rec;
      const bool on_hd = prg.Chip == imp.HDChip;
      if (static_cast<int>(imp.Fam.WorkList.size()) >= kMaxSelected) return;
      if ((pass == 0) != on_hd || prg.Chip <= 0) return;
      if (family::CarriesNoXOf(imp, prg, rec)) return;
      imp.Fam.WorkList.push_back(p);
    });
}

// Provisional calls of B from the allele counts into B's row and the allele
// rows; B's row must be all missing.
void ProvisionalCalls(CImpute& imp, int b, int min_alleles) {
  const bool x_male = imp.IsXMale(imp.LGI[b].Rec->Sex);
  unsigned char* row = imp.Gtyp[b];
  char* first = imp.Fam.AlleleRow[0].data();
  char* second = imp.Fam.AlleleRow[1].data();
  for (int k = 0; k < imp.NoSNPChr; ++k) {
    const int a1 = imp.Fam.PrgAllele[0][static_cast<size_t>(k)];
    const int a2 = imp.Fam.PrgAllele[1][static_cast<size_t>(k)];
    const int total = a1 + a2;
    const double minor = Divide(std::min(a1, a2), total);
    const char major = a1 > a2 ? 1 : 2;
    char s = 0;
    char d = 0;
    if (x_male) {
      if (total >= min_alleles && minor < kMaleXMinor) s = d = major;
    } else if (total >= 2) {
      if (minor < kHomMinor && total >= min_alleles) {
        s = d = major;
      } else if (minor > kHetMinor) {
        s = 1;
        d = 2;
      }
    }
    first[k] = s;
    second[k] = d;
    if (s != 0) row[k] = static_cast<unsigned char>(family::CallOf(s, d));
  }
}

// Cuts the link between progeny p and its parent B everywhere it is kept.
void CutLink(CImpute& imp, int b, int p) {
  SRecord& rec = *imp.LGI[p].Rec;
  SRecord& parent = *imp.LGI[b].Rec;
  if (family::IsMale(parent)) {
    rec.Sire = &imp.Rec[0];
    rec.PseudoSire = &imp.Rec[0];
    imp.LGI[p].SireLGI = 0;
  } else {
    rec.Dam = &imp.Rec[0];
    rec.PseudoDam = &imp.Rec[0];
    imp.LGI[p].DamLGI = 0;
  }
  if (parent.PrgInfo == nullptr) return;
  const size_t chip = static_cast<size_t>(rec.Chip);
  if (chip < parent.PrgInfo->NoPrgChip.size()) --parent.PrgInfo->NoPrgChip[chip];
  parent.PrgInfo->PrgList.Remove(p);
}

// Checks each selected progeny against B's provisional calls, counting
// conflicts per SNP into Fam.SNPCount[0]. Returns true when a link was cut; with
// too few progeny to judge, a bad one clears both allele rows instead.
bool CheckSelected(CImpute& imp, int b) {
  const bool male = family::IsMale(*imp.LGI[b].Rec);
  const int n = imp.NoSNPChr;
  int* conflicts = imp.Fam.SNPCount[0].data();
  std::fill(conflicts, conflicts + n, 0);
  const unsigned char* brow = imp.Gtyp[b];
  char* code = imp.Fam.ConflictRow.data();
  const int no_sel = static_cast<int>(imp.Fam.WorkList.size());
  bool cut = false;
  for (int p : imp.Fam.WorkList) {
    imp.IsCompatible1(p, code, male ? 2 : 1);
    const unsigned char* prow = imp.Gtyp[p];
    int compared = 0;
    int conf = 0;
    for (int k = 0; k < n; ++k) {
      if (prow[k] >= kMissing || brow[k] >= kMissing) continue;
      ++compared;
      if (code[k] == 0) continue;
      ++conf;
      ++conflicts[k];
    }
    if (Divide(conf, compared) <= imp.PrgConflictShare) continue;
    if (no_sel < kMinSelectedToCut) {
      std::fill(imp.Fam.AlleleRow[0].begin(), imp.Fam.AlleleRow[0].end(), 0);
      std::fill(imp.Fam.AlleleRow[1].begin(), imp.Fam.AlleleRow[1].end(), 0);
      return false;
    }
    CutLink(imp, b, p);
    cut = true;
  }
  return cut;
}

// One parent B of the progeny fill; false when B is skipped or done, true
// when a link was cut and B must be done again.
bool FillParent(CImpute& imp, int b, bool added, int min_prg) {
  const SRecord& rec = *imp.LGI[b].Rec;
  const CLLGPrg* list = family::PrgListOf(rec);
  if (list == nullptr || list->Count < min_prg || (added && rec.Chip != 0) ||
      imp.EHI[static_cast<size_t>(b)].MissFam <= family::kMinMissFill)
    return false;
  SelectPrg(imp, b);
  if (static_cast<int>(imp.Fam.WorkList.size()) < min_prg) return false;
  const bool male = family::IsMale(rec);
  std::fill(imp.Fam.PrgAllele[0].begin(), imp.Fam.PrgAllele[0].end(), 0);
  std::fill(imp.Fam.PrgAllele[1].begin(), imp.Fam.PrgAllele[1].end(), 0);
  for (int p : imp.Fam.WorkList) {
    const SRecord& prg = *imp.LGI[p].Rec;
    const SRecord* other = male ? prg.Dam : prg.Sire;
    const int mode = other == nullptr || other->Chip <= 0 ? -1 : male ? 0 : 1;
    imp.GetHapPrg(p, nullptr, mode);
  }
  const int n = imp.NoSNPChr;
  unsigned char* row = imp.Gtyp[b];
  memcpy(imp.Fam.BackupRow.data(), row, static_cast<size_t>(n));
  memset(row, kMissing, static_cast<size_t>(n));
  ProvisionalCalls(imp, b, added ? kMinAllelesAdded : kMinAlleles);
  const bool cut = CheckSelected(imp, b);
  memcpy(row, imp.Fam.BackupRow.data(), static_cast<size_t>(n));
  if (cut) return true;
  // SNPs where too many progeny contradict the provisional call give nothing.
  const int most = MyRound(kSNPConflictShare * static_cast<double>(imp.Fam.WorkList.size()));
  for (int k = 0; k < n; ++k) {
    if (imp.Fam.SNPCount[0][static_cast<size_t>(k)] <= most) continue;
    imp.Fam.AlleleRow[0][static_cast<size_t>(k)] = 0;
    imp.Fam.AlleleRow[1][static_cast<size_t>(k)] = 0;
  }
  imp.FillIn(b, male, imp.Fam.AlleleRow[0].data(), imp.Fam.AlleleRow[1].data(),
             CImpute::kKeepUnphased, CImpute::kFullCallsOnly);
  imp.EHI[static_cast<size_t>(b)].MissFam = family::MissShare(row, n);
  if (rec.Chip == 0) family::ForEachPrg(list, [&](int p) { imp.InitHaploOne(p, b, male ? 0 : 1); });
  return false;
}

}  // namespace

void CImpute::GetHapPrg(int progeny, int* het, int mode) {
  const unsigned char* row = Gtyp[progeny];
  const unsigned char* on_chip = ChipSNP[static_cast<size_t>(LGI[progeny].Rec->Chip)].data();
  int* a1 = Fam.PrgAllele[0].data();
  int* a2 = Fam.PrgAllele[1].data();
  // Allele carried to the progeny per code (0 none): phased codes count only
  // when the other parent's allele is known from genotypes.
  const char by_mode[3][5] = {{1, 0, 2, 1, 2}, {1, 0, 2, 2, 1}, {1, 0, 2, 0, 0}};
  const char* allele = by_mode[mode < 0 ? 2 : mode];
  for (int k = 0; k < NoSNPChr; ++k) {
    const int c = row[k];
    if (!on_chip[k] || c >= kMissing) continue;
    a1[k] += allele[c] == 1;
    a2[k] += allele[c] == 2;
    if (het != nullptr && (c == 1 || (mode < 0 && family::IsHet(c)))) ++het[k];
  }
}

void CImpute::InitHaploOne(int animal, int parent, char side) {
  if (parent == 0) return;
  unsigned char* row = Gtyp[animal];
  const unsigned char* prow = Gtyp[parent];
  const unsigned char from_0 = side == 0 ? 3 : 4;  // the phase a parent's 0 gives
  for (int k = 0; k < NoSNPChr; ++k) {
    if (row[k] != 1) continue;
    if (prow[k] == 0) row[k] = from_0;
    if (prow[k] == 2) row[k] = static_cast<unsigned char>(7 - from_0);
  }
}

void CImpute::ImputeFromPrg(bool added, int min_nprg) {
  FitFamilyWork();
  const int n_anim = NoLGI;
  std::vector<int> order(static_cast<size_t>(n_anim) + 1);
  std::vector<int> hd_prg(static_cast<size_t>(n_anim) + 1, 0);
  std::iota(order.begin(), order.end(), 0);
  for (int a = 1; a <= n_anim; ++a)
    hd_prg[static_cast<size_t>(a)] = family::NoPrgOnChip(*LGI[a].Rec, HDChip);
  QSort_Idx_d(1, n_anim, hd_prg.data(), order.data());
  for (int i = 1; i <= n_anim; ++i) {
    const int b = order[static_cast<size_t>(i)];
    while (FillParent(*this, b, added, min_nprg)) {
    }
  }
}
