// The output folder end to end: its name, its levels and permissions, and
// what happens to a folder that already holds files under each way of
// starting the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/options_e2e_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using options_e2e::AfterBanner;
using options_e2e::CopyFixtureData;
using options_e2e::kDataStatements;
using tolvane_test::FileExists;
using tolvane_test::FileMode;
using tolvane_test::ListDir;
using tolvane_test::ReadFile;
using tolvane_test::RunTolvane;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

using Names = std::vector<std::string>;

// A working folder with the fixture data and the control file a.ctr.
std::string PrepareRun(const TempDir& dir, const std::string& extra = "") {
  // Copies the fixture data into the test folder and writes a.ctr; any extra statements follow the
  // data statements, so an output_folder or chmod given here is read after them. Returns the path
  // of a.ctr.
  CopyFixtureData(dir.path());
  WriteFile(dir / "a.ctr", std::string(kDataStatements) + extra);
  return dir / "a.ctr";
}

// r_a/ holding one file from an earlier run.
void LeaveEarlierRun(const TempDir& dir) {
  // r_a is the folder the program names after a.ctr (r_ plus the control file's name without its
  // extension), so this folder is the one the run will write to.
  mkdir((dir / "r_a").c_str(), 0700);
  WriteFile(dir / "r_a/old.txt", "old\n");
}

const std::string kQuestion =
    "WARNING - Output destination [r_a/] is not empty.\nRemove its contents (Y/N)?";
// What emptying prints to stdout: a heading, each removed file on its own line with the folder
// prefix, then a blank line.
const std::string kRemoved = "Removing...\nr_a/old.txt\n\n";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The folder of a finished run: the report and the control-file copy, and
// nothing left from the earlier run (later steps add their own files).
void ExpectFreshRun(const std::string& folder) {
  // A run that reaches its end writes the report and a copy of the control file; old.txt must be
  // gone, which shows the folder was emptied, not just written into.
  EXPECT_TRUE(FileExists(folder + "/report.txt")) << folder;
  EXPECT_TRUE(FileExists(folder + "/a.ctr")) << folder;
  EXPECT_FALSE(FileExists(folder + "/old.txt")) << folder;
}

TEST(FolderModes, NameOnlyStopsAtANonEmptyFolder) {
  TempDir dir;
  PrepareRun(dir);
  LeaveEarlierRun(dir);
  // Name on the command line without -o: no question is asked, and the run stops with exit code 1
  // and leaves old.txt in place.
  const auto r = RunTolvane({"a.ctr"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "Error - Output destination [r_a/] is not empty.\nRun again with -o to empty it "
            "first, or name another output_folder.\nAborted.\n");
  EXPECT_EQ(ListDir(dir / "r_a"), Names{"old.txt"});
}

TEST(FolderModes, OverwriteOptionEmptiesWithoutAsking) {
  // -o after the name and -O before it must both empty the folder without asking.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"a.ctr", "-o"}, std::vector<std::string>{"-O", "a.ctr"}}) {
    TempDir dir;
    PrepareRun(dir);
    LeaveEarlierRun(dir);
    const auto r = RunTolvane(args, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(Contains(r.err, "Y/N"));
    // rfind(..., 0) == 0 tests a prefix: the removal listing must be the first thing printed after
    // the banner.
    EXPECT_EQ(AfterBanner(r.out).rfind(kRemoved, 0), 0u) << r.out;
    ExpectFreshRun(dir / "r_a");
  }
}

TEST(FolderModes, OverwriteOptionWithTypedName) {
  TempDir dir;
  PrepareRun(dir);
  LeaveEarlierRun(dir);
  // With -o but no name, the name is read from stdin; the prompt has no newline, so the removal
  // listing follows it directly on the same line.
  const auto r = RunTolvane({"-o"}, dir.path(), "a.ctr\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(Contains(r.err, "Y/N"));
  EXPECT_EQ(AfterBanner(r.out).rfind("Enter control file name:" + kRemoved, 0), 0u) << r.out;
  EXPECT_FALSE(FileExists(dir / "r_a/old.txt"));
}

TEST(FolderModes, TypedNameAsksBeforeEmptying) {
  struct Case {
    std::string input;
    bool emptied;
    std::string said;  // after the question, when not emptied
  };
  // Words other than y and n are skipped without asking again; a no, and
  // end of input, which counts as no, say so in one line.
  const std::string no = "\nNothing was changed: output destination [r_a/] is left as it is.\n";
  const std::string no_answer = "\nNo answer: output destination [r_a/] is left as it is.\n";
  // Traces: "yes" is skipped and "Y" empties; "y" with no newline still counts; in "ok N" the "ok"
  // is skipped and "N" refuses; "n" refuses; bare end of input, or "maybe" followed by end of
  // input, gives the no-answer line.
  const Case cases[] = {{"a.ctr\nyes\nY\n", true, ""}, {"a.ctr\ny", true, ""},
                        {"a.ctr\nok N\n", false, no},  {"a.ctr\nn", false, no},
                        {"a.ctr\n", false, no_answer}, {"a.ctr\nmaybe\n", false, no_answer}};
  for (const Case& c : cases) {
    TempDir dir;
    PrepareRun(dir);
    LeaveEarlierRun(dir);
    const auto r = RunTolvane({}, dir.path(), c.input);
    EXPECT_EQ(r.exit_code, c.emptied ? 0 : 1) << c.input;
    // In every case the question opens stderr, whatever the answer turns out to be.
    EXPECT_EQ(r.err.rfind(kQuestion, 0), 0u) << c.input << r.err;
    if (c.emptied) {
      EXPECT_EQ(AfterBanner(r.out).rfind("Enter control file name:" + kRemoved, 0), 0u) << r.out;
      ExpectFreshRun(dir / "r_a");
    } else {
      // When the folder is kept, stderr holds exactly the question and then the one line, with
      // nothing else.
      EXPECT_EQ(r.err, kQuestion + c.said) << c.input;
      EXPECT_EQ(ListDir(dir / "r_a"), Names{"old.txt"}) << c.input;
    }
  }
}

// Subfolders do not count: nothing is asked, listed or removed.
TEST(FolderModes, FolderWithOnlySubfoldersCountsAsEmpty) {
  TempDir dir;
  PrepareRun(dir);
  // Only a subfolder in r_a: the test checks that this folder raises no question and prints no
  // removal listing.
  mkdir((dir / "r_a").c_str(), 0700);
  mkdir((dir / "r_a/keep").c_str(), 0700);
  const auto r = RunTolvane({}, dir.path(), "a.ctr\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(Contains(r.err, "Y/N"));
  EXPECT_FALSE(Contains(r.out, "Removing..."));
  ExpectFreshRun(dir / "r_a");
  EXPECT_TRUE(FileExists(dir / "r_a/keep"));
}

// Subfolders stay, with a message; files beside them go.
TEST(FolderModes, EmptyingKeepsSubfolders) {
  TempDir dir;
  PrepareRun(dir);
  LeaveEarlierRun(dir);
  mkdir((dir / "r_a/keep").c_str(), 0700);
  WriteFile(dir / "r_a/keep/inner.txt", "inner\n");
  const auto r = RunTolvane({"a.ctr", "-o"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // A subfolder beside files is reported on stdout and left, while old.txt beside it is listed as
  // removed.
  EXPECT_TRUE(Contains(r.out, "\"r_a/keep\" is a directory. Cannot remove it.\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "\nr_a/old.txt\n")) << r.out;
  ExpectFreshRun(dir / "r_a");
  EXPECT_EQ(ListDir(dir / "r_a/keep"), Names{"inner.txt"});
}

TEST(FolderNames, DerivedFromTheControlFileName) {
  TempDir dir;
  CopyFixtureData(dir.path());
  mkdir((dir / "ctl").c_str(), 0700);
  // The comment line and the CRLF ending let the test check that the copy in the output folder
  // matches the control file byte for byte.
  const std::string ctr = std::string(kDataStatements) + "// the copy keeps every byte\r\n";
  WriteFile(dir / "ctl/trial.b.ctr", ctr);
  WriteFile(dir / "setup", ctr);
  // The folder is made in the working directory, not beside the control file in ctl; only the last
  // extension is dropped, so trial.b.ctr gives r_trial.b and setup, with no extension, gives
  // r_setup.
  EXPECT_EQ(RunTolvane({"ctl/trial.b.ctr"}, dir.path()).exit_code, 0);
  EXPECT_EQ(RunTolvane({"setup"}, dir.path()).exit_code, 0);
  EXPECT_TRUE(FileExists(dir / "r_trial.b/report.txt"));
  EXPECT_EQ(ReadFile(dir / "r_trial.b/trial.b.ctr"), ctr);
  EXPECT_TRUE(FileExists(dir / "r_setup/report.txt"));
  EXPECT_EQ(ReadFile(dir / "r_setup/setup"), ctr);
}

TEST(FolderNames, LevelsAreMadeWithTheFolderPermission) {
  struct Case {
    std::string chmod;  // statement, or empty for the default
    int folder_mode;
    int file_mode;
  };
  // Files get the chmod value without execute bits, and folders get that value plus execute for
  // each class that has any bit: 602 gives files 0602 and folders 0703, 755 gives files 0644, and
  // no chmod gives 0700 and 0600.
  const Case cases[] = {{"", 0700, 0600},
                        {"chmod = 644;\n", 0755, 0644},
                        {"chmod = 755;\n", 0755, 0644},
                        {"chmod = 750;\n", 0750, 0640},
                        {"chmod = 640;\n", 0750, 0640},
                        {"chmod = 602;\n", 0703, 0602}};
  for (const Case& c : cases) {
    TempDir dir;
    // Surrounding spaces and repeated slashes are dropped, so every one of the three levels is
    // made and the report names out/a/b/.
    PrepareRun(dir, "output_folder = \" out//a///b \";\n" + c.chmod);
    const auto r = RunTolvane({"a.ctr"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << c.chmod << r.err;
    for (const char* level : {"out", "out/a", "out/a/b"})
      EXPECT_EQ(FileMode(dir / level), c.folder_mode) << c.chmod << level;
    EXPECT_EQ(FileMode(dir / "out/a/b/report.txt"), c.file_mode) << c.chmod;
    EXPECT_EQ(FileMode(dir / "out/a/b/a.ctr"), c.file_mode) << c.chmod;
    EXPECT_TRUE(
        Contains(ReadFile(dir / "out/a/b/report.txt"), "Output folder        : out/a/b/\n"));
  }
}

// An existing level keeps its own permission.
TEST(FolderNames, ExistingLevelsAreUsedAsTheyAre) {
  TempDir dir;
  PrepareRun(dir, "output_folder = \"out/b\";\nchmod = 644;\n");
  // The chmod after mkdir sets 0711 exactly, whatever the umask did to the mode given to mkdir.
  mkdir((dir / "out").c_str(), 0700);
  chmod((dir / "out").c_str(), 0711);
  EXPECT_EQ(RunTolvane({"a.ctr"}, dir.path()).exit_code, 0);
  EXPECT_EQ(FileMode(dir / "out"), 0711);
  // Only the level the run makes takes the chmod folder mode (644 gives 0755).
  EXPECT_EQ(FileMode(dir / "out/b"), 0755);
}

TEST(FolderNames, UnusableLevels) {
  TempDir dir;
  PrepareRun(dir, "output_folder = \"plain/out\";\n");
  // A regular file where a level should be stops the run before anything is made under it.
  WriteFile(dir / "plain", "a file\n");
  auto r = RunTolvane({"a.ctr"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Error - Output destination [plain] exists, but is not a directory!\n");

  PrepareRun(dir, "output_folder = \"ro/out\";\n");
  mkdir((dir / "ro").c_str(), 0500);
  // A read-only level: the run must fail without creating anything inside it.
  chmod((dir / "ro").c_str(), 0500);
  r = RunTolvane({"a.ctr"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Error - Do not have permission to create files in [ro]\n");
  EXPECT_EQ(ListDir(dir / "ro"), Names{});
  // Write permission is given back so the temporary folder can be removed afterwards.
  chmod((dir / "ro").c_str(), 0700);

  // A level the system cannot look at is named with the system's reason; the
  // levels before it stay, and no report is opened.
  const std::string long_level = "made/" + std::string(300, 'x');
  PrepareRun(dir, "output_folder = \"" + long_level + "/in\";\n");
  r = RunTolvane({"a.ctr"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Error - There is a problem with creating directory [" + long_level + "]; " +
                       strerror(ENAMETOOLONG) + ".\n");
  EXPECT_EQ(ListDir(dir / "made"), Names{});
}

// Emptying never reaches the user's own files, whatever the mode.
TEST(FolderRefusals, FoldersHoldingInputOrAboveTheWorkingDirectory) {
  struct Case {
    std::string folder;   // "@" stands for the absolute path of the test folder
    std::string workdir;  // relative to the test folder
    std::string ctr;      // relative to the working folder
    std::string err;
  };
  // Cases: the working directory itself (absolute, and reached as the parent of sub), the folder
  // holding the genotype file, a symlink to that folder, and the folder holding the control file.
  const Case cases[] = {
      {"@", "", "a.ctr", "working directory"},
      {"@/", "sub", "../a.ctr", "working directory"},
      {"data", "", "a.ctr", "holds the input file [data/genotypes.txt]"},
      {"link", "", "a.ctr", "holds the input file [data/genotypes.txt]"},
      {"ctl", "", "ctl/a.ctr", "holds the input file [ctl/a.ctr]"},
  };
  for (const Case& c : cases) {
    // Both ways type the control file name on stdin, and the trailing y would answer a question if
    // one were asked; none may be.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-o"}, std::vector<std::string>{}}) {
      TempDir dir;
      mkdir((dir / "sub").c_str(), 0700);
      mkdir((dir / "data").c_str(), 0700);
      mkdir((dir / "ctl").c_str(), 0700);
      CopyFixtureData(dir / "data");
      symlink("data", (dir / "link").c_str());
      std::string folder = c.folder;
      // The absolute path is only known once the temporary folder exists, so "@" is replaced here.
      if (!folder.empty() && folder[0] == '@') folder = dir.path() + folder.substr(1);
      // The genotype path is relative to the working directory, so a run started in sub reaches
      // data through ../.
      const std::string text = "genotype_file = \"" + std::string(c.workdir.empty() ? "" : "../") +
                               "data/genotypes.txt\";\nsnp_info_file = \"data/snp_info.txt\";\n" +
                               "output_folder = \"" + folder + "\";\n";
      const std::string workdir = c.workdir.empty() ? dir.path() : dir / c.workdir;
      WriteFile(workdir + "/" + c.ctr, text);
      // Listings taken before the run must match those after it, which shows nothing was removed
      // or added at any level.
      const auto before_top = ListDir(dir.path());
      const auto before_data = ListDir(dir / "data");
      const auto before_ctl = ListDir(dir / "ctl");
      const auto r = RunTolvane(args, workdir, c.ctr + "\ny\n");
      SCOPED_TRACE(c.folder + " " + std::to_string(args.size()));
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err.rfind("Error - Output destination [", 0), 0u) << r.err;
      EXPECT_TRUE(Contains(r.err, c.err)) << r.err;
      EXPECT_TRUE(Contains(r.err, "its files are not removed.\n")) << r.err;
      EXPECT_FALSE(Contains(r.err, "Y/N")) << r.err;
      EXPECT_FALSE(Contains(r.out, "Removing")) << r.out;
      EXPECT_EQ(ListDir(dir.path()), before_top);
      EXPECT_EQ(ListDir(dir / "data"), before_data);
      EXPECT_EQ(ListDir(dir / "ctl"), before_ctl);
    }
  }
}

// A control file named like the report is not copied over it.
TEST(FolderRefusals, ControlFileCopyNeverOverwritesTheReport) {
  TempDir dir;
  CopyFixtureData(dir.path());
  // The control file's own name is report.txt; its copy would land on the report in r_report, so
  // the program must skip the copy, warn first on stderr, and still finish with exit code 0.
  WriteFile(dir / "report.txt", std::string("title = \"T\";\n") + kDataStatements);
  const auto r = RunTolvane({"report.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err.rfind("Warning: The control file is not copied into the output folder, because "
                        "the copy would overwrite \"r_report/report.txt\".\n",
                        0),
            0u)
      << r.err;
  const std::string report = ReadFile(dir / "r_report/report.txt");
  EXPECT_TRUE(Contains(report, "Control file name : report.txt\n"));
  EXPECT_TRUE(Contains(report, "Completed.\n"));
}

}  // namespace
