// Control files whose statements are refused while they are applied, and the
// stops and warnings of the end of reading: each refusal is listed with its
// line and caret on standard error, the run ends with status 1, and nothing is
// created on disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/options_e2e_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using options_e2e::AfterBanner;
using options_e2e::CopyFixtureData;
using options_e2e::kDataStatements;
using options_e2e::Listing;
using tolvane_test::ListDir;
using tolvane_test::RunTolvane;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

struct ErrorCase {
  std::string line;  // the offending line; it is line 2, after a genotype_file line
  std::string message;
  int col;  // of the caret
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Runs the control file in a folder of its own; nothing but the control file
// may be left there.
tolvane_test::RunResult RunRefused(const std::string& ctr_text) {
  TempDir dir;
  WriteFile(dir / "a.ctr", ctr_text);
  const auto r = RunTolvane({"a.ctr"}, dir.path());
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"a.ctr"}) << ctr_text;
  return r;
}

TEST(OptionsErrors, EachInterpreterErrorIsListedAndStopsTheRun) {
  const std::string long_name = Repeat('n', 1001);
  const std::vector<ErrorCase> cases = {
      {"ped_file = \"   \";", "Invalid file name", 12},
      {"output_folder = \" \t \";", "Invalid folder name", 17},
      {"subsegm = 2 3 4 5 6 7 8 9 10 11 12;", "Too many values!", 33},
      {"sw_overlap = 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.2;", "Too many values!", 54},
      {"exclude_chip = 1 2 1;", "Repeated chip number!", 20},
      {"target = 0 1 0;", "Repeated chip number!", 14},
      {"parentage_test /target = 1 1; /exit;", "Repeated chip number!", 28},
      {"exclude_chr = 3 4 3;", "Repeated chromosome number!", 19},
      {"ped_file = \"p.txt\" \" p.txt \";", "Repeated file name", 20},
      {"chmod = 758;", "The specified value is not an integer or it is out of range", 9},
      {"chmod = 180;", "The specified value is not an integer or it is out of range", 9},
      {"hap_lib_file = \"" + long_name + "\";", "Path is too long", 16},
      {"output_folder = \"" + long_name + "\";", "Path is too long", 17},
      {"system = \"" + long_name + "\";", "Input string is too long", 10},
      {"title = \"" + long_name + "\";",
       "Title is too long. It cannot be longer than 1000 characters", 9},
  };
  for (const ErrorCase& c : cases) {
    const auto r = RunRefused("genotype_file = \"g.txt\";\n" + c.line + "\n");
    EXPECT_EQ(r.exit_code, 1) << c.line;
    EXPECT_EQ(r.err, Listing(2, c.message, c.line, c.col)) << c.line;
    EXPECT_EQ(AfterBanner(r.out), "") << c.line;
  }
}

TEST(OptionsErrors, RepeatedWindowChipAndBlankOptionText) {
  struct Case {
    std::string text;
    int line;
    std::string source;
    std::string message;
    int col;
  };
  const Case cases[] = {
      {"genotype_file = \"g.txt\";\nsw = 2 [100 0.5];\nsw = 2 [50 0.5];\n", 3, "sw = 2 [50 0.5];",
       "Repeated chip number!", 6},
      {"genotype_file = \"g.txt\";\nrun_beagle;\njava_options = \" \t \";\nbeagle_options = "
       "\"x\";\n",
       3, "java_options = \" \t \";", "Invalid value", 16},
      {"genotype_file = \"g.txt\";\nrun_beagle;\njava_options = \"x\";\nbeagle_options = \"" +
           Repeat('o', 1001) + "\";\n",
       4, "beagle_options = \"" + Repeat('o', 1001) + "\";", "Input string is too long", 18},
      // The first error met stops the walk; the second is never listed.
      {"genotype_file = \"g.txt\" \"g.txt\";\nexclude_chip = 1 1;\n", 1,
       "genotype_file = \"g.txt\" \"g.txt\";", "Repeated file name", 25},
  };
  for (const Case& c : cases) {
    const auto r = RunRefused(c.text);
    EXPECT_EQ(r.exit_code, 1) << c.text;
    EXPECT_EQ(r.err, Listing(c.line, c.message, c.source, c.col)) << c.text;
  }
}

// The folder name is read relative to the working directory; every spelling
// of that directory or of a folder above it is refused.
TEST(OptionsErrors, OutputFolderNamingTheWorkingDirectoryOrAbove) {
  const char* folders[] = {".",     "..",     "./", " . ", "x/..", "a/b/../..", "./.",
                           "../..", "x/../.", "/",  ".\\", "//",   "/..",       "x/./../.."};
  for (const char* folder : folders) {
    const std::string line = std::string("output_folder = \"") + folder + "\";";
    const auto r = RunRefused("genotype_file = \"g.txt\";\n" + line + "\n");
    EXPECT_EQ(r.exit_code, 1) << folder;
    EXPECT_EQ(r.err, Listing(2, "Illegal statement", line, 17)) << folder;
  }
}

TEST(OptionsErrors, LimitsOfTexts) {
  // 1000 characters pass; the run then reaches the data steps.
  TempDir dir;
  CopyFixtureData(dir.path());
  WriteFile(dir / "a.ctr", "title = \"" + Repeat('t', 1000) + "\";\n" + "system = \"" +
                               Repeat(' ', 999) + "\";\n" + kDataStatements);
  const auto r = RunTolvane({"a.ctr"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
  EXPECT_TRUE(tolvane_test::FileExists(dir / "r_a/report.txt"));
  // The command is kept whole, blanks and all.
  EXPECT_NE(r.out.find("System command: " + Repeat(' ', 999) + "\n"), std::string::npos);
}

struct StopCase {
  std::string statements;
  std::string err;
  std::string out = "";  // standard output after the banner
};

TEST(OptionsErrors, StopsAtTheEndOfReading) {
  const std::string owner =
      "Error - Owner does not have read and write permissions for output files.\n"
      "Use proper permission in \"chmod\" command.\nAborted.\n";
  const std::vector<StopCase> cases = {
      {"chmod = 400;", owner},
      {"chmod = 200;", owner},
      // The execute bits go first, with their message on standard output.
      {"chmod = 077;", owner, "Excetue permission is ignored for output files.\n"},
      {"turnoff_pop;\nrun_beagle;\njava_options = \"j\";\nbeagle_options = \"b\";",
       "Error - Cannot run beagle because population imputation is turned off.\nAborted.\n"},
      {"turnoff_pop;\nrun_impute2;\nimpute2_options = \"i\";",
       "Error - Cannot run impute2 because population imputation is turned off.\nAborted.\n"},
      {"turnoff_pop;\nrun_pedimpute;\npedimpute_options = \"p\";",
       "Error - Cannot run pedimpute because population imputation is turned off.\nAborted.\n"},
      {"turnoff_pop;\nrandom_fill;",
       "Error - Cannot perform random filling because population imputation is turned "
       "off.\nAborted.\n"},
      {"parentage_test /pseudo_ped_off /save_pp;",
       "Error - \"/save_pp\" can be used when \"/pseudo_ped_off\" option is not "
       "specified.\nAborted.\n"},
  };
  for (const StopCase& c : cases) {
    const auto r = RunRefused("genotype_file = \"g.txt\";\n" + c.statements + "\n");
    EXPECT_EQ(r.exit_code, 1) << c.statements;
    EXPECT_EQ(r.err, c.err) << c.statements;
    EXPECT_EQ(AfterBanner(r.out), c.out) << c.statements;
  }
}

TEST(OptionsErrors, NoGenotypeFile) {
  const char* texts[] = {"// nothing but a comment\n/* and a block */\n",
                         "snp_info_file = \"s.txt\";\n"};
  for (const char* text : texts) {
    const auto r = RunRefused(text);
    EXPECT_EQ(r.exit_code, 1) << text;
    EXPECT_EQ(r.err, "Error - No genotype file specified!\nAborted.\n") << text;
    EXPECT_EQ(AfterBanner(r.out), "") << text;
  }
}

// Warnings of the first checks come before the folder and the report exist:
// they open standard error and stay out of the report.
TEST(OptionsErrors, WarningsAtTheEndOfReading) {
  const std::vector<StopCase> cases = {
      {"random_fill;\nrun_impute2;\nimpute2_options = \"-k 10\";", "Warning: impute2 skipped.\n"},
      {"random_fill;\nrun_beagle;\njava_options = \"j\";\nbeagle_options = \"b\";",
       "Warning: beagle skipped.\n"},
      {"random_fill;\nrun_pedimpute;\npedimpute_options = \"p\";", "Warning: pedimpute skipped.\n"},
      {"hap_lib_file = \"h.txt\";\nturnoff_pop;",
       "Warning: Haplotype library is not read in because population imputation is turned "
       "off.\n"},
  };
  for (const StopCase& c : cases) {
    TempDir dir;
    CopyFixtureData(dir.path());
    WriteFile(dir / "a.ctr", std::string(kDataStatements) + c.statements + "\n");
    const auto r = RunTolvane({"a.ctr"}, dir.path());
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.statements;
    const std::string report = tolvane_test::ReadFile(dir / "r_a/report.txt");
    EXPECT_NE(report.find("Completed."), std::string::npos) << c.statements;
    EXPECT_EQ(report.find(c.err), std::string::npos) << c.statements;
  }
}

// The execute-bit message goes to standard output before the folder exists.
TEST(OptionsErrors, ExecuteBitsOfChmodAreDropped) {
  TempDir dir;
  CopyFixtureData(dir.path());
  WriteFile(dir / "a.ctr", std::string(kDataStatements) + "chmod = 755;\n");
  const auto r = RunTolvane({"a.ctr"}, dir.path());
  const std::string after = AfterBanner(r.out);
  EXPECT_EQ(after.rfind("Excetue permission is ignored for output files.\n", 0), 0u) << after;
}

}  // namespace
