// Fuzz target: a haplotype library file, read as haplotypes and as
// diplotypes into the library sections of the chromosome work files of a
// small population, and each chromosome's section read back as population
// imputation reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "impute/func_impute.h"
#include "tests/fuzz/fuzz_run_support.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string lib_path = fuzz_support::WriteInput("lib.txt", data, size);
  for (bool diplotype : {false, true}) {
    CMO mo;
    fuzz_run::SetUp(mo);
    mo.HapLibFiles = {lib_path};
    mo.NoHapLibFile = 1;
    mo.HapLibDiplotype = diplotype;
    fuzz_support::RunReader([&] {
      fuzz_run::ReadData(mo);
      fuzz_run::Prepare(mo);
      CImpute& imp = *mo.Imp;
      for (int chr = 1; chr <= mo.Genotype->NoChr; ++chr) {
        imp.CurChr = chr;
        imp.NoSNPChr = mo.Genotype->Chr[chr].NoSNP;
        imp.ReadLibSection();
      }
    });
    mo.FreeMem();
  }
  return 0;
}
