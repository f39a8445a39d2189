// Progress lines of the imputation: with a due line at every look (interval
// 0), a one-job run shows each chromosome's stages from inside its step; the
// lines reach standard output only, never the report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>

#include "support/func_cores.h"
#include "support/func_threads.h"
#include "tests/support/run_binary_support.h"
#include "tests/support/stdout_capture_support.h"
#include "tests/unit/impute_support.h"

namespace {

using tolvane_test::StdoutOf;

using impute_test::ImpRun;
using impute_test::ReportCapture;

// Chromosomes 1, 2 and 7 with 1, 3 and 2 SNPs, on one chip.
constexpr const char* kThreeChr =
    "SNPID Chr Pos Chip1\n"
    "a 1 100 1\n"
    "b 2 100 2\nc 2 200 3\nd 2 300 4\n"
    "e 7 100 5\nf 7 200 6\n";

// The progress lines of a text, in order.
std::string ProgressLines(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::string lines;
  while (std::getline(in, line))
    if (line.rfind("Progress: ", 0) == 0) lines += line + "\n";
  return lines;
}

struct ProgressRun {
  std::string screen;
  std::string report;
};

ProgressRun ImputeWithProgressAtEveryLook(int njob, bool family) {
  ImpRun run;
  run.SNPInfo(kThreeChr);
  run.Genotypes("g.txt", "ID Chip Calls\nZ 1 012012\nY 1 210012\n");
  run.mo.NJob = njob;
  run.mo.FamImpOn = family;
  run.Prepare();
  run.Imp().ProgressIntervalS = 0.0;
  run.Imp().ProgressClock = [] { return 0.0; };
  ProgressRun r;
  ReportCapture report;
  r.screen = StdoutOf([&run] { run.Imp().Impute(&run.mo); });
  r.report = report.Text();
  EXPECT_FALSE(run.Imp().ChrProgress.IsOpen());
  return r;
}

TEST(ImputeProgress, OneJobRunShowsStagesFromInsideTheStep) {
  const ProgressRun r = ImputeWithProgressAtEveryLook(1, true);
  const std::string first_and_last_of_chr7 =
      "Progress: chromosomes done: 1 2 (2 of 3); running: 7 (reading)\n"
      "Progress: chromosomes done: 1 2 (2 of 3); running: 7 (family imputation)\n";
  const std::string lines = ProgressLines(r.screen);
  EXPECT_EQ(lines.rfind("Progress: chromosomes done: none (0 of 3); running: 1 (reading)\n", 0), 0u)
      << lines;
  EXPECT_NE(lines.find(first_and_last_of_chr7), std::string::npos) << lines;
  EXPECT_NE(lines.find("Progress: chromosomes done: 1 2 (2 of 3); running: 7 (writing)\n"),
            std::string::npos)
      << lines;
  EXPECT_EQ(r.report.find("Progress"), std::string::npos) << r.report;
  EXPECT_NE(r.report.find("Chromosome  7 done."), std::string::npos) << r.report;
}

// With jobs the parent shows the jobs' stages while it waits; whether a look
// falls inside a wait depends on the jobs' speed, so only the form is fixed.
TEST(ImputeProgress, JobsRunShowsWellFormedLinesOnTheScreenOnly) {
  const ProgressRun r = ImputeWithProgressAtEveryLook(2, false);
  const std::regex line(
      R"(Progress: chromosomes done: (none|[127]( [127])*) \([0-3] of 3\)(; running: .*)?\n)");
  std::istringstream in(ProgressLines(r.screen));
  for (std::string l; std::getline(in, l);) EXPECT_TRUE(std::regex_match(l + "\n", line)) << l;
  EXPECT_EQ(r.report.find("Progress"), std::string::npos) << r.report;
  EXPECT_NE(r.report.find("All child jobs finished normally."), std::string::npos) << r.report;
}

// A job's library threads share the njob cores among the chromosomes not
// done, read off the board: more as chromosomes end, never above four, and
// one when there is no board or njob is 1.
TEST(ImputeProgress, LibraryThreadsShareTheCoresAmongChromosomesNotDone) {
  if (UsableCores() < 4) GTEST_SKIP() << "needs 4 usable cores";
  ImpRun run;
  run.SNPInfo(kThreeChr);
  run.Genotypes("g.txt", "ID Chip Calls\nZ 1 012012\nY 1 210012\n");
  run.Prepare();
  CImpute& imp = run.Imp();
  imp.NJob = 4;
  EXPECT_EQ(imp.LibThreads(), 1) << "no board";
  imp.OpenChrProgress();
  EXPECT_EQ(imp.LibThreads(), 1) << "4 cores, 3 chromosomes not done";
  StdoutOf([&imp] { imp.DoChr(1); });
  EXPECT_EQ(imp.LibThreads(), 2) << "4 cores, 2 chromosomes not done";
  StdoutOf([&imp] { imp.DoChr(3); });
  EXPECT_EQ(imp.LibThreads(), 4) << "4 cores, 1 chromosome not done";
  imp.NJob = 200;
  EXPECT_EQ(imp.LibThreads(), 4) << "at most four";
  imp.NJob = 1;
  EXPECT_EQ(imp.LibThreads(), 1) << "njob 1";
  imp.ChrProgress.Close();
}

}  // namespace
