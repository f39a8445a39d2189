// Fuzz target: the four ID-list readers, each given the input as its list
// for a small population: population imputation's target and reference
// lists and the list of animals whose phase is reset, and the parentage
// test's target list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "impute/func_impute.h"
#include "parentage/func_parentagetest.h"
#include "support/func_matrix.h"
#include "tests/fuzz/fuzz_run_support.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMO& mo = fuzz_run::Population();
  const std::string list = fuzz_support::WriteInput("ids.txt", data, size);
  CImpute& imp = *mo.Imp;

  mo.TargetFiles = {list};
  mo.NoTargetFile = 1;
  imp.TargetOn = true;
  fuzz_support::RunReader([&] { imp.GetPopTargetList(); });

  mo.RefFiles = {list};
  mo.NoRefFile = 1;
  mo.RefFromFile = 1;
  fuzz_support::RunReader([&] { imp.GetAncPop(); });

  mo.ResetUHapFiles = {list};
  mo.NoResetUHapFile = 1;
  mo.FamImpOn = true;
  imp.ResetUHapOn = true;
  imp.CurChr = 1;
  imp.NoSNPChr = mo.Genotype->Chr[1].NoSNP;
  if (imp.Gtyp == nullptr) {
    imp.GtypMat.Allocate(imp.NoLGI + 1, imp.NoSNPChr, SlabRows(imp.NoSNPChr));
    imp.Gtyp = imp.GtypMat.Row;
  }
  for (int i = 0; i <= imp.NoLGI; ++i)
    for (int k = 0; k < imp.NoSNPChr; ++k) imp.Gtyp[i][k] = static_cast<unsigned char>(k % 10);
  fuzz_support::RunReader([&] { imp.ResetUHap(); });

  CParentTest& pt = fuzz_run::ParentTest(mo);
  pt.PTTargetOn = true;
  mo.PTTargetFiles = {list};
  mo.NoPTTargetFile = 1;
  fuzz_support::RunReader([&] { pt.GetPTestTargetList(); });
  return 0;
}
