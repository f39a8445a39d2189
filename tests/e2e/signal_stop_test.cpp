// A signal sent to the main process alone, while its chromosome jobs wait in
// an outside program: the stand-in records its own and its job's process id,
// then blocks on a FIFO that nobody opens, so every job is surely running when
// the test sends the signal. A stop by SIGTERM, SIGINT or SIGHUP ends the run
// naming the signal and leaves no job, no program and no work file; after
// SIGKILL of the main process the jobs and their programs end by themselves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/abort_text_support.h"
#include "tests/support/outside_two_chip_support.h"
#include "tests/support/process_wait_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::EndsInTime;
using tolvane_test::Gone;
using tolvane_test::ListDir;
using tolvane_test::ReadFile;
using tolvane_test::RunTolvane;
using tolvane_test::TempDir;
using tolvane_test::WaitFor;
using tolvane_test::WriteFile;

// Two chromosomes, each with study animals, in two jobs that run IMPUTE2's
// stand-in: it appends "program_pid job_pid" to pids and blocks on fifo.
void WriteBlockedRun(const TempDir& dir) {
  WriteFile(dir / "snp.txt", tolvane_test::kTwoChipSnpInfo);
  WriteFile(dir / "g.txt", tolvane_test::kTwoChipGenotypes);
  WriteFile(dir / "impute2", "#!/bin/sh\necho \"$$ $PPID\" >> '" + dir / "pids" +
                                 "'\nread line < '" + dir / "fifo" + "'\n");
  chmod((dir / "impute2").c_str(), 0755);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  WriteFile(dir / "run.ctr",
            "genotype_file = \"g.txt\" /phased;\nsnp_info_file = \"snp.txt\";\n"
            "output_folder = \"out\";\nnjob = 2;\nrun_impute2; impute2_options = \"-phase\";\n");
}

// The program started in dir with its output into files of dir; the stop
// signals at their default, whatever the test's own are.
pid_t StartRun(const TempDir& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    const int out = open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
    execl(TOLVANE_BIN, TOLVANE_BIN, "run.ctr", "-o", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The ids the stand-ins recorded (program and job of each), once both ran;
// fewer when the run ended first.
std::vector<pid_t> WaitForBothPrograms(const TempDir& dir, pid_t main_pid) {
  std::vector<pid_t> ids;
  WaitFor([&] {
    if (Gone(main_pid)) return true;
    std::istringstream in(ReadFile(dir / "pids"));
    ids.clear();
    for (long id = 0; in >> id;) ids.push_back(static_cast<pid_t>(id));
    return ids.size() == 4;
  });
  return ids;
}

// The exit code of the main process, -1 when it does not end in time.
int Reap(pid_t pid) {
  int status = 0;
  if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool HoldsChrFiles(const std::string& folder) {
  for (const std::string& name : ListDir(folder))
    if ((name.rfind("tg", 0) == 0 || name.rfind("tig", 0) == 0) &&
        name.find(".bin") != std::string::npos)
      return true;
  return false;
}

TEST(SignalStop, StopSignalEndsJobsProgramsAndWorkFiles) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    WriteBlockedRun(dir);
    const pid_t main_pid = StartRun(dir);
    const std::vector<pid_t> ids = WaitForBothPrograms(dir, main_pid);
    ASSERT_EQ(ids.size(), 4u) << ReadFile(dir / "stderr");
    ASSERT_TRUE(HoldsChrFiles(dir / "out"));
    kill(main_pid, sig);
    EXPECT_EQ(Reap(main_pid), 1);

    const std::string stop = tolvane_test::AbortOutput("Stopped by signal " + std::to_string(sig) +
                                                       " (" + strsignal(sig) + ").\n");
    const std::string err = ReadFile(dir / "stderr");
    ASSERT_GE(err.size(), stop.size());
    EXPECT_EQ(err.substr(err.size() - stop.size()), stop) << err;
    const std::string report = ReadFile(dir / "out/report.txt");
    ASSERT_GE(report.size(), stop.size());
    EXPECT_EQ(report.substr(report.size() - stop.size()), stop);
    for (const pid_t id : ids) EXPECT_TRUE(EndsInTime(id)) << id;
    EXPECT_FALSE(HoldsChrFiles(dir / "out"));

    // The folder is free: a next run into it completes.
    WriteFile(dir / "impute2",
              ReadFile(std::string(TOLVANE_SOURCE_DIR) + "/tests/data/outside/impute2"));
    const auto again = RunTolvane({"run.ctr", "-o"}, dir.path());
    EXPECT_EQ(again.exit_code, 0) << again.err;
  }
}

TEST(SignalStop, JobsEndWithTheirKilledParent) {
  TempDir dir;
  WriteBlockedRun(dir);
  const pid_t main_pid = StartRun(dir);
  const std::vector<pid_t> ids = WaitForBothPrograms(dir, main_pid);
  ASSERT_EQ(ids.size(), 4u) << ReadFile(dir / "stderr");
  kill(main_pid, SIGKILL);
  EXPECT_EQ(Reap(main_pid), 128 + SIGKILL);
  for (const pid_t id : ids) EXPECT_TRUE(EndsInTime(id)) << id;
}

}  // namespace
