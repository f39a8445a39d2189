// The command-line rules, run on the built binary.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/options_e2e_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::ListDir;
using tolvane_test::RunTolvane;
using tolvane_test::TempDir;

const std::string kUsage = "Usage: tolvane [control file] [-o]\n";

struct Case {
  std::vector<std::string> args;
  std::string input;
  int exit_code;
  std::string out_tail;  // standard output after the banner
  std::string err;
};

// The banner opens every run; what follows it is what the rules decide.
std::string AfterBanner(const std::string& out) {
  const std::string bottom = "' \n";
  const size_t pos = out.find(bottom);
  return pos == std::string::npos ? out : out.substr(pos + bottom.size());
}

TEST(CommandLine, RefusedFormsAndThePrompt) {
  const Case cases[] = {
      {{"a.ctr", "-o", "b.ctr"}, "", 1, "", "Error - Too many arguments.\nAborted.\n"},
      {{"-x"}, "", 1, "", "Error - Unknown option: -x\n" + kUsage + "Aborted.\n"},
      {{"-oo"}, "", 1, "", "Error - Unknown option: -oo\n" + kUsage + "Aborted.\n"},
      {{"a.ctr", "-Ox"}, "", 1, "", "Error - Unknown option: -Ox\n" + kUsage + "Aborted.\n"},
      {{"-"}, "", 1, "", "Error - Unknown option: -\n" + kUsage + "Aborted.\n"},
      {{"a.ctr", "b.ctr"},
       "",
       1,
       "",
       "Error - At least one of the argument in the command line is unknown.\nAborted.\n"},
      // The name is asked for; end of input ends the run quietly.
      {{}, "", 0, "Enter control file name:\n", ""},
      {{"-o"}, "", 0, "Enter control file name:\n", ""},
      {{"-O"}, "  \n", 0, "Enter control file name:\n", ""},
      // "-o" twice leaves the name empty, which cannot be opened.
      {{"-o", "-O"}, "", 1, "", "Error - Could not open []; No such file or directory\nAborted.\n"},
      {{"missing.ctr"},
       "",
       1,
       "",
       "Error - Could not open [missing.ctr]; No such file or directory\nAborted.\n"},
      {{"-o"},
       "missing.ctr\n",
       1,
       "Enter control file name:",
       "Error - Could not open [missing.ctr]; No such file or directory\nAborted.\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto r = RunTolvane(c.args, dir.path(), c.input);
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(r.exit_code, c.exit_code) << joined;
    EXPECT_EQ(AfterBanner(r.out), c.out_tail) << joined;
    EXPECT_EQ(r.err, c.err) << joined;
    EXPECT_TRUE(ListDir(dir.path()).empty()) << joined << ": nothing may be created";
  }
}

TEST(CommandLine, FolderGivenAsControlFileCannotBeOpened) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "ctl").c_str(), 0700), 0);
  const auto r = RunTolvane({"ctl"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Error - Could not open [ctl]; Is a directory\nAborted.\n");
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"ctl"});
}

// An input that cannot be opened, named relative to the working directory in
// a control file kept in another folder: the message says where names are
// read from. Not when the control file's folder is the working directory
// (however it is named) or the name is absolute.
TEST(CommandLine, MissingInputBesideAControlFileElsewhereSaysWhereNamesAreRead) {
  struct HintCase {
    const char* ctr;     // as given on the command line
    bool absolute_map;   // the SNP info file named by its full path
    const char* folder;  // expected in the hint; null: no hint
  };
  const HintCase cases[] = {{"sub/a.ctr", false, "sub"},
                            {"sub//a.ctr", false, "sub/"},
                            {"sub/a.ctr", true, nullptr},
                            {"./a.ctr", false, nullptr},
                            {"a.ctr", false, nullptr}};
  for (const HintCase& c : cases) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
    const std::string ctr_folder = std::string(c.ctr).find("sub") == 0 ? dir / "sub" : dir.path();
    options_e2e::CopyFixtureData(dir / "sub");
    const std::string map = c.absolute_map ? dir / "sub/none.txt" : "none.txt";
    tolvane_test::WriteFile(ctr_folder + "/a.ctr",
                            "genotype_file = \"genotypes.txt\";\n"
                            "snp_info_file = \"" +
                                map +
                                "\";\n"
                                "parentage_test /off;\n");
    const auto r = RunTolvane({c.ctr}, dir.path());
    std::string want = "Error - Could not open [" + map + "]; No such file or directory\n";
    if (c.folder != nullptr)
      want +=
          "Input file names are read from the working directory, not from the folder of the "
          "control file (" +
          std::string(c.folder) + ").\n";
    EXPECT_EQ(r.exit_code, 1) << c.ctr;
    EXPECT_EQ(r.err, want + "Aborted.\n") << c.ctr;
  }
}

TEST(CommandLine, BannerNamesTheProgramAndItsVersion) {
  TempDir dir;
  const auto r = RunTolvane({"-x"}, dir.path());
  EXPECT_EQ(r.out.rfind(" .", 0), 0u);
  EXPECT_NE(r.out.find("tolvane 0.1.0"), std::string::npos);
}

// The end of a run: the user's command runs first (its output comes before
// the line naming it, and its failure is a warning), then the overall time
// and "Completed.", on the screen and in the report, exit status 0. With
// parentage_test /exit the imputation is skipped but the end still follows.
TEST(CommandLineRunEnd, SystemCommandOverallTimeAndCompleted) {
  struct EndCase {
    const char* parentage;
    bool imputed;
  };
  const EndCase cases[] = {{"parentage_test /exit;\n", false}, {"parentage_test /off;\n", true}};
  const std::regex screen_end(
      R"([\s\S]*\nsystem says hello\nSystem command: echo system says hello && false\n)"
      R"(Overall time : \d\d:\d\d:\d\d\nCompleted\.\n)");
  const std::regex report_end(R"([\s\S]*\nSystem command: echo system says hello && false\n)"
                              R"(Warning: System command ended with exit status 1\.\n)"
                              R"(Overall time : \d\d:\d\d:\d\d\nCompleted\.\n)");
  for (const EndCase& c : cases) {
    TempDir dir;
    options_e2e::CopyFixtureData(dir.path());
    tolvane_test::WriteFile(dir / "a.ctr", std::string("genotype_file = \"genotypes.txt\";\n"
                                                       "snp_info_file = \"snp_info.txt\";\n") +
                                               c.parentage +
                                               "system = \"echo system says hello && false\";\n");
    const auto r = RunTolvane({"a.ctr"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << c.parentage << r.err;
    EXPECT_EQ(r.err, "Warning: System command ended with exit status 1.\n") << c.parentage;
    EXPECT_TRUE(std::regex_match(r.out, screen_end)) << c.parentage << r.out;
    EXPECT_TRUE(std::regex_match(tolvane_test::ReadFile(dir / "r_a/report.txt"), report_end))
        << c.parentage;
    EXPECT_EQ(tolvane_test::FileExists(dir / "r_a/genotypes_imp.txt"), c.imputed) << c.parentage;
  }
}

}  // namespace
