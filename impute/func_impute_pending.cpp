// Steps of the imputation whose work is still to come. Each keeps its place
// in the chromosome step and does nothing yet, so that every chromosome is
// still read, checked and written; the Mendelian check writes its block of
// zero counts, as a run without checks does.
#include <cstdint>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"

void CImpute::RemoveMErr(bool remove, bool after, bool save) {
  (void)remove;
  (void)after;
  MErrTotal = SMErrTotal{};
  if (save) {
    const std::vector<std::int32_t> no_error(static_cast<size_t>(NoSNPChr), 0);
    AppendSNPErrStat(no_error.data());
  }
}

void CImpute::RemoveMErr0k() {}
void CImpute::ImputeFromParent() {}
void CImpute::ImputeFromPrg(bool added, int min_nprg) {
  (void)added;
  (void)min_nprg;
}
void CImpute::InitCHaplo(int min_nprg) { (void)min_nprg; }
void CImpute::InitHaplo_Ped() {}
void CImpute::ReconstructHaplo_Ped() {}
void CImpute::AssignHap() {}
void CImpute::ImputeFromAnc(bool first) { (void)first; }
void CImpute::RunBeagle() {}
void CImpute::RunImpute2() {}
void CImpute::RunPedImpute() {}

// The one-SNP Mendelian test that the population fill asks; the family
// steps' checks build on the same rule.
int CImpute::IsCompatible(int animal, int snp, int code, int check) const {
  if (code >= 5) return 0;
  const SLGI& e = LGI[animal];
  auto hom = [](int c) { return c == 3 || c == 4 ? 1 : c; };
  const int c = hom(code);
  const int s = check == 0 || check == 2 ? hom(Gtyp[e.SireLGI][snp]) : 5;
  const int d = check == 0 || check == 1 ? hom(Gtyp[e.DamLGI][snp]) : 5;
  if (IsChrX && e.Rec->Sex == 'm') {
    if (c == 1) return 4;
    if (check == 3 || check == 2 || d >= 5) return 0;
    return (c == 0 && d == 2) || (c == 2 && d == 0) ? 2 : 0;
  }
  if (check == 3) return 0;
  if (c == 1) return (s == 0 && d == 0) || (s == 2 && d == 2) ? 5 : 0;
  const int other = c == 0 ? 2 : 0;
  return (s == other ? 1 : 0) + (d == other ? 2 : 0);
}

// Until chromosomes run in jobs of their own, they run here one after the
// other; the result files are the same.
void CImpute::DoParallel() {
  for (int chr = 1; chr <= Opt->Genotype->NoChr; ++chr) DoChr(chr);
}
