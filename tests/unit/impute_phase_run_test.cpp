// Pedigree phasing through the chromosome step, family imputation only:
// small families whose phase the pedigree settles, read back from
// genotypes_imp.txt and the report's "Heterozygous loci" and "uncertain
// phase" lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/impute_support.h"

namespace {

using impute_test::ImpRun;
using impute_test::ReportCapture;

// n SNPs on each of chr_ct chromosomes, all on chip 1, 1 kb apart.
std::string SNPInfo(int n, int chr_ct) {
  std::string text = "SNPID Chr Pos Chip1\n";
  int place = 0;
  for (int chr = 1; chr <= chr_ct; ++chr)
    for (int k = 0; k < n; ++k)
      text += "s" + std::to_string(chr) + "_" + std::to_string(k) + " " + std::to_string(chr) +
              " " + std::to_string(1000 * (k + 1)) + " " + std::to_string(++place) + "\n";
  return text;
}

struct Animal {
  std::string id, sire, dam;
  char sex;
  std::string calls;  // over every SNP of the map, in map order
};

struct RunOutput {
  std::map<std::string, std::string> calls;  // id -> output calls
  double hetero = -1, uncertain = -1;        // the report's two percentages
  std::string report;
};

// Runs the family steps only (no population stage) on the animals and
// collects the output calls and the report's phasing lines.
RunOutput RunFamily(const std::string& snp_info, const std::vector<Animal>& animals) {
  ImpRun run;
  run.SNPInfo(snp_info);
  std::string ped = "ID Sire Dam Sex\n", geno = "ID Chip Calls\n";
  for (const Animal& a : animals) {
    ped += a.id + " " + a.sire + " " + a.dam + " " + a.sex + "\n";
    geno += a.id + " 1 " + a.calls + "\n";
  }
  run.Pedigree(ped);
  run.Genotypes("g.txt", geno);
  run.mo.FamImpOn = true;
  run.Prepare();
  ReportCapture report;
  run.RunChromosomes();
  run.Imp().ReadChrStat();
  RunOutput out;
  out.report = report.Text();
  std::istringstream lines(run.Out("genotypes_imp.txt"));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string id, chip, calls;
    f >> id >> chip >> calls;
    out.calls[id] = calls;
  }
  const size_t het = out.report.find("Heterozygous loci                   : ");
  const size_t unc = out.report.find("       uncertain phase              : ");
  if (het != std::string::npos) out.hetero = std::stod(out.report.substr(het + 38));
  if (unc != std::string::npos) out.uncertain = std::stod(out.report.substr(unc + 38));
  return out;
}

// A heterozygous progeny takes the phase its sire's homozygous call implies
// (0 gives 3, 2 gives 4); where the sire is heterozygous or missing, its
// dam's (0 gives 4, 2 gives 3).
TEST(PhaseRun, HomozygousParentsSetThePhase) {
  const RunOutput out = RunFamily(SNPInfo(6, 1), {{"S", "0", "0", 'M', "021155"},
                                                  {"D", "0", "0", 'F', "200202"},
                                                  {"P", "S", "D", 'M', "111111"}});
  EXPECT_EQ(out.calls.at("P"), "344343");
  EXPECT_EQ(out.calls.at("D"), "200202");
  // Heterozygous: S 2, P 6 of 6 SNPs; uncertain after the set-up: S's
  // second heterozygote (its first is the anchor).
  EXPECT_NEAR(out.hetero, 100.0 * (2.0 + 6.0) / 6.0 / 3.0, 1e-4) << out.report;
  EXPECT_NEAR(out.uncertain, 100.0 * 1.0 / 6.0 / 3.0, 1e-4) << out.report;
}

// A genotyped founder with progeny has either no phased call on a
// chromosome or 3 at its first heterozygous SNP. On chromosome 1 its
// progeny carry the evidence; on chromosome 2 they are missing, so only the
// anchor is certain and the accuracy (1 of 6) unphases the chromosome. A
// founder without progeny is never phased.
TEST(PhaseRun, FounderWithProgenyIsAnchoredAtItsFirstHeterozygote) {
  const std::string miss(6, '5');
  const RunOutput out = RunFamily(SNPInfo(6, 2), {{"F", "0", "0", 'M', "011201111111"},
                                                  {"D1", "0", "0", 'F', "000000000000"},
                                                  {"H", "0", "0", 'F', "111111111111"},
                                                  {"P1", "F", "D1", 'M', "010101" + miss},
                                                  {"P2", "F", "D1", 'F', "001100" + miss}});
  const std::string f = out.calls.at("F");
  EXPECT_EQ(f[1], '3') << f;
  EXPECT_EQ(f.substr(6), "111111") << f;
  EXPECT_EQ(out.calls.at("H"), "111111111111");
  EXPECT_EQ(out.calls.at("P1").substr(0, 6), "040404");  // the dam gave 1
  EXPECT_LE(out.uncertain, out.hetero);
  EXPECT_GT(out.uncertain, 0.0);
}

// The switch ladder: A (no progeny), phased by its homozygous dam, switches
// 6 times against its sire's certain phase 3. Over 23 pairs (6/23 > 0.25)
// it is rejected and every heterozygote ends 1; over 24 (6/24 = 0.25) it
// keeps its phase (4: paternal 2).
TEST(PhaseRun, SwitchLadderOfSixSwitches) {
  struct Case {
    std::vector<int> segments;
    bool kept;
  };
  for (const Case& c : {Case{{4, 4, 4, 3, 3, 3, 3}, false}, Case{{4, 4, 4, 4, 3, 3, 3}, true}}) {
    std::string a;
    char call = '0';
    for (int len : c.segments) {
      a += std::string(static_cast<size_t>(len), call);
      call = call == '0' ? '1' : '0';
    }
    const int n = static_cast<int>(a.size());
    const RunOutput out = RunFamily(SNPInfo(n, 1), {{"SS", "0", "0", 'M', std::string(n, '0')},
                                                    {"SD", "0", "0", 'F', std::string(n, '2')},
                                                    {"S", "SS", "SD", 'M', std::string(n, '1')},
                                                    {"D", "0", "0", 'F', std::string(n, '0')},
                                                    {"A", "S", "D", 'F', a}});
    std::string phased = a;
    for (char& x : phased)
      if (x == '1') x = '4';
    EXPECT_EQ(out.calls.at("S"), std::string(n, '3')) << n;
    EXPECT_EQ(out.calls.at("A"), c.kept ? phased : a) << n << " SNPs";
    EXPECT_LE(out.uncertain, out.hetero) << n;
  }
}

}  // namespace
