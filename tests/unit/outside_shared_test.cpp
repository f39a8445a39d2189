// What the three exchanges share: the codes handed over and read back, the
// result reader's tokens, line numbers and counts, and the run in the output
// folder with its checked change of working directory, its umask and the
// judgement of how the program ended.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "impute/outside/outside.h"
#include "support/func_utilities.h"
#include "tests/support/abort_text_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::AbortRegex;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

// Every code 0..9 as each program gets it: phase is dropped, half-known codes
// go as missing.
TEST(OutsideCodes, HandedOverPerCode) {
  struct Case {
    unsigned char code;
    const char* beagle;
    const char* impute2;
    char pedimpute;
  };
  const Case cases[] = {
      {0, " 1 1", " 1 0 0", '0'}, {1, " 1 2", " 0 1 0", '1'}, {2, " 2 2", " 0 0 1", '2'},
      {3, " 1 2", " 0 1 0", '1'}, {4, " 1 2", " 0 1 0", '1'}, {5, " 5 5", " 0 0 0", '5'},
      {6, " 5 5", " 0 0 0", '5'}, {7, " 5 5", " 0 0 0", '5'}, {8, " 5 5", " 0 0 0", '5'},
      {9, " 5 5", " 0 0 0", '5'},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(outside::BeagleAlleles(c.code), c.beagle) << int(c.code);
    EXPECT_STREQ(outside::Impute2Triple(c.code), c.impute2) << int(c.code);
    EXPECT_EQ(outside::PedImputeChar(c.code), c.pedimpute) << int(c.code);
  }
  EXPECT_EXIT(outside::BeagleAlleles(10), testing::ExitedWithCode(1),
              AbortRegex("Unknown call 10\n"));
  EXPECT_EXIT(outside::Impute2Triple(10), testing::ExitedWithCode(1),
              AbortRegex("Unknown call 10\n"));
}

TEST(OutsideCodes, ReadBack) {
  struct Pair {
    const char* first;
    const char* second;
    unsigned char code;
  };
  const Pair pairs[] = {{"1", "1", 0}, {"1", "2", 3}, {"2", "1", 4}, {"2", "2", 2},
                        {"5", "5", 5}, {"1", "5", 5}, {"0", "1", 5}, {"12", "1", 5}};
  for (const Pair& p : pairs)
    EXPECT_EQ(outside::BeagleCode(p.first, p.second), p.code) << p.first << " " << p.second;

  struct Probs {
    float p0, p1, p2;
    unsigned char code;
  };
  const Probs probs[] = {{0.9f, 0.1f, 0.0f, 0}, {0.1f, 0.8f, 0.1f, 1}, {0.0f, 0.4f, 0.6f, 2},
                         {0.5f, 0.5f, 0.0f, 5}, {0.0f, 0.5f, 0.5f, 5}, {0.0f, 0.0f, 0.0f, 5},
                         {0.4f, 0.2f, 0.4f, 5}};
  for (const Probs& p : probs)
    EXPECT_EQ(outside::Impute2Code(p.p0, p.p1, p.p2), p.code) << p.p0 << " " << p.p1 << " " << p.p2;

  // Only an unphased heterozygote takes a phase.
  EXPECT_EQ(outside::Impute2PhaseCode(1, 0, 1), 3);
  EXPECT_EQ(outside::Impute2PhaseCode(1, 1, 0), 4);
  EXPECT_EQ(outside::Impute2PhaseCode(1, 1, 1), 1);
  EXPECT_EQ(outside::Impute2PhaseCode(0, 0, 1), 0);
  EXPECT_EQ(outside::Impute2PhaseCode(2, 1, 0), 2);
  EXPECT_EQ(outside::Impute2PhaseCode(3, 1, 0), 3);

  const std::string chars = "0123456789x-";
  const std::string codes = "012555501255";
  for (size_t i = 0; i < chars.size(); ++i)
    EXPECT_EQ(outside::PedImputeCode(chars[i]), codes[i] - '0') << chars[i];
  // Only what was handed over (0 1 2 5) and the filled 7 8 9 may come back.
  const std::string accepted = "YYYNNYNYYYNN";
  for (size_t i = 0; i < chars.size(); ++i)
    EXPECT_EQ(outside::IsPedImputeChar(chars[i]), accepted[i] == 'Y') << chars[i];
  EXPECT_FALSE(outside::IsPedImputeChar('\0'));
}

// A call handed over counts as sent; it is lost when it comes back missing
// (or half-known) or as another genotype, not when only its phase differs.
// Cells that held no call are not counted, whatever comes back.
TEST(OutsideCallsBack, CountsCallsReturnedMissingOrAsAnotherGenotype) {
  struct Case {
    unsigned char before, after;
    int sent, missing, other;
  };
  const Case cases[] = {
      {0, 0, 1, 0, 0}, {2, 2, 1, 0, 0}, {1, 3, 1, 0, 0}, {3, 4, 1, 0, 0},
      {4, 1, 1, 0, 0}, {0, 5, 1, 1, 0}, {3, 5, 1, 1, 0}, {2, 9, 1, 1, 0},
      {0, 2, 1, 0, 1}, {2, 0, 1, 0, 1}, {1, 0, 1, 0, 1}, {4, 2, 1, 0, 1},
      {5, 0, 0, 0, 0}, {5, 5, 0, 0, 0}, {6, 1, 0, 0, 0}, {9, 5, 0, 0, 0},
  };
  outside::SCallsBack total;
  for (const Case& c : cases) {
    outside::SCallsBack one;
    one.Count(c.before, c.after);
    EXPECT_EQ(one.NoSent, c.sent) << int(c.before) << "->" << int(c.after);
    EXPECT_EQ(one.NoMissing, c.missing) << int(c.before) << "->" << int(c.after);
    EXPECT_EQ(one.NoOther, c.other) << int(c.before) << "->" << int(c.after);
    total += one;
  }
  EXPECT_EQ(total.NoSent, 12);
  EXPECT_EQ(total.NoMissing, 3);
  EXPECT_EQ(total.NoOther, 4);
}

// Nothing lost: no word. Up to half lost: a warning with the counts. More
// than half: the run stops, naming the program and the chromosome.
TEST(OutsideCallsBack, MoreThanHalfLostStopsTheRun) {
  struct Case {
    long long sent, missing, other;
    const char* warning;
  };
  const Case cases[] = {
      {10, 0, 0, ""},
      {0, 0, 0, ""},
      {10, 1, 0,
       "Warning: 1 of the 10 calls sent to Test on chromosome 7 came back missing (1) or as "
       "another genotype (0).\n"},
      {10, 2, 3,
       "Warning: 5 of the 10 calls sent to Test on chromosome 7 came back missing (2) or as "
       "another genotype (3).\n"},
  };
  for (const Case& c : cases) {
    outside::SCallsBack back;
    back.NoSent = c.sent;
    back.NoMissing = c.missing;
    back.NoOther = c.other;
    testing::internal::CaptureStderr();
    outside::JudgeCallsBack("Test", 7, back);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning) << c.missing << " " << c.other;
  }
  outside::SCallsBack back;
  back.NoSent = 10;
  back.NoMissing = 4;
  back.NoOther = 2;
  EXPECT_EXIT(outside::JudgeCallsBack("Test", 7, back), testing::ExitedWithCode(1),
              AbortRegex("6 of the 10 calls sent to Test on chromosome 7 came back missing (4) or "
                         "as another genotype (2): more than half; the result is refused.\n"));
}

// Lines split on blanks, tabs and carriage returns; blank lines skipped but
// counted in the line numbers.
TEST(OutsideResultFile, SplitsLinesIntoTokens) {
  TempDir dir;
  WriteFile(dir / "r.txt", "  a\tb  c\r\n\n   \nd\n");
  outside::CResultFile in(dir / "r.txt");
  ASSERT_TRUE(in.NextLine());
  EXPECT_EQ(in.Tokens(), (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_EQ(in.LineNo(), 1);
  ASSERT_TRUE(in.NextLine());
  EXPECT_EQ(in.Tokens(), (std::vector<std::string_view>{"d"}));
  EXPECT_EQ(in.LineNo(), 4);
  EXPECT_FALSE(in.NextLine());
  EXPECT_TRUE(in.Tokens().empty());
}

TEST(OutsideResultFile, CountsAreChecked) {
  TempDir dir;
  const std::string path = dir / "r.txt";
  WriteFile(path, "a b c\n");
  outside::CResultFile in(path);
  ASSERT_TRUE(in.NextLine());
  in.RequireTokens(3);
  EXPECT_EXIT(in.RequireTokens(4), testing::ExitedWithCode(1),
              AbortRegex("Incorrect format: \"" + path + "\"\n"));
  in.RequireComplete(2, 2, "animals");
  EXPECT_EXIT(in.RequireComplete(0, 1, "animals"), testing::ExitedWithCode(1),
              AbortRegex("Incomplete result: \"" + path + "\" holds 0 of the 1 animals sent.\n"));
}

TEST(OutsideNumbers, WholeTokensOnly) {
  int i = 0;
  EXPECT_TRUE(outside::ParseInt("-12", i));
  EXPECT_EQ(i, -12);
  for (const char* bad : {"", "1x", "x", "1.0", "99999999999"})
    EXPECT_FALSE(outside::ParseInt(bad, i)) << bad;
  float f = 0.0f;
  EXPECT_TRUE(outside::ParseFloat("0.25", f));
  EXPECT_EQ(f, 0.25f);
  EXPECT_TRUE(outside::ParseFloat("1e-3", f));
  for (const char* bad : {"", "0.5x", "abc", "nan"})
    EXPECT_FALSE(outside::ParseFloat(bad, f)) << bad;
}

std::string WorkingDirectory() {
  char buf[4096];
  return getcwd(buf, sizeof buf) != nullptr ? buf : "";
}

// The commands run in the folder; the start directory comes back even when
// a command changes directory itself.
// Each command's end comes back, in order, for the caller to judge.
TEST(OutsideRun, RunsInTheFolderAndComesBack) {
  TempDir dir;
  const std::string start = WorkingDirectory();
  const std::vector<int> status = outside::RunInFolder(
      dir.path() + "/", "Test", 1, {"true", "cd /", "pwd > here.txt", "sh -c 'exit 4'"});
  EXPECT_EQ(WorkingDirectory(), start);
  EXPECT_EQ(tolvane_test::ReadFile(dir / "here.txt"), dir.path() + "\n");
  ASSERT_EQ(status.size(), 4u);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[2], 0);
  EXPECT_TRUE(WIFEXITED(status[3]) && WEXITSTATUS(status[3]) == 4);
}

TEST(OutsideRun, AFolderThatCannotBeEnteredStopsTheRun) {
  TempDir dir;
  const std::string missing = dir / "missing/";
  EXPECT_EXIT(outside::RunInFolder(missing, "Test", 1, {"touch never"}), testing::ExitedWithCode(1),
              AbortRegex("Could not change the working directory to [" + missing +
                         "]; No such file or directory\n"));
}

// A start directory removed meanwhile cannot be found again.
TEST(OutsideRun, AStartDirectoryThatIsGoneStopsTheRun) {
  TempDir dir;
  const std::string gone = dir / "gone";
  EXPECT_EXIT(
      {
        mkdir(gone.c_str(), 0700);
        if (chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0) _exit(3);
        outside::RunInFolder(dir.path() + "/", "Test", 1, {});
      },
      testing::ExitedWithCode(1),
      AbortRegex("Could not get the working directory; No such file or directory\n"));
}

// How the program (the first command) ended: a non-zero exit status or a
// failed start is a warning and the run goes on; the later commands' ends
// are not judged.
TEST(OutsideRun, TheProgramsExitStatusIsAWarning) {
  struct Case {
    std::vector<std::string> commands;
    std::string warning;
  };
  const Case cases[] = {
      {{"true"}, ""},
      {{"sh -c 'exit 3'"}, "Warning: Test ended with exit status 3 on chromosome 7.\n"},
      {{"./missing_program"}, "Warning: Test ended with exit status 127 on chromosome 7.\n"},
      {{"true", "sh -c 'exit 3'", "false"}, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testing::internal::CaptureStderr();
    outside::RunInFolder(dir.path() + "/", "Test", 7, c.commands);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.warning.empty()) {
      EXPECT_EQ(err, "") << c.commands[0];
    } else {
      // The shell's own complaint may come first.
      ASSERT_GE(err.size(), c.warning.size()) << c.commands[0];
      EXPECT_EQ(err.substr(err.size() - c.warning.size()), c.warning) << c.commands[0];
    }
  }
}

// A program that could not be started at all (system() gave -1) is a warning
// with the reason; its missing results then stop the run.
TEST(OutsideRun, AProgramThatCouldNotStartIsAWarning) {
  testing::internal::CaptureStderr();
  outside::JudgeProgramEnd("Test", 7, -1, EAGAIN);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("Warning: Test could not be started on chromosome 7; ") + strerror(EAGAIN) +
                ".\n");
}

// A program killed by a signal stops the run, also when it wrote results.
TEST(OutsideRun, AProgramKilledByASignalStopsTheRun) {
  for (int sig : {SIGKILL, SIGTERM, SIGUSR1}) {
    TempDir dir;
    const std::string command =
        "sh -c 'echo done > result.txt; kill -" + std::to_string(sig) + " $$'";
    EXPECT_EXIT(outside::RunInFolder(dir.path() + "/", "Test", 7, {command}),
                testing::ExitedWithCode(1),
                AbortRegex("Test was killed by signal " + std::to_string(sig) + " (" +
                           strsignal(sig) + ") on chromosome 7.\n"))
        << sig;
  }
}

// Under any umask of the user, what the commands create gets no more than
// the chmod permission (folders its execute bits), and the user's umask
// comes back afterwards.
TEST(OutsideRun, CreatedFilesGetNoMoreThanTheChmodPermission) {
  struct Case {
    int permission;
    int file_mode;
    int folder_mode;
  };
  const Case cases[] = {{0600, 0600, 0700}, {0640, 0640, 0750}, {0644, 0644, 0755}};
  const int saved_permission = OutputPermission;
  const mode_t saved_mask = umask(0);
  for (const Case& c : cases) {
    TempDir dir;
    OutputPermission = c.permission;
    outside::RunInFolder(dir.path() + "/", "Test", 1,
                         {"sh -c 'echo x > by_program.txt; mkdir sub'", "echo y > unpacked.txt"});
    EXPECT_EQ(tolvane_test::FileMode(dir / "by_program.txt"), c.file_mode) << c.permission;
    EXPECT_EQ(tolvane_test::FileMode(dir / "unpacked.txt"), c.file_mode) << c.permission;
    EXPECT_EQ(tolvane_test::FileMode(dir / "sub"), c.folder_mode) << c.permission;
    EXPECT_EQ(umask(0), 0) << c.permission;
  }
  umask(saved_mask);
  OutputPermission = saved_permission;
}

}  // namespace
