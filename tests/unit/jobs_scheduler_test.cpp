// The job scheduler driven by a stub launcher: no process is made. Each stub
// job answers "running" a given number of times, then ends with a given wait
// status, or is found gone (reaped by someone else).
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/func_jobs.h"
#include "support/func_stop_signal.h"

namespace {

// Wait statuses as waitpid reports them.
int Exited(int code) { return (code & 0xff) << 8; }
int Killed(int sig) { return sig & 0x7f; }

struct StubJob {
  int Polls = 0;         // "running" answers before it ends
  int Status = 0;        // wait status at its end
  bool Gone = false;     // found reaped by someone else
  int FailLaunches = 0;  // launches that make no process
};

class StubProcesses {
 public:
  explicit StubProcesses(std::vector<StubJob> jobs) : Jobs(std::move(jobs)) {}

  SJobOps Ops() {
    SJobOps ops;
    ops.Launch = [this](int job, int launch_no) {
      StubJob& j = Jobs[static_cast<size_t>(job)];
      if (j.FailLaunches > 0) {
        --j.FailLaunches;
        return -1;
      }
      const int pid = 1000 + job;
      PidJob[pid] = job;
      Launched.push_back(job);
      LaunchNo.push_back(launch_no);
      ++Running;
      MaxRunning = std::max(MaxRunning, Running);
      return pid;
    };
    ops.Poll = [this](int pid, int& status) {
      ++Polls;
      auto it = PidJob.find(pid);
      EXPECT_NE(it, PidJob.end()) << "poll of a process that was never made: " << pid;
      if (it == PidJob.end()) return EJobPoll::Gone;
      StubJob& j = Jobs[static_cast<size_t>(it->second)];
      if (j.Polls > 0) {
        --j.Polls;
        return EJobPoll::Running;
      }
      PidJob.erase(it);
      --Running;
      if (j.Gone) return EJobPoll::Gone;
      status = j.Status;
      return EJobPoll::Ended;
    };
    ops.Pause = [this] { ++Pauses; };
    ops.Waiting = [this](int not_ended) { WaitLines.push_back(not_ended); };
    return ops;
  }

  std::vector<StubJob> Jobs;
  std::map<int, int> PidJob;  // live stub processes
  std::vector<int> Launched;
  std::vector<int> LaunchNo;
  std::vector<int> WaitLines;
  int Running = 0;
  int MaxRunning = 0;
  int Polls = 0;
  int Pauses = 0;
};

std::vector<StubJob> Jobs(int n, int polls) { return std::vector<StubJob>(n, StubJob{polls}); }

TEST(JobScheduler, LaunchesInOrderAndNeverRunsMoreThanTheLimit) {
  struct Case {
    int limit;
    int no_job;
    int polls;
  };
  for (const Case c :
       {Case{1, 5, 0}, Case{2, 5, 3}, Case{3, 10, 2}, Case{8, 4, 5}, Case{0, 3, 1}}) {
    StubProcesses procs(Jobs(c.no_job, c.polls));
    std::vector<int> order;
    for (int j = c.no_job - 1; j >= 0; --j) order.push_back(j);
    const std::vector<SJobEnd> ends = RunJobs(order, c.no_job, c.limit, procs.Ops(), nullptr);
    EXPECT_EQ(procs.Launched, order) << "limit " << c.limit;
    EXPECT_LE(procs.MaxRunning, std::max(c.limit, 1)) << "limit " << c.limit;
    EXPECT_EQ(procs.MaxRunning, std::min(std::max(c.limit, 1), c.no_job)) << "limit " << c.limit;
    EXPECT_EQ(procs.Running, 0);
    for (const SJobEnd& e : ends) {
      EXPECT_TRUE(e.Started && e.Ended && e.StatusKnown && e.Normal());
      EXPECT_EQ(e.ExitCode, 0);
    }
  }
}

TEST(JobScheduler, ReadsEveryExitStatus) {
  std::vector<StubJob> jobs = Jobs(4, 1);
  jobs[1].Status = Exited(1);
  jobs[2].Status = Killed(9);
  jobs[3].Gone = true;
  StubProcesses procs(jobs);
  const std::vector<SJobEnd> ends = RunJobs({0, 1, 2, 3}, 4, 2, procs.Ops(), nullptr);
  EXPECT_TRUE(ends[0].Normal());
  EXPECT_FALSE(ends[1].Normal());
  EXPECT_EQ(ends[1].ExitCode, 1);
  EXPECT_FALSE(ends[2].Normal());
  EXPECT_EQ(ends[2].Signal, 9);
  // Reaped by someone else: ended, status unknown; its files still judge it.
  EXPECT_TRUE(ends[3].Ended);
  EXPECT_FALSE(ends[3].StatusKnown);
  EXPECT_TRUE(ends[3].Normal());
}

TEST(JobScheduler, AJobGoneDoesNotHangTheWait) {
  std::vector<StubJob> jobs = Jobs(3, 2);
  for (StubJob& j : jobs) j.Gone = true;
  StubProcesses procs(jobs);
  const std::vector<SJobEnd> ends = RunJobs({0, 1, 2}, 3, 1, procs.Ops(), nullptr);
  EXPECT_EQ(procs.Launched, (std::vector<int>{0, 1, 2}));
  for (const SJobEnd& e : ends) EXPECT_TRUE(e.Ended);
}

TEST(JobScheduler, FailedLaunchIsNeverWaitedForAndRunsHereAtTheEnd) {
  std::vector<StubJob> jobs = Jobs(4, 3);
  jobs[1].FailLaunches = 1;
  StubProcesses procs(jobs);
  std::vector<int> ran_here;
  int running_when_here = -1;
  const std::vector<SJobEnd> ends = RunJobs({0, 1, 2, 3}, 4, 2, procs.Ops(), [&](int job) {
    ran_here.push_back(job);
    running_when_here = procs.Running;
  });
  EXPECT_EQ(procs.Launched, (std::vector<int>{0, 2, 3}));
  // Launch numbers count the processes made only.
  EXPECT_EQ(procs.LaunchNo, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ran_here, (std::vector<int>{1}));
  EXPECT_EQ(running_when_here, 0);
  EXPECT_FALSE(ends[1].Started);
  EXPECT_TRUE(ends[1].RanHere);
  EXPECT_TRUE(ends[1].Normal());
  EXPECT_LE(procs.MaxRunning, 2);
}

TEST(JobScheduler, FailedLaunchWithoutFallbackStaysNotStarted) {
  std::vector<StubJob> jobs = Jobs(2, 0);
  jobs[0].FailLaunches = 1;
  StubProcesses procs(jobs);
  const std::vector<SJobEnd> ends = RunJobs({0, 1}, 2, 1, procs.Ops(), nullptr);
  EXPECT_FALSE(ends[0].Started);
  EXPECT_FALSE(ends[0].Ended);
  EXPECT_TRUE(ends[1].Ended);
}

TEST(JobScheduler, WaitBelowStopsAtTheFirstReapUnderTheLimit) {
  StubProcesses procs(Jobs(3, 0));
  CJobSet set(3, procs.Ops());
  ASSERT_TRUE(set.Start(0));
  ASSERT_TRUE(set.Start(1));
  ASSERT_TRUE(set.Start(2));
  set.WaitBelow(3);
  EXPECT_EQ(set.Running(), 2);
  EXPECT_EQ(procs.Polls, 1);  // the first job swept was reaped; the sweep stopped there
  set.WaitAll();
  EXPECT_EQ(set.Running(), 0);
}

TEST(JobScheduler, OneWaitingLinePerLongWait) {
  std::vector<StubJob> jobs = Jobs(3, 0);
  jobs[0].Polls = 2 * kWaitLineSweeps + 10;  // a long wait before job 1 starts
  jobs[2].Polls = kWaitLineSweeps;           // a long final wait
  jobs[1].Polls = kWaitLineSweeps - 1;       // one idle sweep short of a line
  StubProcesses procs(jobs);
  RunJobs({0, 1, 2}, 3, 1, procs.Ops(), nullptr);
  // Before job 1: all three still to end; before job 2 no line; at the end
  // one job left.
  EXPECT_EQ(procs.WaitLines, (std::vector<int>{3, 1}));
}

// A stop signal caught while the launcher waits for room, and while it waits
// for the last jobs: the running jobs are asked to end and reaped, then the
// run stops naming the signal; no further job starts. The stub jobs never
// end by themselves, so a wait that misses the signal pauses on until the
// test's own limit ends it with status 3.
TEST(JobSchedulerDeathTest, AStopSignalEndsTheRunningJobsAndTheRun) {
  struct Case {
    const char* name;
    int max_running;  // 1: the signal finds the launcher waiting for room
  };
  for (const Case& c : {Case{"waiting for room", 1}, Case{"waiting for the last jobs", 3}}) {
    SCOPED_TRACE(c.name);
    auto run = [&c] {
      CatchStopSignals();
      StubProcesses procs(Jobs(3, 1 << 30));
      SJobOps ops = procs.Ops();
      const auto launch = ops.Launch;
      ops.Launch = [&procs, launch, &c](int job, int launch_no) {
        const int pid = launch(job, launch_no);
        if (job == c.max_running - 1) raise(SIGTERM);
        if (job >= c.max_running) {
          fputs("a job started after the stop\n", stderr);
          _exit(4);
        }
        return pid;
      };
      ops.Stop = [&procs](int pid) {
        StubJob& j = procs.Jobs[static_cast<size_t>(procs.PidJob.at(pid))];
        j.Polls = 0;
        j.Status = Killed(SIGTERM);
      };
      ops.Pause = [&procs] {
        if (++procs.Pauses > 1000) _exit(3);
      };
      RunJobs({0, 1, 2}, 3, c.max_running, ops, nullptr);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1),
                "^Error - Stopped by signal 15 \\(" + std::string(strsignal(SIGTERM)) +
                    "\\).\nAborted.\n$");
  }
}

// The real process calls: each child's end as waitpid gives it, and a run
// started with SIGCHLD ignored still ends (its children are found gone).
void ChildBody(int job, int) {
  if (job == 1) exit(3);
  if (job == 2) raise(SIGKILL);
}

TEST(JobFork, ReadsExitStatusAndSignalOfRealChildren) {
  ResetChildSignal();
  const SJobOps ops = ForkJobOps(ChildBody, nullptr);
  const std::vector<SJobEnd> ends = RunJobs({0, 1, 2}, 3, 2, ops, nullptr);
  EXPECT_TRUE(ends[0].StatusKnown && ends[0].Normal());
  EXPECT_EQ(ends[1].ExitCode, 3);
  EXPECT_EQ(ends[2].Signal, SIGKILL);
  EXPECT_FALSE(ends[2].Normal());
}

TEST(JobFork, IgnoredChildSignalDoesNotHang) {
  signal(SIGCHLD, SIG_IGN);
  const std::vector<SJobEnd> ends =
      RunJobs({0, 1}, 2, 1, ForkJobOps([](int, int) {}, nullptr), nullptr);
  ResetChildSignal();
  for (const SJobEnd& e : ends) EXPECT_TRUE(e.Ended);
}

}  // namespace
