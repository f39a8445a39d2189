// Family imputation seen from outside: a progeny wrongly linked to its sire
// is cut from him on the chromosome where the progeny fill finds it; with
// one job the cut holds for the next chromosome, whose first check then
// finds no conflict, while a chromosome job starts from the pedigree as read.
// A run of crossovers on a six-SNP chromosome completes; on simulated data
// with a sex chromosome no conflict is left and males stay hemizygous, and
// map_scale = 2 gives what a map of doubled positions gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::ReadFile;
using tolvane_test::RunTolvane;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

// Two chromosomes of ten SNPs. Sire B, missing on chromosome 1 but for SNP
// 9, has 32 progeny homozygous 0 everywhere and W, homozygous 2 at SNPs 0-8
// of chromosome 1 and 0-4 of chromosome 2, where B is 0.
void WriteWrongLink(const TempDir& dir, int njob) {
  std::string map = "SNPID Chr Pos Chip1\n";
  for (int c = 1; c <= 2; ++c)
    for (int k = 0; k < 10; ++k)
      map += "s" + std::to_string(c) + "_" + std::to_string(k) + " " + std::to_string(c) + " " +
             std::to_string((k + 1) * 1000000) + " " + std::to_string((c - 1) * 10 + k + 1) + "\n";
  std::string ped = "ID Sire Dam Sex\nB 0 0 M\nW B 0 F\n";
  std::string geno = "ID Chip Calls\nB 1 5555555550" + std::string(10, '0') + "\n";
  geno += "W 1 2222222225222220000" + std::string(1, '0') + "\n";
  for (int i = 0; i < 32; ++i) {
    const std::string id = "P" + std::to_string(100 + i);
    ped += id + " B 0 F\n";
    geno += id + " 1 " + std::string(20, '0') + "\n";
  }
  WriteFile(dir / "map.txt", map);
  WriteFile(dir / "ped.txt", ped);
  WriteFile(dir / "geno.txt", geno);
  WriteFile(dir / "run.ctr",
            "snp_info_file = \"map.txt\";\ngenotype_file = \"geno.txt\";\nped_file = \"ped.txt\";\n"
            "parentage_test /off;\nturnoff_pop;\nnjob = " +
                std::to_string(njob) + ";\noutput_folder = \"out\";\n");
}

std::string ErrorLines(long errors) {
  const double share = 100.0 * static_cast<double>(errors) / (20.0 * 34.0);
  char text[300];
  snprintf(text, sizeof text,
           "No. SNP with error                  : %7ld out of 20\n"
           "Mendelian errors                    : %7.4f%% (%ld)\n"
           "Genotypes updated to missing        : %7.4f%% (%ld)\n",
           errors, share, errors, share, errors);
  return text;
}

TEST(FamilyRun, WrongLinkCutHoldsForLaterChromosomesOnlyWithOneJob) {
  for (const int njob : {1, 2}) {
    SCOPED_TRACE(njob);
    TempDir dir;
    WriteWrongLink(dir, njob);
    const auto r = RunTolvane({"run.ctr", "-o"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(ErrorLines(njob == 1 ? 0 : 5)), std::string::npos) << r.out;
    const std::string geno = ReadFile(dir / "out/genotypes_imp.txt");
    EXPECT_NE(geno.find("B                                 1 " + std::string(20, '0')),
              std::string::npos)
        << geno;
  }
}

// One chromosome of six SNPs. S, phased 3 everywhere by its homozygous
// parents, is the sire of A, homozygous 0, 2, 0, 2, 0, 2: A's paternal
// haplotype changes origin at every SNP, five crossovers in six SNPs.
TEST(FamilyRun, FiveCrossoversOnSixSNPsComplete) {
  TempDir dir;
  std::string map = "SNPID Chr Pos Chip1\n";
  for (int k = 0; k < 6; ++k)
    map += "s" + std::to_string(k) + " 1 " + std::to_string((k + 1) * 1000000) + " " +
           std::to_string(k + 1) + "\n";
  WriteFile(dir / "map.txt", map);
  WriteFile(dir / "ped.txt", "ID Sire Dam Sex\nG 0 0 M\nH 0 0 F\nS G H M\nA S 0 F\n");
  WriteFile(dir / "geno.txt", "ID Chip Calls\nG 1 000000\nH 1 222222\nS 1 111111\nA 1 020202\n");
  WriteFile(dir / "run.ctr",
            "snp_info_file = \"map.txt\";\ngenotype_file = \"geno.txt\";\nped_file = \"ped.txt\";\n"
            "parentage_test /off;\nturnoff_pop;\noutput_folder = \"out\";\n");
  const auto r = RunTolvane({"run.ctr", "-o"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\nCompleted.\n"), std::string::npos) << r.out;
  const std::string geno = ReadFile(dir / "out/genotypes_imp.txt");
  EXPECT_NE(geno.find(" 333333\n"), std::string::npos) << geno;
  EXPECT_NE(geno.find(" 020202\n"), std::string::npos) << geno;
}

std::vector<std::string> Fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> f;
  std::string w;
  while (in >> w) f.push_back(w);
  return f;
}

// The simulator's small preset with a sex chromosome (number 30), family
// imputation only: the check after the family steps finds nothing left in
// conflict, and every male's sex chromosome has no heterozygous call and no
// call opposite-homozygous to his dam's.
TEST(FamilyRun, SimulatedSexChromosomeMalesStayHemizygous) {
  TempDir dir;
  const auto sim = tolvane_test::RunProgram(
      std::string(TOLVANE_TOOLS_DIR) + "/tolvane_sim",
      {"--preset", "small", "--sex-chromosome", "--seed", "2", "--out", "."}, dir.path());
  ASSERT_EQ(sim.exit_code, 0) << sim.err;
  WriteFile(dir / "run.ctr", ReadFile(dir / "run.ctr") + "turnoff_pop;\n");
  const auto r = RunTolvane({"run.ctr", "-o"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  std::istringstream snp_stat(ReadFile(dir / "run_output/stat_snp_imp.txt"));
  std::string line;
  std::getline(snp_stat, line);
  std::getline(snp_stat, line);
  std::vector<bool> on_x;
  while (std::getline(snp_stat, line)) {
    const std::vector<std::string> f = Fields(line);
    ASSERT_EQ(f.size(), 10u) << line;
    EXPECT_EQ(f[9], "0") << line;
    on_x.push_back(f[1] == "30");
  }
  ASSERT_GT(std::count(on_x.begin(), on_x.end(), true), 1000);
  std::map<std::string, std::string> calls;
  std::istringstream geno(ReadFile(dir / "run_output/genotypes_imp.txt"));
  std::getline(geno, line);
  while (std::getline(geno, line)) {
    const std::vector<std::string> f = Fields(line);
    calls[f[0]] = f[2];
  }
  std::istringstream ped(ReadFile(dir / "pedigree.txt"));
  std::getline(ped, line);
  long males = 0;
  while (std::getline(ped, line)) {
    const std::vector<std::string> f = Fields(line);
    if (f[3] != "M" || calls.count(f[0]) == 0) continue;
    ++males;
    const std::string& m = calls[f[0]];
    const std::string* dam = calls.count(f[2]) != 0 ? &calls[f[2]] : nullptr;
    ASSERT_EQ(m.size(), on_x.size());
    for (size_t k = 0; k < m.size(); ++k) {
      if (!on_x[k]) continue;
      EXPECT_TRUE(m[k] != '1' && m[k] != '3' && m[k] != '4') << f[0] << " SNP " << k;
      if (dam == nullptr) continue;
      const char d = (*dam)[k];
      EXPECT_FALSE((d == '0' && m[k] == '2') || (d == '2' && m[k] == '0')) << f[0] << " SNP " << k;
    }
  }
  EXPECT_GT(males, 50);
}

// Writes the simulator's small preset into dir/sub, with every position of
// the map times factor.
void SimulatedSmall(const TempDir& dir, const std::string& sub, int factor) {
  const auto sim = tolvane_test::RunProgram(std::string(TOLVANE_TOOLS_DIR) + "/tolvane_sim",
                                            {"--preset", "small", "--out", sub}, dir.path());
  ASSERT_EQ(sim.exit_code, 0) << sim.err;
  std::istringstream in(ReadFile(dir / (sub + "/snp_map.txt")));
  std::string map;
  std::string line;
  std::getline(in, line);
  map += line + "\n";
  while (std::getline(in, line)) {
    std::vector<std::string> f = Fields(line);
    f[2] = std::to_string(std::stol(f[2]) * factor);
    for (size_t k = 0; k < f.size(); ++k) map += (k > 0 ? " " : "") + f[k];
    map += "\n";
  }
  WriteFile(dir / (sub + "/snp_map.txt"), map);
}

// Two inputs that describe one map: map_scale = 2, and positions (and given
// minimum segment lengths) twice as large. Family imputation gives the same
// calls and statistics; only the files that print positions (snp_info.txt,
// stat_snp.txt, stat_snp_imp.txt) or lengths (the report) differ.
TEST(FamilyRun, MapScaleGivesWhatScaledPositionsGive) {
  struct Case {
    const char* name;
    const char* scaled;   // statements of the run with map_scale
    const char* doubled;  // statements of the run on doubled positions
  };
  const Case cases[] = {
      {"lengths from the SNP density", "map_scale = 2;\n", ""},
      {"lengths given", "map_scale = 2;\nmin_segm_len_fam = 1.5 2.5;\n",
       "min_segm_len_fam = 3 5;\n"},
  };
  TempDir dir;
  SimulatedSmall(dir, "scaled", 1);
  SimulatedSmall(dir, "doubled", 2);
  const std::string ctr = ReadFile(dir / "scaled/run.ctr") + "turnoff_pop;\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [sub, extra] : {std::pair<std::string, std::string>{"scaled", c.scaled},
                                     std::pair<std::string, std::string>{"doubled", c.doubled}}) {
      WriteFile(dir / (sub + "/run.ctr"), ctr + extra);
      const auto r = RunTolvane({"run.ctr", "-o"}, dir / sub);
      ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    }
    for (const char* name : {"genotypes_imp.txt", "org_vs_imp.txt", "stat_anim.txt",
                             "stat_anim_imp.txt", "parentage_test.txt"})
      EXPECT_TRUE(ReadFile(dir / ("scaled/run_output/" + std::string(name))) ==
                  ReadFile(dir / ("doubled/run_output/" + std::string(name))))
          << name;
  }
}

}  // namespace
