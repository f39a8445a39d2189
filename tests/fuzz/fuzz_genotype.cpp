// Fuzz target: both passes over a genotype file (the pre-scan and the
// reading into the chromosome work files) against the five-SNP map of two
// chips of the genotype tests, without and with /phased.
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "tests/fuzz/fuzz_run_support.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/unit/geno_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string map_path = [] {
    const std::string path = fuzz_support::Folder() + "map.txt";
    fuzz_support::WriteText(path, geno_test::kFiveSNPInOrder);
    return path;
  }();
  const std::string geno_path = fuzz_support::WriteInput("geno.txt", data, size);
  for (bool phased : {false, true}) {
    CMO mo;
    mo.SNPInfoFile = map_path;
    mo.GenotypeFiles = {geno_path};
    mo.NoGenotypeFile = 1;
    mo.Phased = phased;
    mo.OutputFolder = fuzz_support::Folder();
    mo.Ped = new CPed();
    mo.Genotype = new CGenotype();
    fuzz_support::RunReader([&] { fuzz_run::ReadData(mo); });
    mo.FreeMem();
  }
  return 0;
}
