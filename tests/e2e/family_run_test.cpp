// Family imputation seen from outside: a progeny wrongly linked to its sire
// is cut from him on the chromosome where the progeny fill finds it; with
// one job the cut holds for the next chromosome, whose first check then
// finds no conflict, while a chromosome job starts from the pedigree as read.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
