// Inputs whose shape would have been taken silently for something else: a
// genotype file that holds no animal line or whose line ends are carriage
// returns only, a genotype file that changes between the two passes over it,
// and a NUL byte inside a quoted control-file string.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/options_e2e_support.h"
#include "tests/support/fault_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using options_e2e::CopyFixtureData;
using options_e2e::kClosingLines;
using tolvane_test::FileExists;
using tolvane_test::PreloadFault;
using tolvane_test::ReadFile;
using tolvane_test::RunTolvane;
using tolvane_test::RunTolvaneUnder;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

std::string GenoFixture(const std::string& name) {
  return ReadFile(std::string(TOLVANE_SOURCE_DIR) + "/tests/data/geno/" + name);
}

std::string Statements(const std::string& geno_files) {
  return "genotype_file = " + geno_files +
         ";\nsnp_info_file = \"snp_info.txt\";\nparentage_test /off;\n";
}

// The options fixture (four animals on one chip of six SNPs) and a second
// genotype file "second.txt" holding the named fixture.
void PrepareRun(const TempDir& dir, const std::string& second_fixture) {
  CopyFixtureData(dir.path());
  WriteFile(dir / "second.txt", GenoFixture(second_fixture));
}

TEST(GenotypeFileShape, FileThatAddsNoAnimalStopsTheRunNamingIt) {
  struct Case {
    const char* fixture;
    std::string message;
  };
  const Case cases[] = {
      {"geno_header_only.txt", "No individual found in genotype file (\"second.txt\").\n"},
      {"geno_cr_line_ends.txt",
       "Carriage return inside a line of genotype file (\"second.txt\"); lines must end with a "
       "line feed.\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    PrepareRun(dir, c.fixture);
    WriteFile(dir / "a.ctr", Statements("\"genotypes.txt\" \"second.txt\""));
    const auto r = RunTolvane({"a.ctr"}, dir.path());
    EXPECT_EQ(r.exit_code, 1) << c.fixture;
    EXPECT_EQ(r.err, "Error - " + c.message + "Aborted.\n") << c.fixture;
    EXPECT_FALSE(FileExists(dir / "r_a/genotypes_imp.txt")) << c.fixture;
  }
}

// The second pass meets a file other than the one the first pass counted:
// the preloaded shim opens another file at the second open of the name.
TEST(GenotypeFileShape, FileChangedBetweenThePassesStopsTheRun) {
  TempDir dir;
  PrepareRun(dir, "geno_one_animal_less.txt");
  WriteFile(dir / "a.ctr", Statements("\"genotypes.txt\""));
  const auto r = RunTolvaneUnder(PreloadFault("TOLVANE_FAULT_SWAP=genotypes.txt=second.txt"),
                                 "a.ctr", dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "Error - Genotype file \"genotypes.txt\" has changed since it was first read.\n"
            "Aborted.\n");
  EXPECT_EQ(r.out.find("Completed."), std::string::npos);
}

// A NUL byte would cut the file name short, so that another file is read.
TEST(ControlFileBytes, NulInsideAQuotedStringIsListedAsAnError) {
  TempDir dir;
  CopyFixtureData(dir.path());
  WriteFile(dir / "geno", ReadFile(dir / "genotypes.txt"));
  const std::string first_line = std::string("genotype_file = \"geno\0types.txt\"", 32);
  WriteFile(dir / "a.ctr", first_line + ";\nsnp_info_file = \"snp_info.txt\";\n");
  const auto r = RunTolvane({"a.ctr"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  const std::string listed = "Line 1 of \"a.ctr\" : Error - The variable must be a string\n\n" +
                             first_line + ";\n" + std::string(16, ' ') + "^\n" + kClosingLines;
  ASSERT_GE(r.err.size(), listed.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - listed.size()), listed) << r.err;
  EXPECT_FALSE(FileExists(dir / "r_a"));
}

}  // namespace
