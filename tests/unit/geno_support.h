// Test support of the genotype readers: a run of the data steps up to the genotype reading with
// the options' defaults and what the test sets, and a decoder of the chromosome work files.
#ifndef TOLVANE_TESTS_UNIT_GENO_SUPPORT_H
#define TOLVANE_TESTS_UNIT_GENO_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "control/Tolvane.h"
#include "control/Tolvane_ctrfile.h"
#include "data/func_genotype.h"
#include "data/func_genotype_workfile.h"
#include "data/func_pedigree.h"
#include "support/func_gcompress.h"
#include "support/func_utilities.h"
#include "tests/support/abort_text_support.h"
#include "tests/support/options_dump_support.h"
#include "tests/support/run_binary_support.h"

namespace geno_test {

// Five SNPs in map order on two chromosomes; chip 1 carries all five
// (places 1..5 = a..e), chip 2 carries b, d and e at places 1..3 of its
// strings.
constexpr const char* kFiveSNPInOrder =
    "SNPID Chr Pos Chip1 Chip2\n"
    "a 1 100 1 0\n"
    "b 1 200 2 1\n"
    "c 2 100 3 0\n"
    "d 2 200 4 2\n"
    "e 2 300 5 3\n";

// The data steps of a run, from the SNP info file to the genotype reading,
// on files in a temporary folder and options set by the test.
class GenoRun {
 public:
  GenoRun() {
    tolvane_test::NewRunObjects(mo);
    const int permission = OutputPermission;  // a test may have set its own
    SetOptionDefaults(mo);
    OutputPermission = permission;
    mo.OutputFolder = dir.path() + "/";
  }
  ~GenoRun() { mo.FreeMem(); }
  GenoRun(const GenoRun&) = delete;
  GenoRun& operator=(const GenoRun&) = delete;

  std::string Path(const std::string& name) const { return dir / name; }
  void SNPInfo(const std::string& text) {
    tolvane_test::WriteFile(Path("snp.txt"), text);
    mo.SNPInfoFile = Path("snp.txt");
  }
  void Pedigree(const std::string& text) {
    tolvane_test::WriteFile(Path("ped.txt"), text);
    mo.PedFiles = {Path("ped.txt")};
    mo.NoPedFile = 1;
  }
  void Genotypes(const std::string& name, const std::string& text) {
    tolvane_test::WriteFile(Path(name), text);
    mo.GenotypeFiles.push_back(Path(name));
    mo.NoGenotypeFile = static_cast<int>(mo.GenotypeFiles.size());
  }
  // The texts as genotype files g0.txt, g1.txt, ... in that order.
  void GenotypeFiles(const std::vector<std::string>& texts) {
    for (size_t i = 0; i < texts.size(); ++i) Genotypes("g" + std::to_string(i) + ".txt", texts[i]);
  }
  // message with each "%1" replaced by the last genotype file's path, each
  // "%0" by the first one's and each "%M" by the SNP info file's.
  std::string WithPaths(std::string message) const {
    const std::pair<const char*, const std::string*> marks[] = {{"%1", &mo.GenotypeFiles.back()},
                                                                {"%0", &mo.GenotypeFiles.front()},
                                                                {"%M", &mo.SNPInfoFile}};
    for (const auto& [mark, path] : marks)
      for (size_t at = message.find(mark); at != std::string::npos;
           at = message.find(mark, at + path->size()))
        message.replace(at, 2, *path);
    return message;
  }

  // SNP info, filters, pedigree and the pre-scan; returns its count.
  int PreScan() {
    CGenotype& g = *mo.Genotype;
    g.Initialize(&mo);
    g.ReadSNPInfo();
    g.FilterSNPByUser();
    mo.Ped->ReadPedigreeAndRecode(mo.NoPedFile, mo.PedFiles, mo.DataFormat);
    const int n = mo.GetNoGtypAnim();
    g.Rec = mo.Ped->Rec;
    return n;
  }
  // The steps after the pre-scan, up to and including the genotype reading.
  void Read() {
    CGenotype& g = *mo.Genotype;
    g.FilterSNP();
    g.SortSNPChrPos();
    g.GetChrInfo();
    g.ReadGenotype();
  }
  void PreScanAndRead() {
    PreScan();
    Read();
  }

  CGenotype& G() { return *mo.Genotype; }
  CPed& Ped() { return *mo.Ped; }

  tolvane_test::TempDir dir;
  CMO mo;
};

// One record of a chromosome work file: the code as written (negative for
// an added animal) and, for a genotyped one, its codes.
struct WorkRecord {
  int Code = 0;
  std::vector<int> Codes;
  bool operator==(const WorkRecord& o) const { return Code == o.Code && Codes == o.Codes; }
};

// Reads a chromosome work file of no_record records whose rows hold at most
// max_codes codes, with the program's own record readers. ok is false when the
// magic or a block is damaged, or when bytes follow the records.
inline std::vector<WorkRecord> DecodeWorkFile(const std::string& path, int no_record, int max_codes,
                                              bool phased, bool& ok) {
  std::vector<WorkRecord> out;
  ok = false;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  if (!ReadWorkFileHeader(f)) {
    fclose(f);
    return out;
  }
  std::vector<unsigned char> row(static_cast<size_t>(max_codes) + 1);
  for (int r = 0; r < no_record; ++r) {
    std::int32_t code = 0;
    if (!ReadWorkCode(f, code)) {
      fclose(f);
      return out;
    }
    WorkRecord rec;
    rec.Code = code;
    if (code > 0) {
      const SGBlockRead got = ReadWorkBlock(f, phased, row.data(), max_codes);
      if (!got.IsRow()) {
        fclose(f);
        return out;
      }
      rec.Codes.assign(row.begin(), row.begin() + got.NoCode);
    }
    out.push_back(rec);
  }
  ok = fgetc(f) == EOF;
  fclose(f);
  return out;
}

}  // namespace geno_test

#endif  // TOLVANE_TESTS_UNIT_GENO_SUPPORT_H
