// Fuzz target: the SNP info reader, in the standard and the aipl layout.
#include <cstddef>
#include <cstdint>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz_support::WriteInput("snp_info.txt", data, size);
  for (EDataFormat format : {std_format, aipl_format}) {
    CMO mo;
    mo.DataFormat = format;
    mo.SNPInfoFile = path;
    mo.OutputFolder = fuzz_support::Folder();
    mo.Genotype = new CGenotype();
    fuzz_support::RunReader([&] {
      mo.Genotype->Initialize(&mo);
      mo.Genotype->ReadSNPInfo();
    });
    mo.FreeMem();
  }
  return 0;
}
