// Fuzz target: the pedigree reader and recoding, in each of the three
// layouts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_pedigree.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> files = {fuzz_support::WriteInput("ped.txt", data, size)};
  for (EDataFormat format : {std_format, cdn_format, aipl_format}) {
    CPed ped;
    fuzz_support::RunReader([&] { ped.ReadPedigreeAndRecode(1, files, format); });
    ped.FreePed();
  }
  return 0;
}
