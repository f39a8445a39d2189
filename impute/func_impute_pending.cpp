// Steps of the imputation whose work is still to come. Each keeps its place
// in the chromosome step and does nothing yet, so that every chromosome is
// still read, checked and written; the Mendelian check writes its block of
// zero counts, as a run without checks does.
#include <cstdint>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "impute/func_impute.h"

void CImpute::GetPopTargetList() {}
void CImpute::GetAncPop() {}
void CImpute::ResetUHap() {}
void CImpute::SplitChr2Segm() {}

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
void CImpute::ImputeFromAnc(bool first) { (void)first; }
void CImpute::FillInAlleleFrq(double share) { (void)share; }
void CImpute::ImputePopChr() {}
