// Test support of the family steps: a family-only run of one chromosome of
// ten SNPs on a pedigree and genotype lines written by the test, with the
// report and the imputed calls it leaves.
#ifndef TOLVANE_TESTS_UNIT_IMPUTE_FAMILY_SUPPORT_H
#define TOLVANE_TESTS_UNIT_IMPUTE_FAMILY_SUPPORT_H

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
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

}  // namespace family_test

#endif  // TOLVANE_TESTS_UNIT_IMPUTE_FAMILY_SUPPORT_H
