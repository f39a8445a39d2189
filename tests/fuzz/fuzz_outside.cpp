// Fuzz target: the readers of the outside programs' results (Beagle's
// ".phased", IMPUTE2's ".imp" and ".imp_haps", PedImpute's "geno_filled"),
// each given the input as its result file for chromosome 2 of the exchange
// tests' population.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "impute/func_impute.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/unit/outside_support.h"

namespace {

// The population, loaded once; the readers only rewrite genotype codes.
outside_test::Exchange& Population() {
  static std::unique_ptr<outside_test::Exchange> ex = [] {
    auto made = std::make_unique<outside_test::Exchange>();
    made->Load(2, outside_test::Chr2Codes());
    // Results are written where the other targets write their inputs.
    made->run.mo.OutputFolder = fuzz_support::Folder();
    return made;
  }();
  return *ex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  outside_test::Exchange& ex = Population();
  CImpute& imp = ex.Imp();
  const std::vector<int> refs = imp.OutsideReferenceAnimals();
  const std::vector<int> study = imp.OutsideStudyAnimals();
  const auto put = [&](const char* name) {
    const std::string path = ex.run.OutPath(name);
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) abort();
    if (size > 0 && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
    return path;
  };
  fuzz_support::RunReader(
      [&] { imp.ReadBeagleResult(put("Tolvane.genotypes_ref_chr02.txt.phased"), refs); });
  fuzz_support::RunReader(
      [&] { imp.ReadBeagleResult(put("Tolvane.genotypes_ld_chr02.txt.phased"), study); });
  // The study file of chromosome 2 holds d and e: no study animal is called at c.
  const std::vector<char> sent_col = {0, 1, 1};
  put("chr02_study.imp");
  fuzz_support::RunReader([&] { imp.ReadImpute2Result(false, study, sent_col); });
  put("chr02_study.imp_haps");
  fuzz_support::RunReader([&] { imp.ReadImpute2Result(true, study, sent_col); });
  put("geno_filled.02");
  std::vector<int> rows = refs;
  rows.insert(rows.end(), study.begin(), study.end());
  fuzz_support::RunReader([&] { imp.ReadPedImputeResult(rows); });
  return 0;
}
