// The simulator's command line, and the program run on its small preset.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/missing_warning_support.h"
#include "tests/support/parentage_warning_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::ReadFile;
using tolvane_test::RunProgram;
using tolvane_test::RunResult;
using tolvane_test::TempDir;

const std::string kSimTool = std::string(TOLVANE_TOOLS_DIR) + "/tolvane_sim";

TEST(SimTool, SmallPresetIsWrittenTheSameWayTwice) {
  TempDir dir;
  const RunResult first =
      RunProgram(kSimTool, {"--preset", "small", "--seed", "3", "--out", "a"}, dir.path());
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_NE(first.out.find("Animals     : 300 "), std::string::npos) << first.out;
  const RunResult second =
      RunProgram(kSimTool, {"--out", "b", "--seed", "3", "--preset", "small"}, dir.path());
  ASSERT_EQ(second.exit_code, 0) << second.err;
  const std::vector<std::string> names = tolvane_test::ListDir(dir / "a");
  EXPECT_EQ(names, (std::vector<std::string>{"genotypes_chip1.txt", "genotypes_chip2.txt",
                                             "pedigree.txt", "run.ctr", "snp_map.txt",
                                             "truth_haplotypes.txt", "truth_pedigree.txt"}));
  EXPECT_EQ(tolvane_test::ListDir(dir / "b"), names);
  for (const std::string& name : names)
    EXPECT_EQ(ReadFile(dir / ("a/" + name)), ReadFile(dir / ("b/" + name))) << name;
}

TEST(SimTool, BadCommandLineStopsWithUsage) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--out", "x", "--animals", "many"}, {"--preset", "small"}}) {
    const RunResult r = RunProgram(kSimTool, args, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("usage: tolvane_sim --out DIR"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(tolvane_test::ListDir(dir.path()).empty());
}

// Every reading step of the program accepts the simulator's files: the small
// preset, and a variant with two low-density chips (three chip columns and
// three genotype files, as the larger presets have).
TEST(SimTool, ProgramAcceptsTheSmallPreset) {
  const std::vector<std::string> variants[] = {{}, {"--ld-chips", "0.2,0.05"}};
  for (const std::vector<std::string>& extra : variants) {
    const std::string what = extra.empty() ? "small" : "small " + extra[0] + " " + extra[1];
    TempDir dir;
    std::vector<std::string> args = {"--preset", "small", "--out", "."};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult sim = RunProgram(kSimTool, args, dir.path());
    ASSERT_EQ(sim.exit_code, 0) << what << "\n" << sim.err;
    // The reading steps are what this checks; population imputation would only
    // make the run long under the sanitizers.
    tolvane_test::WriteFile(dir / "run.ctr", ReadFile(dir / "run.ctr") + "turnoff_pop;\n");
    const RunResult run = tolvane_test::RunTolvane({"run.ctr", "-o"}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << what << "\n" << run.out << run.err;
    EXPECT_EQ(tolvane_test::ErrBesideChangeWarning(tolvane_test::WithoutMismatchWarning(run.err)),
              "Warning: Ne is ignored because population imputation is off.\n" +
                  tolvane_test::CallsLeftMissingWarningOf(dir / "run_output"))
        << what;
    EXPECT_NE(run.out.find("Completed.\n"), std::string::npos) << what;
    EXPECT_NE(run.out.find("No. chip(s)                                   : " +
                           std::to_string(extra.empty() ? 2 : 3) + "\n"),
              std::string::npos)
        << what;
    // Every genotype line of the simulator is read: one per genotyped animal.
    std::istringstream ped(ReadFile(dir / "truth_pedigree.txt"));
    std::string line;
    std::getline(ped, line);  // header; the last field is the chip, 0 when not genotyped
    int genotyped = 0;
    while (std::getline(ped, line)) genotyped += line.substr(line.rfind(' ') + 1) != "0";
    ASSERT_GT(genotyped, 200) << what;
    EXPECT_NE(run.out.find("\n" + std::to_string(genotyped) +
                           " individuals found in genotypes file(s).\n"),
              std::string::npos)
        << what << "\n"
        << run.out;
    EXPECT_NE(run.out.find("No. records read in                           :  " +
                           std::to_string(genotyped) + "\n"),
              std::string::npos)
        << what;
  }
}

}  // namespace
