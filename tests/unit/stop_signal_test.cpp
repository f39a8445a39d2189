// Stops by a signal to the main process: outside a watch the handler ends the
// process itself, removing the listed files; inside one the signal is only
// recorded and the run ends when the watch does. Each case runs in a death
// test's own process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/func_stop_files.h"
#include "support/func_stop_signal.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::FileExists;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

std::string StopRegex(int sig) {
  return "^Error - Stopped by signal " + std::to_string(sig) + " \\(" + strsignal(sig) +
         "\\).\nAborted.\n$";
}

TEST(StopSignal, TextNamesTheSignal) {
  EXPECT_EQ(StopSignalText(SIGHUP),
            "Stopped by signal 1 (" + std::string(strsignal(SIGHUP)) + ").\n");
}

TEST(StopSignal, OutsideAWatchTheHandlerEndsTheRunAndRemovesTheFiles) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    WriteFile(dir / "tg01.bin", "work");
    auto stop = [&] {
      RemoveAtSignalStop({dir / "tg01.bin", dir / "tig01.bin"});
      CatchStopSignals();
      raise(sig);
      fputs("went on\n", stderr);
    };
    EXPECT_EXIT(stop(), testing::ExitedWithCode(1), StopRegex(sig));
    EXPECT_FALSE(FileExists(dir / "tg01.bin"));
  }
}

TEST(StopSignal, InsideAWatchTheRunEndsWhenTheWatchEnds) {
  TempDir dir;
  WriteFile(dir / "pt_01.txt", "job");
  auto stop = [&] {
    RemoveAtSignalStop({dir / "pt_01.txt"});
    CatchStopSignals();
    {
      const CStopSignalWatch outer;
      {
        const CStopSignalWatch inner;
        raise(SIGTERM);
        if (StopSignalCaught() == SIGTERM) fputs("recorded\n", stderr);
      }
      fputs("still watched\n", stderr);
    }
    fputs("went on\n", stderr);
  };
  EXPECT_EXIT(stop(), testing::ExitedWithCode(1),
              "^recorded\nstill watched\n" + StopRegex(SIGTERM).substr(1));
  EXPECT_FALSE(FileExists(dir / "pt_01.txt"));
}

}  // namespace
