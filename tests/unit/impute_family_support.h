// Test support of the family steps: a family-only run of one chromosome of
// ten SNPs on a pedigree and genotype lines written by the test, with the
// report and the imputed calls it leaves.
#ifndef TOLVANE_TESTS_UNIT_IMPUTE_FAMILY_SUPPORT_H
#define TOLVANE_TESTS_UNIT_IMPUTE_FAMILY_SUPPORT_H

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/impute_support.h"

namespace family_test {

constexpr int kNoSNP = 10;
constexpr int kTestSNP = 4;  // the SNP a fixture plays out at

// Ten SNPs on chromosome 1, all on chip 1, 1 Mb apart.
inline std::string TenSNPMap() {
  std::string text = "SNPID Chr Pos Chip1\n";
  for (int k = 0; k < kNoSNP; ++k)
    text += "s" + std::to_string(k) + " 1 " + std::to_string((k + 1) * 1000000) + " " +
            std::to_string(k + 1) + "\n";
  return text;
}

// A genotype line on chip 1: `at` at the test SNP, `rest` elsewhere.
inline std::string Line(const std::string& id, char at, char rest = '0') {
  std::string calls(kNoSNP, rest);
  calls[kTestSNP] = at;
  return id + " 1 " + calls + "\n";
}

// One family-only run (population imputation off) of a ten-SNP chromosome.
class FamilyRun : public impute_test::ImpRun {
 public:
  // chr_x: chromosome 1 is the sex chromosome; fam: family imputation on.
  FamilyRun(const std::string& map, const std::string& ped, const std::string& geno, bool chr_x,
            bool fam, bool add_ungen = false) {
    SNPInfo(map);
    Pedigree(ped);
    Genotypes("g.txt", "ID Chip Calls\n" + geno);
    if (chr_x) G().ChrX = 1;
    mo.FamImpOn = fam;
    mo.AddUngen = add_ungen;
    mo.ImpVsOrg = true;
  }
  // Runs every chromosome and the merge; returns what the report got.
  std::string Run() {
    Prepare();
    impute_test::ReportCapture report;
    RunChromosomes();
    Imp().ReadChrStat();
    return report.Text();
  }
  // The calls of genotypes_imp.txt by identifier.
  std::map<std::string, std::string> Imputed() const {
    std::map<std::string, std::string> calls;
    std::istringstream in(Out("genotypes_imp.txt"));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string id, chip, c;
      f >> id >> chip >> c;
      calls[id] = c;
    }
    return calls;
  }
};

// The "Genotyping errors" block for m SNPs and n animals.
inline std::string ErrorBlock(int snps, long errors, long missing, int m, int n) {
  const double cells = static_cast<double>(m) * n;
  char text[600];
  snprintf(text, sizeof text,
           "------------------------- Genotyping errors --------------------------\n"
           "No. SNP with error                  : %7d out of %d\n"
           "Mendelian errors                    : %7.4f%% (%ld)\n"
           "Genotypes updated to missing        : %7.4f%% (%ld)\n"
           "----------------------------------------------------------------------\n\n",
           snps, m, 100.0 * errors / cells, errors, 100.0 * missing / cells, missing);
  return text;
}

// n SNPs on chromosome 1, 1 Mb apart, all on chip 1; every fourth on chip 2.
inline std::string TwoChipMap(int n) {
  std::string text = "SNPID Chr Pos Chip1 Chip2\n";
  int on2 = 0;
  for (int k = 0; k < n; ++k)
    text += "s" + std::to_string(k) + " 1 " + std::to_string((k + 1) * 1000000) + " " +
            std::to_string(k + 1) + " " + (k % 4 == 0 ? std::to_string(++on2) : "0") + "\n";
  return text;
}

// The rows of one chromosome of n SNPs set by hand, as the family steps find
// them (phased codes, accuracies and missing rates as earlier steps leave
// them), ready for one step to be called on them. Animals are genotyped on
// the chips given (1: all n SNPs, 2: every fourth SNP).
class HandRows : public impute_test::ImpRun {
 public:
  HandRows(int n, const std::string& ped, const std::vector<std::pair<std::string, int>>& chips)
      : n_(n) {
    SNPInfo(TwoChipMap(n));
    Pedigree(ped);
    std::string geno = "ID Chip Calls\n";
    for (const auto& [id, chip] : chips)
      geno += id + " " + std::to_string(chip) + " " +
              std::string(static_cast<size_t>(chip == 1 ? n : (n + 3) / 4), '0') + "\n";
    Genotypes("g.txt", geno);
    mo.FamImpOn = true;
    Prepare();
    CImpute& imp = Imp();
    imp.CurChr = 1;
    imp.NoSNPChr = n;
    imp.IsChrX = false;
    imp.MapPos.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) imp.MapPos[static_cast<size_t>(k)] = k + 1.0;
    imp.ChipSNP.assign(3, std::vector<unsigned char>(static_cast<size_t>(n), 1));
    imp.EHI.assign(static_cast<size_t>(imp.NoLGI) + 1, SEHIStat{});
    for (int c = 0; c < kNoChipEntry; ++c) imp.MinSegmLenChr[c] = 2.0;
    imp.ChrLengthMap = imp.Chr[1].LengthMb;
    imp.GtypMat.Allocate(imp.NoLGI + 1, n, imp.NoLGI + 1);
    imp.Gtyp = imp.GtypMat.Row;
    memset(imp.Gtyp[0], 5, static_cast<size_t>(n));
    imp.FitFamilyWork();
  }
  ~HandRows() { Imp().FreeFamilyWork(); }
  HandRows(const HandRows&) = delete;
  HandRows& operator=(const HandRows&) = delete;

  int Idx(const char* id) {
    for (int i = 1; i <= Imp().NoLGI; ++i)
      if (std::string(Ped().LGI[i].Rec->ID) == id) return i;
    return 0;
  }
  // Sets an animal's row (one digit per SNP), accuracy and missing rate.
  void Row(const char* id, const std::string& codes, double accuracy) {
    const int i = Idx(id);
    for (int k = 0; k < n_; ++k)
      Imp().Gtyp[i][k] = static_cast<unsigned char>(codes[static_cast<size_t>(k)] - '0');
    SEHIStat& e = Imp().EHI[static_cast<size_t>(i)];
    e.HapAccuracy = accuracy;
    long missing = 0;
    for (char c : codes) missing += c >= '5';
    e.MissFam = static_cast<double>(missing) / n_;
  }
  std::string RowOf(const char* id) {
    std::string s;
    for (int k = 0; k < n_; ++k) s += static_cast<char>('0' + Imp().Gtyp[Idx(id)][k]);
    return s;
  }

 private:
  int n_;
};

}  // namespace family_test

#endif  // TOLVANE_TESTS_UNIT_IMPUTE_FAMILY_SUPPORT_H
