// The IMPUTE2 exchange of a chromosome: a map and two genotype-probability
// files (reference animals, study animals), "./impute2" run in the output
// folder, then the most probable genotypes and the phase of heterozygotes
// read back into the study animals' rows. Only genotype codes change; every
// exchange file stays in the output folder.
#include <string>
#include <string_view>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "impute/func_impute.h"
#include "impute/outside/outside.h"
#include "support/func_utilities.h"

namespace {

constexpr const char* kMapFile = "chr%02d.map";
constexpr const char* kRefFile = "chr%02d_ref.gens";
constexpr const char* kStudyFile = "chr%02d_study.gens";
constexpr const char* kGenoResult = "chr%02d_study.imp";
constexpr const char* kPhaseResult = "chr%02d_study.imp_haps";
constexpr size_t kLeadTokens = 5;  // SNP name, "rs" token and three columns not used
// IMPUTE2's first token for a SNP that only the reference file holds.
constexpr std::string_view kReferenceOnly = "---";

// The map index an "rs<index + 1>" token names, -1 for any other token.
int RsSNPIndex(std::string_view token) {
  int n = 0;
  if (token.substr(0, 2) != "rs" || !outside::ParseInt(token.substr(2), n) || n < 1) return -1;
  return n - 1;
}

// A probability: a token that is wholly a number from 0 to 1.
bool ParseProbability(std::string_view token, float& p) {
  return outside::ParseFloat(token, p) && p >= 0.0f && p <= 1.0f;
}

// A haplotype allele: 0 or 1, nothing else (another coding would leave every
// heterozygote unphased).
bool ParseHaplotypeAllele(std::string_view token, int& h) {
  if (token != "0" && token != "1") return false;
  h = token[0] - '0';
  return true;
}

}  // namespace

namespace outside {

const char* Impute2Triple(unsigned char code) {
  static constexpr const char* kTriple[kNoCode] = {" 1 0 0", " 0 1 0", " 0 0 1", " 0 1 0",
                                                   " 0 1 0", " 0 0 0", " 0 0 0", " 0 0 0",
                                                   " 0 0 0", " 0 0 0"};
  return TextOfCode(kTriple, code);
}

unsigned char Impute2Code(float p0, float p1, float p2) {
  if (p0 > p1 && p0 > p2) return 0;
  if (p1 > p0 && p1 > p2) return 1;
  if (p2 > p0 && p2 > p1) return 2;
  return 5;
}

unsigned char Impute2PhaseCode(unsigned char code, int h1, int h2) {
  if (code != 1) return code;
  if (h1 == 0 && h2 == 1) return 3;
  if (h1 == 1 && h2 == 0) return 4;
  return code;
}

}  // namespace outside

// Header, then per SNP its position, the distance to the next SNP and its
// position, both in Mb (0 for the last SNP's distance).
void CImpute::WriteImpute2Map() const {
  outside::CExchangeFile out(OutsidePath(kMapFile));
  out.Put("Position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n");
  const int first = Chr[CurChr].FirstSNP;
  for (int k = 0; k < NoSNPChr; ++k) {
    const int pos = SNPMap[first + k]->Pos;
    const double to_next = k + 1 < NoSNPChr
                               ? (static_cast<double>(SNPMap[first + k + 1]->Pos) - pos) / 1000000.0
                               : 0.0;
    out.Put(Format("%-9d %14.10f %14.10f\n", pos, to_next, pos / 1000000.0));
  }
  out.Close();
}

// One line per SNP: name, "rs" and the map index + 1, position, alleles and
// the triples of rows; called_only leaves out SNPs at which no animal of rows
// is called. Returns one flag per column of the chromosome: 1 where a line
// was written.
std::vector<char> CImpute::WriteImpute2Gens(const std::string& path, const std::vector<int>& rows,
                                            bool called_only) const {
  outside::CExchangeFile out(path);
  std::vector<char> sent_col(static_cast<size_t>(NoSNPChr), 0);
  const int first = Chr[CurChr].FirstSNP;
  std::string line;
  for (int k = 0; k < NoSNPChr; ++k) {
    if (called_only && !OutsideAnyCalled(rows, k)) continue;
    const SSNPInfo& snp = *SNPMap[first + k];
    line = Format("%s rs%d %d C T", snp.Name, first + k + 1, snp.Pos);
    for (int a : rows) line += outside::Impute2Triple(Gtyp[a][k]);
    out.Put(line + "\n");
    sent_col[static_cast<size_t>(k)] = 1;
  }
  out.Close();
  return sent_col;
}

// The column of the SNP a result line names. Its "rs" token is the map
// index + 1 that the exchange wrote; its first token is the name sent, or
// "---" for a SNP that only the reference file held. A name sent must be a
// SNP of the chromosome ("not found") and the one the "rs" token names, if
// that names one; a "---" line needs the "rs" token.
int CImpute::Impute2LineColumn(const outside::CResultFile& in) const {
  const std::vector<std::string_view>& t = in.Tokens();
  const SChrInfo& chr = Chr[CurChr];
  const int rs_idx = RsSNPIndex(t[1]);
  const int rs_col = rs_idx >= chr.FirstSNP && rs_idx <= chr.LastSNP ? rs_idx - chr.FirstSNP : -1;
  if (t[0] == kReferenceOnly) {
    if (rs_col < 0)
      in.LineError(Format("names no SNP of chromosome %d: \"%s %s\".", Opt->Genotype->ChrNo[CurChr],
                          std::string(t[0]).c_str(), std::string(t[1]).c_str()));
    return rs_col;
  }
  const int k = OutsideSNPColumn(t[0]);
  if (rs_col >= 0 && rs_col != k)
    in.LineError(Format("names SNP \"%s\" and \"%s\", which is SNP \"%s\".",
                        std::string(t[0]).c_str(), std::string(t[1]).c_str(),
                        SNPMap[rs_idx]->Name));
  return k;
}

// One IMPUTE2 result: a line per SNP of the chromosome at most, of five
// tokens, then per study animal three probabilities from 0 to 1 (".imp") or
// two haplotype alleles 0/1 (".imp_haps", phase true). Each line is matched
// by the SNP it names, for every study animal: the call there becomes the
// strictly most probable genotype, else missing, or an unphased heterozygote
// takes the phase. A SNP named twice (a line after one for every SNP names
// one of them again) or a SNP of sent_col (the study file's, by column)
// missing stops the run.
// Returns what became of the calls sent (nothing is counted for the phase).
outside::SCallsBack CImpute::ReadImpute2Result(bool phase, const std::vector<int>& study,
                                               const std::vector<char>& sent_col) {
  outside::CResultFile in(OutsidePath(phase ? kPhaseResult : kGenoResult));
  const size_t width = phase ? 2 : 3;
  std::vector<char> seen_col(static_cast<size_t>(NoSNPChr), 0);
  outside::SCallsBack back;
  int got = 0;  // SNPs of the study file returned
  while (in.NextLine()) {
    in.RequireTokens(kLeadTokens + width * study.size());
    const std::vector<std::string_view>& t = in.Tokens();
    const int k = Impute2LineColumn(in);
    // A second line of one SNP would replace the first, and hide a SNP left out.
    if (seen_col[static_cast<size_t>(k)] != 0)
      in.LineError(
          Format("names SNP \"%s\" a second time.", SNPMap[Chr[CurChr].FirstSNP + k]->Name));
    seen_col[static_cast<size_t>(k)] = 1;
    for (size_t i = 0; i < study.size(); ++i) {
      const std::string_view* v = &t[kLeadTokens + width * i];
      unsigned char& code = Gtyp[study[i]][k];
      if (phase) {
        int h[2];
        for (size_t j = 0; j < 2; ++j)
          if (!ParseHaplotypeAllele(v[j], h[j]))
            in.LineError(Format("holds haplotype allele \"%s\"; only 0 and 1 are expected.",
                                std::string(v[j]).c_str()));
        code = outside::Impute2PhaseCode(code, h[0], h[1]);
      } else {
        float p[3];
        for (size_t j = 0; j < 3; ++j)
          if (!ParseProbability(v[j], p[j])) in.FormatError();
        const unsigned char sent = code;
        code = outside::Impute2Code(p[0], p[1], p[2]);
        back.Count(sent, code);
      }
    }
    got += sent_col[static_cast<size_t>(k)];
  }
  int no_sent = 0;
  for (char c : sent_col) no_sent += c;
  in.RequireComplete(got, no_sent, "SNP lines");
  return back;
}

void CImpute::RunImpute2() {
  const std::vector<int> study = OutsideStudyAnimals();
  if (!OutsideHasStudy(study, "IMPUTE2")) return;
  const std::vector<int> refs = OutsideReferenceAnimals();
  WriteImpute2Map();
  WriteImpute2Gens(OutsidePath(kRefFile), refs, kEverySNP);
  const std::vector<char> sent_col =
      WriteImpute2Gens(OutsidePath(kStudyFile), study, kCalledSNPsOnly);

  const SChrInfo& chr = Chr[CurChr];
  const int nn = Opt->Genotype->ChrNo[CurChr];
  outside::RunInFolder(
      Opt->OutputFolder, "IMPUTE2", nn,
      {Format("./impute2 -m chr%02d.map -g chr%02d_study.gens -g_ref chr%02d_ref.gens "
              "-o chr%02d_study.imp -int %d %d -allow_large_regions %s > "
              "report_chr%02d.txt",
              nn, nn, nn, nn, SNPMap[chr.FirstSNP]->Pos, SNPMap[chr.LastSNP]->Pos,
              Opt->ToolOptions.c_str(), nn)});

  outside::JudgeCallsBack("IMPUTE2", nn, ReadImpute2Result(kReadGenotypes, study, sent_col));
  ReadImpute2Result(kReadPhases, study, sent_col);
}
