// Result files under faults: a run killed while it writes them, a full disk
// under a result file or under the report, and a file-size limit. A file
// under a result file's name is always complete, and every failed write ends
// the run with exit status 1 and a message naming the file and the reason.
// The faults come from a preloaded shim (tests/support/fault_shim.cpp) or the
// shell's ulimit, so nothing depends on timing or on running as root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/options_e2e_support.h"
#include "tests/support/fault_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using options_e2e::CopyFixtureData;
using tolvane_test::FileExists;
using tolvane_test::ListDir;
using tolvane_test::PreloadFault;
using tolvane_test::ReadFile;
using tolvane_test::RunResult;
using tolvane_test::RunTolvane;
using tolvane_test::RunTolvaneUnder;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

using Names = std::vector<std::string>;

constexpr const char* kStatements =
    "genotype_file = \"genotypes.txt\";\n"
    "snp_info_file = \"snp_info.txt\";\n"
    "parentage_test /off;\n";

bool EndsWith(const std::string& name, const std::string& end) {
  return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// The text files of the results; the report grows while the run goes on, and
// the binary work files pass data between the steps.
bool IsResultFile(const std::string& name) {
  return EndsWith(name, ".txt") && name != "report.txt";
}

void PrepareRun(const TempDir& dir) {
  CopyFixtureData(dir.path());
  WriteFile(dir / "a.ctr", kStatements);
}

class OutputFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareRun(ref_);
    ASSERT_EQ(RunTolvane({"a.ctr"}, ref_.path()).exit_code, 0);
    PrepareRun(dir_);
  }

  // Every result file in the run's folder is the complete one.
  void ExpectOnlyCompleteResultFiles() const {
    for (const std::string& name : ListDir(dir_ / "r_a")) {
      if (!IsResultFile(name)) continue;
      EXPECT_EQ(ReadFile(dir_ / ("r_a/" + name)), ReadFile(ref_ / ("r_a/" + name))) << name;
    }
  }

  void ExpectSameResultsAsReference() const {
    const Names names = ListDir(ref_ / "r_a");
    ASSERT_EQ(ListDir(dir_ / "r_a"), names);
    ExpectOnlyCompleteResultFiles();
  }

  TempDir ref_;
  TempDir dir_;
};

// Killed in the middle of the genotype file: no truncated file carries a
// result file's name, and a rerun with -o completes.
TEST_F(OutputFaults, KilledWhileWritingLeavesNoTruncatedResultFile) {
  const RunResult killed =
      RunTolvaneUnder(PreloadFault("TOLVANE_FAULT_KILL=genotypes_imp.txt"), "a.ctr", dir_.path());
  EXPECT_EQ(killed.exit_code, 128 + 9);
  EXPECT_FALSE(FileExists(dir_ / "r_a/genotypes_imp.txt"));
  ExpectOnlyCompleteResultFiles();

  const RunResult rerun = RunTolvane({"a.ctr", "-o"}, dir_.path());
  EXPECT_EQ(rerun.exit_code, 0) << rerun.err;
  ExpectSameResultsAsReference();
}

// A full disk under a result file: the run fails naming the file and the
// reason, and leaves no part of that file.
TEST_F(OutputFaults, FullDiskUnderAResultFileFailsTheRun) {
  const RunResult r =
      RunTolvaneUnder(PreloadFault("TOLVANE_FAULT_FULL=genotypes_imp.txt"), "a.ctr", dir_.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "Error - Could not write [r_a/genotypes_imp.txt]; No space left on device\n"
            "Aborted.\n");
  EXPECT_EQ(r.out.find("Completed."), std::string::npos);
  EXPECT_FALSE(FileExists(dir_ / "r_a/genotypes_imp.txt"));
  EXPECT_FALSE(FileExists(dir_ / "r_a/genotypes_imp.txt.tmp"));
  ExpectOnlyCompleteResultFiles();
}

// A full disk under a file the steps pass on (the chromosome work file, the
// parentage test's job file): the run fails naming the file and the reason,
// as for a result file. (The chromosome result files, opened for appending,
// fail under a file-size limit in the jobs' tests.)
TEST(OutputFaultsBetweenSteps, FullDiskUnderAFileBetweenStepsNamesIt) {
  struct Case {
    const char* file;
    bool parentage_test;
  };
  for (const Case& c : {Case{"tg01.bin", false}, Case{"pt_01.txt", true}}) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    CopyFixtureData(dir.path());
    // The parentage test runs by default.
    const std::string ctr =
        "genotype_file = \"genotypes.txt\";\nsnp_info_file = \"snp_info.txt\";\n";
    WriteFile(dir / "a.ctr", ctr + (c.parentage_test ? "" : "parentage_test /off;\n"));
    const RunResult r = RunTolvaneUnder(PreloadFault(std::string("TOLVANE_FAULT_FULL=") + c.file),
                                        "a.ctr", dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, std::string("Error - Could not write [r_a/") + c.file +
                         "]; No space left on device\nAborted.\n");
    EXPECT_EQ(r.out.find("Completed."), std::string::npos);
  }
}

// The report cannot be written: the run fails on standard error instead of
// completing.
TEST_F(OutputFaults, ReportThatCannotBeWrittenFailsTheRun) {
  const RunResult r =
      RunTolvaneUnder(PreloadFault("TOLVANE_FAULT_FULL=report.txt"), "a.ctr", dir_.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Error - Could not write [r_a/report.txt]; No space left on device\nAborted.\n");
  EXPECT_EQ(r.out.find("Completed."), std::string::npos);
  ExpectOnlyCompleteResultFiles();
}

// A file-size limit below the report's size: the write past it fails with
// its reason instead of the signal ending the process without a word.
TEST_F(OutputFaults, FileSizeLimitFailsTheRunWithAMessage) {
  const RunResult r = RunTolvaneUnder("ulimit -f 2;", "a.ctr", dir_.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Error - Could not write [r_a/report.txt]; File too large\nAborted.\n");
  EXPECT_EQ(r.out.find("Completed."), std::string::npos);
  ExpectOnlyCompleteResultFiles();
}

}  // namespace
