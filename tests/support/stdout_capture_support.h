// Test support: what a piece of code writes to standard output, forked
// children's writes included (descriptor 1 itself points at a file).
#ifndef TOLVANE_TESTS_SUPPORT_STDOUT_CAPTURE_SUPPORT_H
#define TOLVANE_TESTS_SUPPORT_STDOUT_CAPTURE_SUPPORT_H

#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/run_binary_support.h"

namespace tolvane_test {

template <typename Body>
std::string StdoutOf(Body body) {
  TempDir dir;
  fflush(stdout);
  const int saved = dup(1);
  FILE* f = fopen((dir / "out").c_str(), "w");
  dup2(fileno(f), 1);
  body();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  fclose(f);
  return ReadFile(dir / "out");
}

}  // namespace tolvane_test

#endif  // TOLVANE_TESTS_SUPPORT_STDOUT_CAPTURE_SUPPORT_H
