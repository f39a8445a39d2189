// Waiting on other processes in tests without depending on the machine's
// speed: a condition is polled until it holds or a generous bound passes.
#ifndef TOLVANE_TESTS_SUPPORT_PROCESS_WAIT_SUPPORT_H
#define TOLVANE_TESTS_SUPPORT_PROCESS_WAIT_SUPPORT_H

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "tests/support/run_binary_support.h"

namespace tolvane_test {

// Long enough for a loaded machine; a wait that is cut short fails its test.
constexpr auto kWaitBound = std::chrono::seconds(120);

// Polls done() until it holds (true) or kWaitBound passes (false).
template <typename Pred>
bool WaitFor(Pred done) {
  const auto until = std::chrono::steady_clock::now() + kWaitBound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Gone, or a zombie nobody has reaped yet: the process runs no more.
inline bool Gone(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// True when pid ends within the bound; a process that does not is killed,
// so that a failing test leaves nothing running.
inline bool EndsInTime(pid_t pid) {
  if (WaitFor([pid] { return Gone(pid); })) return true;
  kill(pid, SIGKILL);
  return false;
}

}  // namespace tolvane_test

#endif  // TOLVANE_TESTS_SUPPORT_PROCESS_WAIT_SUPPORT_H
