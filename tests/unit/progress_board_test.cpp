// The progress board: its line, its interval on an injected clock, stages set
// by a forked job, and silence in every process but the one that opened it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/func_progress.h"
#include "tests/support/run_binary_support.h"
#include "tests/support/stdout_capture_support.h"

namespace {

using tolvane_test::StdoutOf;

const std::vector<std::string> kStages = {"waiting", "reading", "family imputation", "done"};

// A board over chromosomes 1, 2, 5 and 29 on a clock the test moves.
struct BoardOnFakeClock {
  BoardOnFakeClock() {
    board.Open("chromosomes", {"1", "2", "5", "29"}, kStages, 60.0, [this] { return now; });
  }
  double now = 1000.0;
  CProgressBoard board;
};

TEST(ProgressBoard, LineNamesDoneAndRunningItemsWithTheirStage) {
  BoardOnFakeClock b;
  EXPECT_EQ(b.board.Line(), "Progress: chromosomes done: none (0 of 4)\n");
  b.board.SetStage(2, 2);
  b.board.SetStage(0, 3);
  b.board.SetStage(3, 1);
  EXPECT_EQ(b.board.Line(),
            "Progress: chromosomes done: 1 (1 of 4); running: 5 (family imputation), 29 "
            "(reading)\n");
  b.board.SetStage(1, 3);
  b.board.SetStage(2, 3);
  b.board.SetStage(3, 3);
  b.board.SetStage(4, 1);   // no such item: ignored
  b.board.SetStage(-1, 1);  // likewise
  EXPECT_EQ(b.board.Line(), "Progress: chromosomes done: 1 2 5 29 (4 of 4)\n");
}

// At most one line per interval, the first one interval after opening.
TEST(ProgressBoard, PrintsAtMostOneLinePerInterval) {
  BoardOnFakeClock b;
  b.board.SetStage(1, 2);
  const std::string line =
      "Progress: chromosomes done: none (0 of 4); running: 2 (family imputation)\n";
  struct Step {
    double at;
    bool printed;
  };
  const Step steps[] = {{1000.0, false}, {1059.9, false}, {1060.0, true}, {1061.0, false},
                        {1119.0, false}, {1120.0, true},  {1500.0, true}, {1500.0, false}};
  for (const Step& s : steps) {
    b.now = s.at;
    EXPECT_EQ(StdoutOf([&b] { b.board.Tick(); }), s.printed ? line : "") << s.at;
  }
}

// A job forked after the board was opened sets its stage for the parent to
// show, and never prints a line itself.
TEST(ProgressBoard, ForkedJobSetsStagesAndStaysSilent) {
  BoardOnFakeClock b;
  b.now = 5000.0;  // a line is due everywhere
  const std::string child_out = StdoutOf([&b] {
    const pid_t pid = fork();
    if (pid == 0) {
      b.board.SetStage(3, 2);
      b.board.Tick();
      fflush(stdout);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  });
  EXPECT_EQ(child_out, "");
  EXPECT_EQ(b.board.Stage(3), 2);
  EXPECT_EQ(b.board.Stage(2), 0);
  EXPECT_EQ(StdoutOf([&b] { b.board.Tick(); }),
            "Progress: chromosomes done: none (0 of 4); running: 29 (family imputation)\n");
}

TEST(ProgressBoard, ClosedBoardDoesNothing) {
  CProgressBoard board;
  board.SetStage(0, 1);
  EXPECT_EQ(board.Stage(0), 0);
  EXPECT_EQ(StdoutOf([&board] { board.Tick(); }), "");
  EXPECT_EQ(board.Line(), "");
  BoardOnFakeClock b;
  b.board.Close();
  b.now = 9999.0;
  EXPECT_EQ(StdoutOf([&b] { b.board.Tick(); }), "");
  EXPECT_FALSE(b.board.IsOpen());
}

}  // namespace
