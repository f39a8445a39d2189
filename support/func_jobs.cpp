// The scheduler of forked jobs and its real process calls.
#include "support/func_jobs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "support/func_utilities.h"

CJobSet::CJobSet(int no_job, SJobOps ops, JobFailedFn failed)
    : Ops(std::move(ops)),
      Failed(std::move(failed)),
      Ends(static_cast<size_t>(no_job > 0 ? no_job : 0)),
      Pid(Ends.size(), 0) {}

// Passes NoLaunch + 1 but advances the count only once a process exists, so a failed launch's
// number is used again: after two launches, a failed third try and a good retry both get 3.
bool CJobSet::Start(int job) {
  const size_t j = static_cast<size_t>(job);
  const int pid = Ops.Launch(job, NoLaunch + 1);
  if (pid <= 0) return false;
  ++NoLaunch;
  Pid[j] = pid;
  Ends[j].Started = true;
  LaunchSeq.push_back(job);
  ++NoRunning;
  return true;
}

void CJobSet::MarkRanHere(int job) {
  SJobEnd& e = Ends[static_cast<size_t>(job)];
  e.RanHere = true;
  e.Ended = true;
  ++NoEnded;
}

// A Gone poll leaves StatusKnown false, so Normal() holds and Failed is not called; only an Ended
// poll reads exit code and signal.
void CJobSet::Reaped(int job, EJobPoll poll, int status) {
  const size_t j = static_cast<size_t>(job);
  SJobEnd& e = Ends[j];
  Pid[j] = 0;
  e.Ended = true;
  if (poll == EJobPoll::Ended) {
    e.StatusKnown = true;
    if (WIFEXITED(status)) e.ExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.Signal = WTERMSIG(status);
  }
  --NoRunning;
  ++NoEnded;
  if (Failed && !e.Normal()) Failed(job, e);
}

void CJobSet::StopIfSignalled() {
  const int sig = StopSignalCaught();
  if (sig == 0) return;
  for (int job : LaunchSeq) {
    const int pid = Pid[static_cast<size_t>(job)];
    if (pid != 0 && Ops.Stop) Ops.Stop(pid);
  }
  // The jobs end by the signal sent them: no failure to tell of.
  Failed = nullptr;
  // Pauses only after a sweep that reaped nothing; EndRunBySignal runs once every running job is
  // reaped.
  while (NoRunning > 0)
    if (Sweep(0) == 0) Ops.Pause();
  EndRunBySignal(sig);
}

// Visits jobs in launch order and skips those whose Pid is 0 (not started, or already reaped).
int CJobSet::Sweep(int stop_below) {
  int reaps = 0;
  for (int job : LaunchSeq) {
    const int pid = Pid[static_cast<size_t>(job)];
    if (pid == 0) continue;
    int status = 0;
    const EJobPoll poll = Ops.Poll(pid, status);
    if (poll == EJobPoll::Running) continue;
    Reaped(job, poll, status);
    ++reaps;
    // With limit 4 and four running, the first reap leaves 3 and ends the sweep; other ended jobs
    // are reaped by later sweeps.
    if (stop_below > 0 && NoRunning < stop_below) break;
  }
  return reaps;
}

void CJobSet::Idle(int& idle_sweeps) {
  Ops.Pause();
  ++idle_sweeps;
  // The count equals kWaitLineSweeps at only one sweep, so the line comes once per idle stretch;
  // WaitAll starts a new stretch after each reap.
  if (idle_sweeps == kWaitLineSweeps && Ops.Waiting) Ops.Waiting(NoJob() - NoEnded);
}

void CJobSet::WaitBelow(int limit) {
  if (limit < 1) limit = 1;
  int idle_sweeps = 0;
  while (NoRunning >= limit) {
    StopIfSignalled();
    if (Sweep(limit) == 0) Idle(idle_sweeps);
  }
}

void CJobSet::WaitAll() {
  int idle_sweeps = 0;
  while (NoRunning > 0) {
    StopIfSignalled();
    if (Sweep(0) > 0) idle_sweeps = 0;
    if (NoRunning > 0) Idle(idle_sweeps);
  }
}

std::vector<SJobEnd> RunJobs(const std::vector<int>& order, int no_job, int max_running,
                             const SJobOps& ops, const std::function<void(int job)>& run_here,
                             const JobFailedFn& failed) {
  CJobSet jobs(no_job, ops, failed);
  std::vector<int> not_launched;
  // Each job waits for a free slot before its launch, so at most max_running run at once.
  for (int job : order) {
    jobs.WaitBelow(max_running);
    if (!jobs.Start(job)) not_launched.push_back(job);
  }
  jobs.WaitAll();
  if (run_here) {
    // Runs only after WaitAll, so no job runs here while a forked job still runs.
    for (int job : not_launched) {
      run_here(job);
      jobs.MarkRanHere(job);
    }
  }
  return jobs.AllEnds();
}

SJobOps ForkJobOps(std::function<void(int job, int launch_no)> body,
                   std::function<void(int not_ended)> waiting, std::function<void()> teardown) {
  SJobOps ops;
  ops.Launch = [body = std::move(body), teardown = std::move(teardown)](int job, int launch_no) {
    MyFlush();
    fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      FollowParent(parent);
      body(job, launch_no);
      MyFlush();
      if (teardown) teardown();
      exit(0);
    }
    // A failed fork returns -1; Start then stores no process id for the job.
    if (pid < 0) return -1;
    JoinOwnGroup(pid);
    return static_cast<int>(pid);
  };
  ops.Poll = [](int pid, int& status) {
    for (;;) {
      const pid_t got = waitpid(pid, &status, WNOHANG);
      if (got == pid) return EJobPoll::Ended;
      if (got == 0) return EJobPoll::Running;
      // EINTR retries the wait; any other error counts as Gone.
      if (errno != EINTR) return EJobPoll::Gone;
    }
  };
  ops.Pause = [] { usleep(kSweepPauseUs); };
  ops.Stop = [](int pid) { StopJobGroup(pid); };
  ops.Waiting = std::move(waiting);
  return ops;
}

void ResetChildSignal() { signal(SIGCHLD, SIG_DFL); }
