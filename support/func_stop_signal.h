// Stops by a signal sent to the main process alone (SIGTERM, SIGINT, SIGHUP),
// as a user's kill or a scheduler sends it: the run ends through the usual
// error path, naming the signal, and leaves no job running and no work file
// behind. The forked jobs follow the main process: each runs in a process
// group of its own (with the programs it starts), ends with its group when it
// gets one of these signals, and ends when the main process dies.
//
// Where the main process is when the signal comes decides who ends the run:
// - inside a CStopSignalWatch (waiting for its jobs, running a job of its own
//   beside them, waiting for a program it started) the handler only records
//   the signal; the code there asks StopSignalCaught() within a short time
//   and ends the run with EndRunBySignal, after its jobs have ended;
// - anywhere else no job runs, and the handler ends the process itself with
//   what is safe in a handler: it removes the files listed with
//   RemoveAtSignalStop (func_stop_files.h), writes the stop's text to
//   standard error and the report, and exits with status 1. Report lines
//   not yet flushed are lost, as with any end by a signal.
#ifndef TOLVANE_SUPPORT_FUNC_STOP_SIGNAL_H
#define TOLVANE_SUPPORT_FUNC_STOP_SIGNAL_H

#include <sys/types.h>

#include <csignal>
#include <string>

// Installs the handler of the stop signals in the main process. Called once at
// start-up, before any job is forked.
void CatchStopSignals();

// The stop signal caught by the main process while it was watched, 0 when none.
int StopSignalCaught();

// "Stopped by signal 15 (Terminated).\n": the text of a stop by signal `sig`.
std::string StopSignalText(int sig);

// Removes the files listed with RemoveAtSignalStop (func_stop_files.h), then
// ends the run through
// Abort with StopSignalText(sig). Every job must have ended.
[[noreturn]] void EndRunBySignal(int sig);

// While one lives, a stop signal is only recorded (StopSignalCaught). When the
// last one ends with a signal recorded, the run ends through EndRunBySignal.
// Nests.
class CStopSignalWatch {
 public:
  CStopSignalWatch();
  ~CStopSignalWatch();
  CStopSignalWatch(const CStopSignalWatch&) = delete;
  CStopSignalWatch& operator=(const CStopSignalWatch&) = delete;
};

// The descriptor of the open report, or -1 once it is closed: the handler
// writes the stop's text there too.
void SetStopSignalReport(int fd);

// In a forked job, first thing: the job gets a process group of its own (the
// parent sets it too, see JoinOwnGroup), ends its whole group when it gets a
// stop signal, and gets SIGTERM when the thread that forked it dies; a parent
// already gone (getppid() no longer `parent`) ends it at once.
void FollowParent(pid_t parent);

// In the parent right after a fork: puts the job into its own group, so that
// StopJobGroup reaches it even before the job has run a line.
void JoinOwnGroup(pid_t job);

// Sends SIGTERM to the job's group: the job and every program it started.
void StopJobGroup(pid_t job);

// While one lives, the calling thread has the stop signals blocked: a thread
// started meanwhile inherits the mask, so that the signals always reach the
// main thread, which the watches and the job loops run on.
class CBlockStopSignals {
 public:
  CBlockStopSignals();
  ~CBlockStopSignals();
  CBlockStopSignals(const CBlockStopSignals&) = delete;
  CBlockStopSignals& operator=(const CBlockStopSignals&) = delete;

 private:
  sigset_t Saved;
};

#endif  // TOLVANE_SUPPORT_FUNC_STOP_SIGNAL_H
