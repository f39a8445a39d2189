// The Beagle exchange of a chromosome: a marker file and two genotype files
// (reference animals, study animals), Beagle and two gunzip commands run in
// the output folder, and the phased alleles read back into the genotype rows.
// Only genotype codes change; confidences are left alone.
#include <sys/stat.h>
#include <sys/wait.h>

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
constexpr const char* kPackedSuffix = ".gz";  // Beagle's own results, unpacked with gunzip
constexpr int kGzipError = 1;                 // gzip's exit status for an error (2 warns)

// The command that unpacks the result `name` (in the output folder).
std::string UnpackCommand(const std::string& name) {
  return "gunzip < " + name + kPackedSuffix + " > " + name;
}

// gunzip's end (system() status) for the result `path`: gzip's error status
// while the packed file is there means it is no whole gzip stream. A packed
// file that is missing is left to the open of the result ("Could not open").
void CheckUnpacked(const std::string& path, int status) {
  const std::string packed = path + kPackedSuffix;
  struct stat st;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kGzipError && stat(packed.c_str(), &st) == 0)
    Abort("Result file \"%s\" is not gzip: gunzip could not unpack it.\n", packed.c_str());
}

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

bool IsBeagleAllele(std::string_view allele) {
  return allele == "1" || allele == "2" || allele == "5";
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

// Head line "I id" with each ID twice, then one line per SNP of the
// chromosome in map order ("M", the name and the allele pairs). Every SNP
// goes to both files, uncalled ones as the missing 5, so that the study
// animals get imputed at the SNPs only the reference animals carry.
void CImpute::WriteBeagleGenotypes(const std::string& path, const std::vector<int>& rows) const {
  outside::CExchangeFile out(path);
  std::string line = Format("%-5s %-8s", "I", "id");
  for (int a : rows) line += Format(" %s %s", LGI[a].Rec->ID, LGI[a].Rec->ID);
  out.Put(line + "\n");
  const int first = Chr[CurChr].FirstSNP;
  for (int k = 0; k < NoSNPChr; ++k) {
    line = Format("%-5s %-50s", "M", SNPMap[first + k]->Name);
    for (int a : rows) line += outside::BeagleAlleles(Gtyp[a][k]);
    out.Put(line + "\n");
  }
  out.Close();
}

// Reads a ".phased" file of the animals in rows: the head line, then one
// line per SNP of the chromosome, in the order sent, of two tokens and two
// alleles per animal. A SNP line out of place, an allele that was not sent
// or fewer lines than SNPs stop the run. The file is removed afterwards.
// Returns what became of the calls sent.
outside::SCallsBack CImpute::ReadBeagleResult(const std::string& path,
                                              const std::vector<int>& rows) {
  outside::CResultFile in(path);
  CheckHeadLine(in, rows, LGI);
  const int first = Chr[CurChr].FirstSNP;
  outside::SCallsBack back;
  int k = 0;  // column of the SNP the next line must name
  while (in.NextLine()) {
    in.RequireTokens(2 + 2 * rows.size());
    const std::vector<std::string_view>& t = in.Tokens();
    if (k >= NoSNPChr || t[1] != SNPMap[first + k]->Name) {
      const std::string name(t[1]);
      OutsideSNPColumn(name);  // a SNP of no column: "not found"
      if (k >= NoSNPChr)
        in.LineError(Format("names SNP \"%s\" after the last SNP sent.", name.c_str()));
      in.LineError(Format("names SNP \"%s\"; the SNP sent there is \"%s\".", name.c_str(),
                          SNPMap[first + k]->Name));
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::string_view a1 = t[2 + 2 * i];
      const std::string_view a2 = t[3 + 2 * i];
      for (const std::string_view a : {a1, a2})
        if (!outside::IsBeagleAllele(a))
          in.LineError(Format("holds allele \"%s\"; only 1, 2 and the missing 5 were sent.",
                              std::string(a).c_str()));
      unsigned char& code = Gtyp[rows[i]][k];
      const unsigned char sent = code;
      code = outside::BeagleCode(a1, a2);
      back.Count(sent, code);
    }
    ++k;
  }
  in.RequireComplete(k, NoSNPChr, "SNP lines");
  in.Remove();
  return back;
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
  WriteBeagleGenotypes(OutsidePath(kRefFile), refs);
  WriteBeagleGenotypes(OutsidePath(kStudyFile), study);

  const int nn = Opt->Genotype->ChrNo[CurChr];
  const std::vector<int> status = outside::RunInFolder(
      Opt->OutputFolder, "Beagle", nn,
      {Format("%s beagle.jar unphased=genotypes_ref_chr%02d.txt "
              "unphased=genotypes_ld_chr%02d.txt markers=marker_chr%02d.txt missing=5 "
              "out=Tolvane %s > report_chr%02d.txt",
              Opt->JavaOptions.c_str(), nn, nn, nn, Opt->ToolOptions.c_str(), nn),
       UnpackCommand(Format(kRefResult, nn)), UnpackCommand(Format(kStudyResult, nn))});

  CheckUnpacked(OutsidePath(kRefResult), status[1]);
  outside::SCallsBack back = ReadBeagleResult(OutsidePath(kRefResult), refs);
  CheckUnpacked(OutsidePath(kStudyResult), status[2]);
  back += ReadBeagleResult(OutsidePath(kStudyResult), study);
  outside::JudgeCallsBack("Beagle", nn, back);
}
