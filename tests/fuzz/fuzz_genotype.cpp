// Fuzz target: both passes over a genotype file (the pre-scan and the
// reading into the chromosome work files) against a fixed map of two chips,
// without and with /phased.
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Chip 1 carries a..e at places 1..5, chip 2 carries b, d and e at 1..3.
constexpr const char* kMap =
    "SNPID Chr Pos Chip1 Chip2\n"
    "a 1 100 1 0\n"
    "b 1 200 2 1\n"
    "c 2 100 3 0\n"
    "d 2 200 4 2\n"
    "e 2 300 5 3\n";

void ReadBothPasses(CMO& mo) {
  CGenotype& g = *mo.Genotype;
  g.Initialize(&mo);
  g.ReadSNPInfo();
  g.FilterSNPByUser();
  mo.Ped->ReadPedigreeAndRecode(mo.NoPedFile, mo.PedFiles, mo.DataFormat);
  mo.GetNoGtypAnim();
  g.Rec = mo.Ped->Rec;
  g.FilterSNP();
  g.SortSNPChrPos();
  g.GetChrInfo();
  g.ReadGenotype();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string map_path = [] {
    const std::string path = fuzz_support::Folder() + "map.txt";
    fuzz_support::WriteText(path, kMap);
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
    fuzz_support::RunReader([&] { ReadBothPasses(mo); });
    mo.FreeMem();
  }
  return 0;
}
