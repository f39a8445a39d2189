// Test support: running the built program under an injected fault, either
// with the fault shim preloaded (tests/support/fault_shim.cpp) or with a
// shell limit such as ulimit -f. Nothing depends on timing or on root.
#ifndef TOLVANE_TESTS_SUPPORT_FAULT_SUPPORT_H
#define TOLVANE_TESTS_SUPPORT_FAULT_SUPPORT_H

#include <string>

#include "tests/support/run_binary_support.h"

namespace tolvane_test {

// Environment assignments that preload the shim with `fault` (for example
// "TOLVANE_FAULT_FULL=report.txt"). The shim comes before the sanitizers'
// runtime, which must then not insist on coming first.
inline std::string PreloadFault(const std::string& fault) {
  return "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" LD_PRELOAD=" +
         std::string(TOLVANE_FAULT_SHIM) + " " + fault;
}

// Runs the program with `args` in `cwd` through bash, with `setup`
// (assignments from PreloadFault, or "ulimit -f 2;") in front of it.
inline RunResult RunTolvaneUnder(const std::string& setup, const std::string& args,
                                 const std::string& cwd) {
  const std::string cmd = setup + " exec " + TOLVANE_BIN + " " + args;
  return RunProgram("/bin/bash", {"-c", cmd}, cwd);
}

}  // namespace tolvane_test

#endif  // TOLVANE_TESTS_SUPPORT_FAULT_SUPPORT_H
