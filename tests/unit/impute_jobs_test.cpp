// Chromosome jobs of the imputation: the launch order and the merge's
// judgement of jobs by their exit status as well as by their result files.
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/unit/impute_support.h"

namespace {

using impute_test::AbortText;
using impute_test::ImpRun;
using impute_test::ReportCapture;

// A map of four chromosomes with 1, 3, 2 and 4 SNPs, on one chip.
constexpr const char* kFourChr =
    "SNPID Chr Pos Chip1\n"
    "a 1 100 1\n"
    "b 2 100 2\nc 2 200 3\nd 2 300 4\n"
    "e 3 100 5\nf 3 200 6\n"
    "g 4 100 7\nh 4 200 8\ni 4 300 9\nj 4 400 10\n";

// Two animals on the four chromosomes, with njob jobs.
void PrepareTwoAnimals(ImpRun& run, int njob) {
  run.SNPInfo(kFourChr);
  run.Genotypes("g.txt", "ID Chip Calls\nZ 1 0120120120\nY 1 2100121012\n");
  run.mo.NJob = njob;
  run.Prepare();
}

TEST(ImputeJobs, LaunchOrderIsLargestChromosomeFirst) {
  ImpRun run;
  run.SNPInfo(kFourChr);
  run.Genotypes("g.txt", "ID Chip Calls\nZ 1 0120120120\n");
  run.Prepare();
  EXPECT_EQ(run.Imp().ChrLaunchOrder(), (std::vector<int>{4, 2, 3, 1}));
}

// Three chromosome steps run in this process, then the merge's check with
// job ends as the scheduler would leave them.
class ImputeJobsMergeDeathTest : public testing::Test {
 protected:
  void SetUp() override {
    run.SNPInfo(geno_test::kFiveSNPInOrder);
    run.Genotypes("g.txt", "ID Chip Calls\nZ 1 01210\nB 2 512\nA 2 012\n");
    run.Prepare();
    run.RunChromosomes();
    run.Imp().ChrJobEnd.assign(2, SJobEnd{});
    for (SJobEnd& e : run.Imp().ChrJobEnd) {
      e.Started = e.Ended = e.StatusKnown = true;
      e.ExitCode = 0;
    }
  }
  ImpRun run;
};

// Complete result files do not hide a job that failed.
TEST_F(ImputeJobsMergeDeathTest, FailedJobIsReportedEvenWithACompleteFile) {
  struct Case {
    int exit_code;
    int signal;
    std::string how;
  };
  const std::string killed = ", killed by signal 9 (" + std::string(strsignal(SIGKILL)) + ")";
  for (const Case& c : {Case{1, 0, ""}, Case{-1, SIGKILL, killed}, Case{2, 0, ""}}) {
    SJobEnd& e = run.Imp().ChrJobEnd[1];
    e.ExitCode = c.exit_code;
    e.Signal = c.signal;
    EXPECT_EXIT(
        run.Imp().ReadChrStat(), testing::ExitedWithCode(1),
        AbortText("At least one child job finished abnormally. (Chromosome 2" + c.how + ")\n"));
  }
  EXPECT_FALSE(tolvane_test::FileExists(run.OutPath("stat_anim.txt")));
}

// A job found gone (its status unknown) is judged by its file alone.
TEST_F(ImputeJobsMergeDeathTest, JobFoundGoneIsJudgedByItsFile) {
  SJobEnd& e = run.Imp().ChrJobEnd[0];
  e.StatusKnown = false;
  e.ExitCode = -1;
  run.Imp().NJob = 2;
  ReportCapture report;
  run.Imp().ReadChrStat();
  EXPECT_NE(report.Text().find("All child jobs finished normally.\n"), std::string::npos);
}

// Forked jobs in the test process: every job's end is kept and normal.
TEST(ImputeJobs, ParallelRunKeepsEveryJobEnd) {
  ImpRun run;
  PrepareTwoAnimals(run, 3);
  ReportCapture report;
  run.Imp().DoParallel();
  ASSERT_EQ(run.Imp().ChrJobEnd.size(), 4u);
  for (const SJobEnd& e : run.Imp().ChrJobEnd) {
    EXPECT_TRUE(e.Started && e.Ended && e.StatusKnown);
    EXPECT_EQ(e.ExitCode, 0);
  }
  for (int chr = 1; chr <= 4; ++chr) {
    EXPECT_FALSE(run.Imp().ChrJobFailed(chr));
    EXPECT_EQ(run.Out("tig0" + std::to_string(chr) + ".bin").substr(0, 8), "ANIMSTAT");
  }
}

// No process can be made: every chromosome runs in this process after the
// (no) jobs, each from the random state a job would have, and the run's
// generator is left as it was.
TEST(ImputeJobs, ChromosomesWhoseJobCannotStartRunHere) {
  ImpRun run;
  PrepareTwoAnimals(run, 2);
  SJobOps ops;
  ops.Launch = [](int, int) { return -1; };
  ops.Poll = [](int, int&) {
    ADD_FAILURE() << "no process was made";
    return EJobPoll::Gone;
  };
  ops.Pause = [] {};
  CMyRnd before = run.Imp().Rnd;
  ReportCapture report;
  run.Imp().RunChrJobs(ops);
  for (const SJobEnd& e : run.Imp().ChrJobEnd) EXPECT_TRUE(e.RanHere && e.Normal());
  for (int chr = 1; chr <= 4; ++chr) {
    const std::string bytes = run.Out("tig0" + std::to_string(chr) + ".bin");
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(bytes.size() - 12), "finishnormal");
  }
  EXPECT_EQ(run.Imp().Rnd.URnd(), before.URnd());
  // In launch order, largest first, each with its own warning before it.
  const std::string text = report.Text();
  size_t at = 0;
  for (int chr : {4, 2, 3, 1}) {
    const std::string c = std::to_string(chr);
    at = text.find("Warning: No job could be started for chromosome " + c +
                       "; it runs in the main process.\nChromosome  " + c + " done.\n",
                   at);
    ASSERT_NE(at, std::string::npos) << "chromosome " << c << "\n" << text;
  }
}

// While the other jobs run on, a job found ended by a signal or an error
// status is said at once on standard error, and the progress line lists it
// no more as running. Stub jobs set their stage as a job would; chromosome
// 4's job is killed, chromosome 3's exits with status 2, the others end well
// (still shown running: the stubs never set their last stage).
TEST(ImputeJobs, AFailedJobIsSaidAtOnceAndNoLongerListedAsRunning) {
  ImpRun run;
  PrepareTwoAnimals(run, 2);
  CImpute& imp = run.Imp();
  imp.OpenChrProgress();
  SJobOps ops;
  ops.Launch = [&imp](int job, int) {
    imp.ChrProgress.SetStage(job, 2);
    return 100 + job;
  };
  ops.Poll = [](int pid, int& status) {
    const int job = pid - 100;
    status = job == 3 ? SIGKILL : job == 2 ? 2 << 8 : 0;  // wait statuses
    return EJobPoll::Ended;
  };
  ops.Pause = [] {};
  testing::internal::CaptureStderr();
  imp.RunChrJobs(ops);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string killed = "killed by signal 9 (" + std::string(strsignal(SIGKILL)) + ")";
  EXPECT_EQ(err,
            "The job of chromosome 4 finished abnormally (" + killed +
                "); the run stops once the other jobs have ended.\n"
                "The job of chromosome 3 finished abnormally (exit status 2); the run stops once "
                "the other jobs have ended.\n");
  const std::string line = imp.ChrProgress.Line();
  EXPECT_NE(line.find("running: 1 ("), std::string::npos) << line;
  EXPECT_NE(line.find(", 2 ("), std::string::npos) << line;
  EXPECT_EQ(line.find("4 ("), std::string::npos) << line;
  EXPECT_EQ(line.find("3 ("), std::string::npos) << line;
  imp.ChrProgress.Close();
}

}  // namespace
