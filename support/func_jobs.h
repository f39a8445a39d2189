// Forked jobs: each job runs in a process of its own, at most a given number
// at once; the caller waits for them, reaps every one and learns how each
// ended. The imputation's chromosome jobs and the parentage test's jobs both
// run through here. Every process call goes through SJobOps, so a test drives
// the scheduler with stubs and no process is made.
//
// Job ids are 0..no_job-1 and mean whatever the caller wants (a chromosome,
// a share of pairs). A process id is stored only for a launch that made a
// process: a failed fork is never waited for, and no other job is reaped in
// its place.
#ifndef TOLVANE_SUPPORT_FUNC_JOBS_H
#define TOLVANE_SUPPORT_FUNC_JOBS_H

#include <functional>
#include <vector>

#include "support/func_stop_signal.h"

// Idle sweeps of one wait between two waiting lines (about 200 s).
constexpr int kWaitLineSweeps = 2000;
// Pause after a sweep over the running jobs that reaped nothing.
constexpr unsigned kSweepPauseUs = 100000;

// What a look at a running job found.
enum class EJobPoll {
  Running,  // the process still runs
  Ended,    // it ended and was reaped; its wait status was read
  Gone,     // no such child: reaped elsewhere (e.g. SIGCHLD ignored); counts as ended
};

// The process calls of the scheduler.
struct SJobOps {
  // Starts `job` in a process of its own and returns the process id (> 0),
  // or -1 when no process could be made. launch_no counts the launches made
  // so far, this one included (1 for the first). Never returns in the child.
  std::function<int(int job, int launch_no)> Launch;
  // Looks at `pid` without blocking. On Ended, `status` holds the wait status.
  std::function<EJobPoll(int pid, int& status)> Poll;
  // The pause after a sweep that reaped nothing.
  std::function<void()> Pause;
  // Called once a wait has gone kWaitLineSweeps idle sweeps in a row (once
  // per such stretch) with the number of jobs that have not ended (not yet
  // started ones included). May be empty.
  std::function<void(int not_ended)> Waiting;
  // Asks the running process `pid` to end, with every program it started.
  std::function<void(int pid)> Stop;
};

struct SJobEnd;
// Called in the calling process as soon as a job is found ended with a
// failure (SJobEnd::Normal() false), before the wait goes on.
using JobFailedFn = std::function<void(int job, const SJobEnd& end)>;

// How one job ended.
struct SJobEnd {
  bool Started = false;      // a process was made for it
  bool RanHere = false;      // its launch failed and it ran in the calling process
  bool Ended = false;        // its process has ended (or was found gone)
  bool StatusKnown = false;  // the wait status was read (false when gone)
  int ExitCode = -1;         // its exit status when it exited, else -1
  int Signal = 0;            // the signal that ended it, 0 when none

  // True unless the job's status shows a failure: an exit status other than
  // 0, or an end by a signal. A job found gone, or run in the calling
  // process, counts as normal (its output files still have to be judged).
  bool Normal() const { return !StatusKnown || (ExitCode == 0 && Signal == 0); }
};

// A set of jobs, started one by one and reaped by sweeps over the running
// ones in launch order. While it lives, a stop signal to the calling process
// is only recorded (CStopSignalWatch); the next wait that sees it stops every
// running job, waits for them and ends the run through EndRunBySignal.
class CJobSet {
 public:
  CJobSet(int no_job, SJobOps ops, JobFailedFn failed = nullptr);

  // Launches `job` (not started before). Returns false when the launch made
  // no process; the job is then not running and may be started again.
  bool Start(int job);
  // Marks `job`, never started, as run in the calling process.
  void MarkRanHere(int job);
  // Sweeps until fewer than `limit` jobs run; each reap ends the wait at
  // once when it brings the count below the limit. limit <= 0 acts as 1.
  void WaitBelow(int limit);
  // Sweeps until no job runs, reaping every ended job of each sweep.
  void WaitAll();

  int Running() const { return NoRunning; }
  int NoJob() const { return static_cast<int>(Ends.size()); }
  const SJobEnd& End(int job) const { return Ends[static_cast<size_t>(job)]; }
  const std::vector<SJobEnd>& AllEnds() const { return Ends; }

 private:
  // One sweep over the running jobs in launch order. stop_below > 0 stops the
  // sweep at the first reap that leaves fewer running. Returns the reaps.
  int Sweep(int stop_below);
  void Idle(int& idle_sweeps);
  void Reaped(int job, EJobPoll poll, int status);
  // When a stop signal was caught: stops the running jobs, reaps them all and
  // ends the run.
  void StopIfSignalled();

  CStopSignalWatch Watch;
  SJobOps Ops;
  JobFailedFn Failed;
  std::vector<SJobEnd> Ends;
  std::vector<int> Pid;        // per job: process id while it runs, else 0
  std::vector<int> LaunchSeq;  // jobs in launch order
  int NoRunning = 0;
  int NoEnded = 0;
  int NoLaunch = 0;
};

// Runs the jobs of `order` (distinct ids below no_job) in that order, each in
// a process of its own, at most max_running at once (<= 0 acts as 1), and
// waits for every one. A job whose launch failed runs afterwards through
// run_here in the calling process, after every started job has ended, so
// no job ever starts from a state that another job changed; with run_here
// empty it stays not started. failed, when given, hears of each failed job at
// once. Returns the ends, indexed by job.
std::vector<SJobEnd> RunJobs(const std::vector<int>& order, int no_job, int max_running,
                             const SJobOps& ops, const std::function<void(int job)>& run_here,
                             const JobFailedFn& failed = nullptr);

// The real process calls. Launch: flushes the screen, the report and every
// other output stream (so no buffered line is written twice), then forks;
// the child follows its parent (FollowParent: a process group of its own,
// ended with its parent), runs body(job, launch_no), then teardown (when
// given: the caller's release of the run's objects, which the scheduler
// knows nothing of), and exits with status 0. Poll: waitpid with WNOHANG
// (ECHILD -> Gone). Pause: usleep of kSweepPauseUs. Stop: SIGTERM to the
// job's process group.
SJobOps ForkJobOps(std::function<void(int job, int launch_no)> body,
                   std::function<void(int not_ended)> waiting,
                   std::function<void()> teardown = nullptr);

// Sets SIGCHLD to its default disposition, so jobs can be reaped even when
// the program was started with it ignored. Called once at start-up.
void ResetChildSignal();

#endif  // TOLVANE_SUPPORT_FUNC_JOBS_H
