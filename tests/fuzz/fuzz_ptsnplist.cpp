// Fuzz target: the parentage test's SNP list file, read for a small
// population as the choice of the test SNPs (with their per-chromosome
// counts and places in the chips' work-file blocks).
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "parentage/func_parentagetest.h"
#include "tests/fuzz/fuzz_run_support.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMO& mo = fuzz_run::Population();
  CParentTest& pt = fuzz_run::ParentTest(mo);
  pt.PTChip = 0;
  pt.PTSNPListFile = fuzz_support::WriteInput("snps.txt", data, size);
  pt.PTSNP.clear();
  fuzz_support::RunReader([&] { pt.GetSNPIdx(); });
  return 0;
}
