// The output folder under mistakes and concurrency: a mistyped or unreadable
// input name costs none of the files in the folder, inputs that are not
// regular files are refused instead of blocking, and one run at a time owns
// a folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/options_e2e_support.h"
#include "tests/support/fault_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using options_e2e::AfterBanner;
using options_e2e::CopyFixtureData;
using tolvane_test::ListDir;
using tolvane_test::PreloadFault;
using tolvane_test::ReadFile;
using tolvane_test::RunTolvane;
using tolvane_test::RunTolvaneUnder;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

using Names = std::vector<std::string>;

const std::string kQuestion =
    "WARNING - Output destination [r_a/] is not empty.\nRemove its contents (Y/N)?";

std::string Statements(const std::string& geno, const std::string& map) {
  return "genotype_file = \"" + geno + "\";\nsnp_info_file = \"" + map +
         "\";\nparentage_test /off;\n";
}

// r_a/ holding two files of the user's.
void LeaveUserFiles(const TempDir& dir) {
  mkdir((dir / "r_a").c_str(), 0700);
  WriteFile(dir / "r_a/notes.txt", "my notes\n");
  WriteFile(dir / "r_a/old.txt", "old\n");
}

void ExpectUserFilesKept(const TempDir& dir) {
  EXPECT_EQ(ListDir(dir / "r_a"), (Names{"notes.txt", "old.txt"}));
  EXPECT_EQ(ReadFile(dir / "r_a/notes.txt"), "my notes\n");
}

std::string OpenRefusal(const std::string& name, const std::string& reason) {
  return "Error - Could not open [" + name + "]; " + reason + "\nAborted.\n";
}

// An input that is missing or cannot be read stops the run before the
// folder is emptied, with -o and with a "y" at the question.
TEST(FolderSafety, InputThatCannotBeReadCostsNoFileOfTheFolder) {
  struct Case {
    const char* label;
    std::string geno;
    std::string map;
    std::string refused;
    std::string reason;
  };
  const Case cases[] = {
      {"typo_in_genotype_name", "genotypes.tx", "snp_info.txt", "genotypes.tx",
       "No such file or directory"},
      {"typo_in_map_name", "genotypes.txt", "snp_nfo.txt", "snp_nfo.txt",
       "No such file or directory"},
      {"folder_as_genotype_file", "sub", "snp_info.txt", "sub", "Is a directory"},
      {"fifo_as_map", "genotypes.txt", "map.fifo", "map.fifo", "Not a regular file"},
  };
  struct Start {
    std::vector<std::string> args;
    std::string input;
    std::string question;
  };
  const Start starts[] = {{{"a.ctr", "-o"}, "", ""}, {{}, "a.ctr\ny\n", kQuestion}};
  for (const Case& c : cases) {
    for (const Start& start : starts) {
      TempDir dir;
      CopyFixtureData(dir.path());
      mkdir((dir / "sub").c_str(), 0700);
      ASSERT_EQ(mkfifo((dir / "map.fifo").c_str(), 0600), 0);
      WriteFile(dir / "a.ctr", Statements(c.geno, c.map));
      LeaveUserFiles(dir);
      const auto r = RunTolvane(start.args, dir.path(), start.input);
      EXPECT_EQ(r.exit_code, 1) << c.label;
      EXPECT_EQ(r.err, start.question + OpenRefusal(c.refused, c.reason)) << c.label;
      EXPECT_EQ(r.out.find("Removing..."), std::string::npos) << c.label;
      ExpectUserFilesKept(dir);
    }
  }
}

// A FIFO or a device never blocks the run: it is refused with the open
// message, wherever it is named.
TEST(FolderSafety, InputThatIsNoRegularFileIsRefused) {
  struct Case {
    const char* label;
    std::string ctr;  // control file to start with
    std::string geno;
    std::string map;
    std::string refused;
  };
  const Case cases[] = {
      {"fifo_control_file", "c.fifo", "genotypes.txt", "snp_info.txt", "c.fifo"},
      {"fifo_genotype_file", "a.ctr", "g.fifo", "snp_info.txt", "g.fifo"},
      {"fifo_map", "a.ctr", "genotypes.txt", "m.fifo", "m.fifo"},
      {"device_genotype_file", "a.ctr", "/dev/null", "snp_info.txt", "/dev/null"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    CopyFixtureData(dir.path());
    for (const char* fifo : {"c.fifo", "g.fifo", "m.fifo"})
      ASSERT_EQ(mkfifo((dir / fifo).c_str(), 0600), 0);
    WriteFile(dir / "a.ctr", Statements(c.geno, c.map) + "output_folder = \"out\";\n");
    const auto r = RunTolvane({c.ctr}, dir.path());
    EXPECT_EQ(r.exit_code, 1) << c.label;
    const std::string expected = OpenRefusal(c.refused, "Not a regular file");
    ASSERT_GE(r.err.size(), expected.size()) << c.label;
    EXPECT_EQ(r.err.substr(r.err.size() - expected.size()), expected) << c.label;
  }
}

const std::string kInUse = "Error - Output destination [r_a/] is in use by another run.\n";

// While a run holds the folder, a second run stops before it looks into it.
TEST(FolderLock, SecondRunStopsAtOnceAndTouchesNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"a.ctr", "-o"}, std::vector<std::string>{"a.ctr"}}) {
    TempDir dir;
    CopyFixtureData(dir.path());
    WriteFile(dir / "a.ctr", Statements("genotypes.txt", "snp_info.txt"));
    LeaveUserFiles(dir);
    const int fd = open((dir / "r_a").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const auto r = RunTolvane(args, dir.path());
    close(fd);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, kInUse);
    EXPECT_EQ(AfterBanner(r.out), "");
    ExpectUserFilesKept(dir);
  }
}

// A run started by the first run's closing shell command, into the same
// folder with -o, is refused; the first run completes with its own results.
TEST(FolderLock, RunStartedDuringARunIsRefusedAndTheFirstCompletes) {
  TempDir ref;
  CopyFixtureData(ref.path());
  WriteFile(ref / "a.ctr", Statements("genotypes.txt", "snp_info.txt"));
  ASSERT_EQ(RunTolvane({"a.ctr"}, ref.path()).exit_code, 0);

  TempDir dir;
  CopyFixtureData(dir.path());
  WriteFile(dir / "b.ctr",
            Statements("genotypes.txt", "snp_info.txt") + "output_folder = \"r_a\";\n");
  WriteFile(dir / "a.ctr", Statements("genotypes.txt", "snp_info.txt") + "system = \"" +
                               std::string(TOLVANE_BIN) + " b.ctr -o > second.txt 2>&1\";\n");
  const auto r = RunTolvane({"a.ctr"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string second = ReadFile(dir / "second.txt");
  EXPECT_NE(second.find(kInUse), std::string::npos) << second;
  EXPECT_EQ(second.find("Completed."), std::string::npos) << second;
  const Names names = ListDir(ref / "r_a");
  ASSERT_EQ(ListDir(dir / "r_a"), names);
  for (const std::string& name : names) {
    if (name == "report.txt" || name == "a.ctr") continue;
    EXPECT_EQ(ReadFile(dir / ("r_a/" + name)), ReadFile(ref / ("r_a/" + name))) << name;
  }
}

// Two first runs into a new folder: the one that finds the folder made
// between its look and its mkdir (the shim makes and locks it there, as the
// other run would) stops as at a busy folder. A level above the folder made
// that way is simply used.
TEST(FolderLock, SecondOfTwoFirstRunsIntoANewFolderFindsItBusy) {
  struct Case {
    const char* folder;
    const char* race;  // the level the other run makes first
    int exit_code;
    std::string err;
  };
  const Case cases[] = {
      {"mix", "mix", 1, "Error - Output destination [mix/] is in use by another run.\n"},
      {"top/mix", "top", 0, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    CopyFixtureData(dir.path());
    WriteFile(dir / "a.ctr", Statements("genotypes.txt", "snp_info.txt") + "output_folder = \"" +
                                 c.folder + "\";\n");
    const auto r = RunTolvaneUnder(PreloadFault("TOLVANE_FAULT_RACE=" + std::string(c.race)),
                                   "a.ctr", dir.path());
    EXPECT_EQ(r.exit_code, c.exit_code) << c.folder;
    EXPECT_EQ(r.err, c.err) << c.folder;
    EXPECT_EQ(r.out.find("Completed.") != std::string::npos, c.exit_code == 0) << c.folder;
  }
}

}  // namespace
