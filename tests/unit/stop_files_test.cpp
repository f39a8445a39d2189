// The files a fatal stop removes: those listed since the last hand-over, in
// the process that listed them only.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/func_stop_files.h"
#include "support/func_utilities.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::FileExists;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

TEST(StopFilesDeathTest, AStopRemovesTheListedFilesOnly) {
  TempDir dir;
  for (const char* name : {"listed.bin", "kept.bin", "input.txt"}) WriteFile(dir / name, "x");
  EXPECT_EXIT(
      {
        RemoveAtStop(dir / "kept.bin");
        KeepAtStop();  // handed on: no longer removed
        RemoveAtStop(dir / "listed.bin");
        Abort("stop\n");
      },
      testing::ExitedWithCode(1), "");
  EXPECT_FALSE(FileExists(dir / "listed.bin"));
  EXPECT_TRUE(FileExists(dir / "kept.bin"));
  EXPECT_TRUE(FileExists(dir / "input.txt"));
}

TEST(StopFilesDeathTest, AForkedProcessThatStopsRemovesNothing) {
  TempDir dir;
  WriteFile(dir / "work.bin", "x");
  EXPECT_EXIT(
      {
        RemoveAtStop(dir / "work.bin");
        const pid_t child = fork();
        if (child == 0) StopRun(1);  // a job's stop
        int status = 0;
        waitpid(child, &status, 0);
        if (!FileExists(dir / "work.bin")) _exit(2);
        KeepAtStop();
        StopRun(3);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_TRUE(FileExists(dir / "work.bin"));
}

}  // namespace
