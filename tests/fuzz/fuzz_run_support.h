// Shared by the fuzz targets of the genotype reading and of the readers that
// run after it (the haplotype library, the ID lists, the parentage SNP list):
// the data steps of a run, and a small two-chip population of two
// chromosomes read as a run reads it, into a run object whose output folder
// is the target's own.
#ifndef TOLVANE_TESTS_FUZZ_FUZZ_RUN_SUPPORT_H
#define TOLVANE_TESTS_FUZZ_FUZZ_RUN_SUPPORT_H

#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "control/Tolvane_ctrfile.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "parentage/func_parentagetest.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/options_dump_support.h"

namespace fuzz_run {

// Seven SNPs on chromosomes 1 and 2: chip 1 has all, chip 2 three of them.
constexpr char kMap[] =
    "SNPID Chr Pos Chip1 Chip2\n"
    "m1 1 1000000 1 0\n"
    "m2 1 2000000 2 1\n"
    "m3 1 3000000 3 0\n"
    "m4 1 4000000 4 2\n"
    "m5 2 1000000 5 0\n"
    "m6 2 2000000 6 3\n"
    "m7 2 3000000 7 0\n";
constexpr char kPedigree[] =
    "ID Sire Dam Sex\n"
    "S1 0 0 m\nD1 0 0 f\nD2 0 0 f\nA6 0 0 m\nA1 S1 D1 m\nA2 S1 D2 f\nA3 S1 D1 f\n"
    "A4 A1 D2 m\nU1 S1 D2 f\n";
constexpr char kGenotypes[] =
    "ID Chip Calls\n"
    "S1 1 0120120\n"
    "D1 1 1122001\n"
    "D2 1 0022112\n"
    "A6 1 2200110\n"
    "A1 1 0111112\n"
    "A2 1 0122105\n"
    "A3 1 1102100\n"
    "A4 2 012\n";

// The fixed input files, written once into the target's folder.
struct SFiles {
  std::string Map;
  std::string Pedigree;
  std::string Genotypes;
};

inline const SFiles& Files() {
  static const SFiles files = [] {
    SFiles f;
    f.Map = fuzz_support::Folder() + "map.txt";
    f.Pedigree = fuzz_support::Folder() + "ped.txt";
    f.Genotypes = fuzz_support::Folder() + "geno.txt";
    fuzz_support::WriteText(f.Map, kMap);
    fuzz_support::WriteText(f.Pedigree, kPedigree);
    fuzz_support::WriteText(f.Genotypes, kGenotypes);
    return f;
  }();
  return files;
}

// A run object with the defaults, the fixed files and no imputation.
inline void SetUp(CMO& mo) {
  tolvane_test::NewRunObjects(mo);
  SetOptionDefaults(mo);
  OutputPermission = 0600;
  mo.OutputFolder = fuzz_support::Folder();
  mo.FamImpOn = false;
  mo.PopImpOn = false;
  const SFiles& f = Files();
  mo.SNPInfoFile = f.Map;
  mo.PedFiles = {f.Pedigree};
  mo.NoPedFile = 1;
  mo.GenotypeFiles = {f.Genotypes};
  mo.NoGenotypeFile = 1;
}

// The data steps of a run, up to the genotype reading (and with it the
// haplotype library, when one is named).
inline void ReadData(CMO& mo) {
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

// After ReadData: the genotyped-animal list and the imputation set-up.
inline void Prepare(CMO& mo) {
  CPed& ped = *mo.Ped;
  int rows = 0;
  for (int k = 1; k <= ped.NoAnim; ++k) rows += ped.Rec[k].Chip != -1;
  ped.Get_LGI_rPed(rows, mo.RemoveParentChip);
  mo.Genotype->GetNoPrg();
  mo.Imp->Initialize(&mo);
}

// A population read and prepared once per process; the readers under test
// only set roles, targets and phases, which every input sets anew.
inline CMO& Population() {
  static CMO* mo = [] {
    CMO* made = new CMO();
    SetUp(*made);
    StopRunHook = fuzz_support::ThrowStop;
    ReadData(*made);
    Prepare(*made);
    return made;
  }();
  return *mo;
}

// The run's parentage test, wired to the population as the test's driver
// wires it.
inline CParentTest& ParentTest(CMO& mo) {
  CParentTest& pt = *mo.ParentTest;
  pt.Opt = &mo;
  pt.Ped = mo.Ped;
  pt.Rec = mo.Ped->Rec;
  pt.LGI = mo.Ped->LGI;
  pt.NoLGI = mo.Genotype->GIList.Count;
  pt.SNPList = &mo.Genotype->SNPList;
  return pt;
}

}  // namespace fuzz_run

#endif  // TOLVANE_TESTS_FUZZ_FUZZ_RUN_SUPPORT_H
