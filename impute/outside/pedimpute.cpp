// The PedImpute exchange of a chromosome: the pedigree, a marker list, the
// genotypes of the reference and study animals and a parameter file,
// "./pedimpute" run in the output folder, then the filled genotypes read
// back. Phase is neither handed over nor read back; only genotype codes
// change, and every exchange file stays in the output folder.
#include <cstring>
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

constexpr const char* kPedFile = "ped.%02d";
constexpr const char* kMarkerFile = "markers.%02d";
constexpr const char* kGenoFile = "genotypes.%02d";
constexpr const char* kParamFile = "param.%02d";
constexpr const char* kResultFile = "geno_filled.%02d";
// The files named in the parameter file, in the order PedImpute reads them.
constexpr const char* kParamFileNames[] = {kPedFile,           kMarkerFile,    kGenoFile,
                                           "geno_errors.%02d", kResultFile,    "haps_pop.%02d",
                                           "haps_ani.%02d",    "xtra_log.%02d"};

}  // namespace

namespace outside {

char PedImputeChar(unsigned char code) {
  switch (code) {
    case 0:
      return '0';
    case 1:
    case 3:
    case 4:
      return '1';
    case 2:
      return '2';
    default:
      return '5';
  }
}

unsigned char PedImputeCode(char c) {
  switch (c) {
    case '0':
    case '7':
      return 0;
    case '1':
    case '8':
      return 1;
    case '2':
    case '9':
      return 2;
    default:
      return 5;
  }
}

bool IsPedImputeChar(char c) { return c != '\0' && strchr("0125789", c) != nullptr; }

}  // namespace outside

// "ped.NN" (every pedigree record with its current parents), "markers.NN",
// "genotypes.NN" (the animals of rows: references, then study animals) and
// "param.NN".
void CImpute::WritePedImputeInput(const std::vector<int>& rows) const {
  const int nn = Opt->Genotype->ChrNo[CurChr];
  {
    outside::CExchangeFile out(OutsidePath(kPedFile));
    for (int code = 1; code <= Opt->Ped->NoAnim; ++code) {
      const SRecord& r = Rec[code];
      out.Put(Format("%d %d %d %c 20020202 %s\n", r.Code, r.Sire->Code, r.Dam->Code, r.Sex, r.ID));
    }
    out.Close();
  }
  {
    outside::CExchangeFile out(OutsidePath(kMarkerFile));
    for (int k = 0; k < NoSNPChr; ++k) out.Put(Format("M%07d\n", Chr[CurChr].FirstSNP + k + 1));
    out.Close();
  }
  {
    outside::CExchangeFile out(OutsidePath(kGenoFile));
    std::string calls(static_cast<size_t>(NoSNPChr), '5');
    for (int a : rows) {
      for (int k = 0; k < NoSNPChr; ++k)
        calls[static_cast<size_t>(k)] = outside::PedImputeChar(Gtyp[a][k]);
      out.Put(Format("%-10d %d ", LGI[a].Rec->Code, LGI[a].Rec->Chip) + calls + "\n");
    }
    out.Close();
  }
  outside::CExchangeFile out(OutsidePath(kParamFile));
  out.Put("# maxIter iniLength endLength nStep maxHaps minMatch misMatch\n");
  out.Put(Opt->ToolOptions + "\n");
  for (const char* name : kParamFileNames) out.Put(Format(name, nn) + "\n");
  out.Close();
}

// "geno_filled.NN": lines of an animal code, an integer not used and one
// genotype character per SNP of the chromosome. A line of another form, a
// code that is no animal or a string of another length stops the run, and
// so do an animal returned twice and a character that is no call of the
// exchange. Records of animals that were not sent are skipped (a program
// that imputes the whole pedigree returns them): those with a genotype row
// keep their calls and are counted in one warning. Every animal of rows
// must come back. Returns what became of the calls sent.
outside::SCallsBack CImpute::ReadPedImputeResult(const std::vector<int>& rows) {
  outside::CResultFile in(OutsidePath(kResultFile));
  std::vector<char> sent(static_cast<size_t>(NoLGI) + 1, 0);
  for (int a : rows) sent[static_cast<size_t>(a)] = 1;
  std::vector<char> back(static_cast<size_t>(NoLGI) + 1, 0);
  outside::SCallsBack calls;
  int no_not_sent = 0;
  while (in.NextLine()) {
    in.RequireTokens(3);
    const std::vector<std::string_view>& t = in.Tokens();
    int code = 0;
    int unused = 0;
    if (!outside::ParseInt(t[0], code) || !outside::ParseInt(t[1], unused) || code < 1 ||
        code > Opt->Ped->NoAnim)
      in.FormatError();
    if (t[2].size() != static_cast<size_t>(NoSNPChr))
      in.AnimalError(Rec[code].ID,
                     Format("has %zu calls for the %d SNPs sent.", t[2].size(), NoSNPChr));
    const int a = Rec[code].LGIIdx;
    if (a < 1 || a > NoLGI) continue;
    // A second line of one animal would silently replace its first.
    if (back[static_cast<size_t>(a)] != 0) in.AnimalError(Rec[code].ID, "was returned twice.");
    back[static_cast<size_t>(a)] = 1;
    if (sent[static_cast<size_t>(a)] == 0) {
      ++no_not_sent;
      continue;
    }
    unsigned char* row = Gtyp[a];
    for (int k = 0; k < NoSNPChr; ++k) {
      const char c = t[2][static_cast<size_t>(k)];
      if (!outside::IsPedImputeChar(c))
        in.AnimalError(Rec[code].ID,
                       Format("has the call \"%s\" at SNP \"%s\"; 0, 1, 2, 5, 7, 8 or 9 expected.",
                              ShownChar(c).c_str(), SNPMap[Chr[CurChr].FirstSNP + k]->Name));
      const unsigned char was = row[k];
      row[k] = outside::PedImputeCode(c);
      calls.Count(was, row[k]);
    }
  }
  int got = 0;
  for (int a : rows) got += back[static_cast<size_t>(a)];
  in.RequireComplete(got, static_cast<int>(rows.size()), "animals");
  if (no_not_sent > 0)
    Warn(
        "Warning: PedImpute returned %d animal(s) that were not sent on chromosome %d; their "
        "records are skipped.\n",
        no_not_sent, Opt->Genotype->ChrNo[CurChr]);
  return calls;
}

void CImpute::RunPedImpute() {
  const std::vector<int> study = OutsideStudyAnimals();
  if (!OutsideHasStudy(study, "PedImpute")) return;
  std::vector<int> rows = OutsideReferenceAnimals();
  rows.insert(rows.end(), study.begin(), study.end());
  WritePedImputeInput(rows);
  const int nn = Opt->Genotype->ChrNo[CurChr];
  outside::RunInFolder(Opt->OutputFolder, "PedImpute", nn,
                       {Format("./pedimpute < param.%02d > report.%02d", nn, nn)});
  outside::JudgeCallsBack("PedImpute", nn, ReadPedImputeResult(rows));
}
