// Stops by a signal to the main process, and jobs that follow their parent.
#include "support/func_stop_signal.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/func_program_end.h"
#include "support/func_stop_files.h"
#include "support/func_utilities.h"

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kNoStopSignal = sizeof kStopSignals / sizeof kStopSignals[0];
constexpr size_t kMaxStopText = 160;

// Everything the handler reads is set before it is installed, or is a
// sig_atomic_t (the files it removes: func_stop_files.cpp).
volatile sig_atomic_t caught_signal = 0;
volatile sig_atomic_t watch_depth = 0;
volatile sig_atomic_t report_fd = -1;
pid_t main_pid = 0;
bool caught_here[kNoStopSignal] = {};  // false: ignored at start-up, left so
char stop_text[kNoStopSignal][kMaxStopText] = {};

int SignalSlot(int sig) {
  for (int k = 0; k < kNoStopSignal; ++k)
    if (kStopSignals[k] == sig) return k;
  return -1;
}

// Async-signal-safe from here to the handlers.
void WriteAll(int fd, const char* text) {
  size_t left = strlen(text);
  while (left > 0) {
    const ssize_t put = write(fd, text, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text += put;
    left -= static_cast<size_t>(put);
  }
}

void EndAtOnce(int sig) {
  RemoveSignalStopFiles();
  const int k = SignalSlot(sig);
  if (k >= 0) {
    WriteAll(STDERR_FILENO, stop_text[k]);
    if (report_fd >= 0) WriteAll(report_fd, stop_text[k]);
  }
  _exit(1);
}

void OnStopSignal(int sig) {
  if (getpid() != main_pid) {
    // A job that has not yet taken its own handler: the default end.
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  if (watch_depth > 0) {
    caught_signal = sig;
    return;
  }
  EndAtOnce(sig);
}

// A job ends with its whole group: the programs it started go with it.
void OnStopSignalInJob(int sig) {
  const int saved_errno = errno;
  signal(sig, SIG_DFL);
  if (getpgrp() == getpid()) {
    kill(0, sig);  // the job's own signal waits for the handler's return
  } else {
    raise(sig);
  }
  errno = saved_errno;
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

bool IsIgnored(int sig) {
  struct sigaction now = {};
  return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kStopSignals) sigaddset(&set, sig);
  return set;
}

}  // namespace

std::string StopSignalText(int sig) { return "Stopped " + BySignal(sig) + ".\n"; }

void CatchStopSignals() {
  main_pid = getpid();
  for (int k = 0; k < kNoStopSignal; ++k) {
    const int sig = kStopSignals[k];
    const std::string text = "Error - " + StopSignalText(sig) + "Aborted.\n";
    snprintf(stop_text[k], kMaxStopText, "%s", text.c_str());
    // A signal ignored by whoever started the run (nohup, a background job)
    // stays ignored.
    caught_here[k] = !IsIgnored(sig);
    if (caught_here[k]) Install(sig, OnStopSignal);
  }
}

int StopSignalCaught() { return caught_signal; }

void EndRunBySignal(int sig) {
  ++watch_depth;  // a second signal now only waits for this end
  RemoveSignalStopFiles();
  Abort("%s", StopSignalText(sig).c_str());
}

CStopSignalWatch::CStopSignalWatch() { ++watch_depth; }

CStopSignalWatch::~CStopSignalWatch() {
  --watch_depth;
  if (watch_depth == 0 && caught_signal != 0) EndRunBySignal(caught_signal);
}

void SetStopSignalReport(int fd) { report_fd = fd; }

void FollowParent(pid_t parent) {
  caught_signal = 0;
  watch_depth = 0;
  report_fd = -1;
  for (int k = 0; k < kNoStopSignal; ++k)
    if (caught_here[k]) Install(kStopSignals[k], OnStopSignalInJob);
  setpgid(0, 0);
  // SIGTERM ends the group through the handler; a run started with SIGTERM
  // ignored takes SIGKILL. Tied to the thread that forked: the main thread,
  // which lives as long as the process.
  const int end_sig = caught_here[SignalSlot(SIGTERM)] ? SIGTERM : SIGKILL;
  prctl(PR_SET_PDEATHSIG, end_sig);
  if (getppid() != parent) raise(end_sig);
}

void JoinOwnGroup(pid_t job) { setpgid(job, job); }

void StopJobGroup(pid_t job) {
  if (kill(-job, SIGTERM) != 0) kill(job, SIGTERM);
}

CBlockStopSignals::CBlockStopSignals() {
  const sigset_t stop = StopSignalSet();
  pthread_sigmask(SIG_BLOCK, &stop, &Saved);
}

CBlockStopSignals::~CBlockStopSignals() { pthread_sigmask(SIG_SETMASK, &Saved, nullptr); }
