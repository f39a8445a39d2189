// Runs of the program with run_beagle, run_impute2 and run_pedimpute on the
// one-chip options fixture: every animal is on the dense chip, so no
// chromosome has a study animal. The program is copied into the output folder,
// each chromosome says it is not run and is still done, and the copy is
// removed at the end.
#include <gtest/gtest.h>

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

}  // namespace
