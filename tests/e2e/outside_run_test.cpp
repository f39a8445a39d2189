// Runs of the program with run_beagle, run_impute2 and run_pedimpute and the
// stand-ins of tests/data/outside: on the one-chip options fixture no
// chromosome has a study animal, so each says the program is not run and is
// still done; on two chips the results reach the imputed genotypes. The
// copy of the program in the output folder is removed at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/e2e/options_e2e_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::FileExists;
using tolvane_test::ReadFile;
using tolvane_test::RunTolvane;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

struct Program {
  const char* file;
  const char* statements;
  const char* word;
  const char* name;
};

const Program kPrograms[] = {
    {"beagle.jar", "run_beagle; java_options = \"sh\"; beagle_options = \"niterations=1\";",
     "beagle", "Beagle"},
    {"impute2", "run_impute2; impute2_options = \"-phase\";", "impute2", "IMPUTE2"},
    {"pedimpute", "run_pedimpute; pedimpute_options = \"10 50 20 5 100 20 1\";", "pedimpute",
     "PedImpute"},
};

TEST(OutsideProgramRun, ChromosomesWithoutStudyAnimalsSayTheProgramIsNotRun) {
  for (const Program& p : kPrograms) {
    TempDir dir;
    options_e2e::CopyFixtureData(dir.path());
    WriteFile(dir / p.file,
              ReadFile(std::string(TOLVANE_SOURCE_DIR) + "/tests/data/outside/" + p.file));
    WriteFile(dir / "run.ctr", std::string("genotype_file = \"genotypes.txt\";\n"
                                           "snp_info_file = \"snp_info.txt\";\n"
                                           "output_folder = \"out\";\n") +
                                   p.statements + "\n");
    const auto r = RunTolvane({"run.ctr"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << p.word << "\n" << r.err;
    const std::string imputing = "Imputing (by " + std::string(p.word) + ")... (No. jobs = 1)\n";
    EXPECT_NE(r.out.find(imputing), std::string::npos) << p.word;
    for (int chr = 1; chr <= 2; ++chr) {
      const std::string lines = "Chromosome  " + std::to_string(chr) + ": no study individuals; " +
                                p.name + " is not run.\n" + "Chromosome  " + std::to_string(chr) +
                                " done. (" + p.word + ")\n";
      EXPECT_NE(r.out.find(lines), std::string::npos) << p.word << "\n" << r.out;
    }
    EXPECT_EQ(r.err, "") << p.word;
    EXPECT_FALSE(FileExists(dir / ("out/" + std::string(p.file)))) << p.word;
    EXPECT_TRUE(FileExists(dir / "out/genotypes_imp.txt")) << p.word;
  }
}

// Two chips: the dense chip's animals become the references, the animals of
// chip 2 the study animals, and each stand-in's results reach the imputed
// genotypes: Beagle phases every heterozygote it gets, IMPUTE2 changes the
// study animals only (and imputes them at a and c, off their chip), the
// PedImpute copy drops phase and the half-known call (the 6 of /phased
// input).
TEST(OutsideProgramRun, StandInResultsReachTheImputedGenotypes) {
  struct Case {
    const Program* program;
    const char* calls;  // S1 D1 H K1 K2
  };
  const Case cases[] = {
      {&kPrograms[0], "03032 23353 22222 50535 50550"},
      {&kPrograms[1], "01032 21154 22222 20235 20250"},
      {&kPrograms[2], "01012 21151 22222 50515 50550"},
  };
  for (const Case& c : cases) {
    const Program& p = *c.program;
    TempDir dir;
    WriteFile(dir / "snp.txt",
              "SNPID Chr Pos Chip1 Chip2\na 1 100 1 0\nb 1 200 2 1\nc 2 100 3 0\n"
              "d 2 200 4 2\ne 2 300 5 3\n");
    WriteFile(dir / "g.txt",
              "ID Chip Calls\nS1 1 01032\nD1 1 21154\nH 1 22222\nK1 2 016\nK2 2 050\n");
    WriteFile(dir / p.file,
              ReadFile(std::string(TOLVANE_SOURCE_DIR) + "/tests/data/outside/" + p.file));
    chmod((dir / p.file).c_str(), 0755);
    WriteFile(dir / "run.ctr", std::string("genotype_file = \"g.txt\" /phased;\n"
                                           "snp_info_file = \"snp.txt\";\n"
                                           "output_folder = \"out\";\n") +
                                   p.statements + "\n");
    const auto r = RunTolvane({"run.ctr"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << p.word << "\n" << r.err;
    std::string expected = "ID                             Chip Calls...\n";
    const char* ids[] = {"S1", "D1", "H", "K1", "K2"};
    for (int i = 0; i < 5; ++i) {
      char line[64];
      snprintf(line, sizeof line, "%-30s %4d %.5s\n", ids[i], i < 3 ? 1 : 2, c.calls + 6 * i);
      expected += line;
    }
    EXPECT_EQ(ReadFile(dir / "out/genotypes_imp.txt"), expected) << p.word;
    EXPECT_FALSE(FileExists(dir / ("out/" + std::string(p.file)))) << p.word;
  }
}

}  // namespace
