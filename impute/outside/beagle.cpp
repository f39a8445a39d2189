// The Beagle exchange of a chromosome: a marker file and two genotype files
// (reference animals, study animals), Beagle and two gunzip commands run in
// the output folder, and the phased alleles read back into the genotype rows.
// Only genotype codes change; confidences are left alone.
#include <string>
#include <string_view>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "impute/outside/outside.h"
#include "support/func_utilities.h"

namespace {

constexpr const char* kMarkerFile = "marker_chr%02d.txt";
constexpr const char* kRefFile = "genotypes_ref_chr%02d.txt";
constexpr const char* kStudyFile = "genotypes_ld_chr%02d.txt";
constexpr const char* kRefResult = "Tolvane.genotypes_ref_chr%02d.txt.phased";
constexpr const char* kStudyResult = "Tolvane.genotypes_ld_chr%02d.txt.phased";

// The head line of a returned file: two tokens, then each animal's ID twice
// in the order sent. An ID longer than any the program holds is a format
// error, as is a pair whose two tokens differ.
void CheckHeadLine(outside::CResultFile& in, const std::vector<int>& rows, const SLGI* lgi) {
  if (!in.NextLine()) Abort("Result file \"%s\" is empty.\n", in.Path().c_str());
  in.RequireTokens(2 + 2 * rows.size());
  const std::vector<std::string_view>& t = in.Tokens();
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string_view id = t[2 + 2 * i];
    if (id != t[3 + 2 * i] || id.size() > static_cast<size_t>(kMaxIDLen)) in.FormatError();
    if (id != lgi[rows[i]].Rec->ID) Abort("Incorrect ID order: \"%s\"\n", in.Path().c_str());
  }
}

}  // namespace

namespace outside {

const char* BeagleAlleles(unsigned char code) {
  static constexpr const char* kPair[kNoCode] = {" 1 1", " 1 2", " 2 2", " 1 2", " 1 2",
                                                 " 5 5", " 5 5", " 5 5", " 5 5", " 5 5"};
  return TextOfCode(kPair, code);
}

// The code of a returned allele pair: phased heterozygotes come back as 3
// (1|2) or 4 (2|1); anything but alleles 1 and 2 is missing.
unsigned char BeagleCode(std::string_view first, std::string_view second) {
  const bool a1 = first == "1";
  const bool a2 = first == "2";
  const bool b1 = second == "1";
  const bool b2 = second == "2";
  if (a1 && b1) return 0;
  if (a1 && b2) return 3;
  if (a2 && b1) return 4;
  if (a2 && b2) return 2;
  return 5;
}

}  // namespace outside

// Head line "I id" with each ID twice, then one line per SNP ("M", the name
// and the allele pairs); called_only leaves out SNPs at which no animal of
// rows is called. no_line: SNP lines written.
void CImpute::WriteBeagleGenotypes(const std::string& path, const std::vector<int>& rows,
                                   bool called_only, int& no_line) const {
  outside::CExchangeFile out(path);
  std::string line = Format("%-5s %-8s", "I", "id");
  for (int a : rows) line += Format(" %s %s", LGI[a].Rec->ID, LGI[a].Rec->ID);
  out.Put(line + "\n");
  no_line = 0;
  const int first = Chr[CurChr].FirstSNP;
  for (int k = 0; k < NoSNPChr; ++k) {
    if (called_only && !OutsideAnyCalled(rows, k)) continue;
    line = Format("%-5s %-50s", "M", SNPMap[first + k]->Name);
    for (int a : rows) line += outside::BeagleAlleles(Gtyp[a][k]);
    out.Put(line + "\n");
    ++no_line;
  }
  out.Close();
}

// Reads a ".phased" file of the animals in rows: the head line, then at most
// NoSNPChr SNP lines of two tokens and two alleles per animal; fewer lines
// than the no_line sent stop the run. The file is removed afterwards.
void CImpute::ReadBeagleResult(const std::string& path, const std::vector<int>& rows, int no_line) {
  outside::CResultFile in(path);
  CheckHeadLine(in, rows, LGI);
  int got = 0;
  while (got < NoSNPChr && in.NextLine()) {
    in.RequireTokens(2 + 2 * rows.size());
    const std::vector<std::string_view>& t = in.Tokens();
    const int k = OutsideSNPColumn(t[1]);
    for (size_t i = 0; i < rows.size(); ++i)
      Gtyp[rows[i]][k] = outside::BeagleCode(t[2 + 2 * i], t[3 + 2 * i]);
    ++got;
  }
  in.RequireComplete(got, no_line, "SNP lines");
  in.Remove();
}

void CImpute::RunBeagle() {
  const std::vector<int> study = OutsideStudyAnimals();
  if (!OutsideHasStudy(study, "Beagle")) return;
  const std::vector<int> refs = OutsideReferenceAnimals();
  const int first = Chr[CurChr].FirstSNP;
  {
    outside::CExchangeFile markers(OutsidePath(kMarkerFile));
    for (int k = 0; k < NoSNPChr; ++k)
      markers.Put(Format("%-50s %10d 1 2\n", SNPMap[first + k]->Name, SNPMap[first + k]->Pos));
    markers.Close();
  }
  int ref_lines = 0;
  int study_lines = 0;
  WriteBeagleGenotypes(OutsidePath(kRefFile), refs, kEverySNP, ref_lines);
  WriteBeagleGenotypes(OutsidePath(kStudyFile), study, kCalledSNPsOnly, study_lines);

  const int nn = Opt->Genotype->ChrNo[CurChr];
  outside::RunInFolder(
      Opt->OutputFolder, "Beagle", nn,
      {Format("%s beagle.jar unphased=genotypes_ref_chr%02d.txt "
              "unphased=genotypes_ld_chr%02d.txt markers=marker_chr%02d.txt missing=5 "
              "out=Tolvane %s > report_chr%02d.txt",
              Opt->JavaOptions.c_str(), nn, nn, nn, Opt->ToolOptions.c_str(), nn),
       Format("gunzip < Tolvane.genotypes_ref_chr%02d.txt.phased.gz > "
              "Tolvane.genotypes_ref_chr%02d.txt.phased",
              nn, nn),
       Format("gunzip < Tolvane.genotypes_ld_chr%02d.txt.phased.gz > "
              "Tolvane.genotypes_ld_chr%02d.txt.phased",
              nn, nn)});

  ReadBeagleResult(OutsidePath(kRefResult), refs, ref_lines);
  ReadBeagleResult(OutsidePath(kStudyResult), study, study_lines);
}
