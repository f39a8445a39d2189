// Population imputation set-up in whole runs: reference and target animals
// with "ref_pop.txt", the "Parameters" counts, the haplotype library block,
// and the random fill on a simulated population.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/abort_text_support.h"
#include "tests/support/missing_warning_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::ReadFile;
using tolvane_test::RunResult;
using tolvane_test::RunTolvane;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

const std::string kDataDir = std::string(TOLVANE_SOURCE_DIR) + "/tests/data/pop/";

// A run of the three-generation fixture with further statements; every
// fixture is copied under its own name.
RunResult RunFixture(const TempDir& dir, const std::string& statements) {
  for (const char* name :
       {"ped_three_generations.txt", "snp_two_chips.txt", "geno_two_chips.txt", "haplib_three.txt",
        "haplib_three_diplotype.txt", "haplib_name_missing.txt", "haplib_cr_only.txt",
        "haplib_empty.txt", "haplib_foreign_names.txt", "ids_empty.txt", "ref_not_hd.txt",
        "ref_unknown_on_line_3.txt", "target_unknown.txt", "target_a4.txt"})
    WriteFile(dir / name, ReadFile(kDataDir + name));
  WriteFile(dir / "run.ctr",
            "ped_file = \"ped_three_generations.txt\";\n"
            "snp_info_file = \"snp_two_chips.txt\";\n"
            "genotype_file = \"geno_two_chips.txt\";\n"
            "output_folder = \"out\";\nparentage_test /off;\n" +
                statements);
  return RunTolvane({"run.ctr", "-o"}, dir.path());
}

// What every run of the fixture says on standard error.
const std::string kFixtureErr = "Warning: Maximum change in original genotypes : 50%\n\n";

// The lines `text` stand on the screen and in the report of the run in dir.
void ExpectOnScreenAndInReport(const TempDir& dir, const RunResult& r, const std::string& text) {
  EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
  EXPECT_NE(ReadFile(dir / "out/report.txt").find(text), std::string::npos);
}

std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t a = text.find(from);
  if (a == std::string::npos) return "";
  const size_t b = text.find(to, a + from.size());
  return text.substr(a, b == std::string::npos ? std::string::npos : b + to.size() - a);
}

TEST(PopRun, RefThreeOfMalesTakesTheFamilyRichAnimalFirstAndWritesRefPop) {
  TempDir dir;
  // Scores: A1 107 (HD-typed progeny on another chip, sire with 3 HD progeny),
  // S1 20 (3 HD progeny), A6 12; the females are left out by /male.
  const RunResult r = RunFixture(dir, "ref = 3 /male;\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string ref_pop = ReadFile(dir / "out/ref_pop.txt");
  std::istringstream lines(ref_pop);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "ID                    NoPrg_chip1 NoPrg_chip2");
  std::map<std::string, std::string> rows;
  while (std::getline(lines, line)) rows[line.substr(0, 20)] = line.substr(20);
  ASSERT_EQ(rows.size(), 3u) << ref_pop;
  EXPECT_EQ(rows.at("S1                  "), "           3           0");
  EXPECT_EQ(rows.at("A1                  "), "           0           1");
  EXPECT_EQ(rows.at("A6                  "), "           0           0");
  EXPECT_NE(r.out.find("  No. reference individuals                   : 3 (3 M, 0 F)\n"
                       "  No. target individuals                      : 6 (1 M, 5 F) + ref\n"),
            std::string::npos)
      << r.out;
}

// The "Sliding windows" lines show, per chip, the windows used: the shrink
// factor and overlap of planned chips ("sw" for a chip of the sw statement,
// the lines left out when no chip is planned), then each sw chip's windows.
TEST(PopRun, SlidingWindowLinesShowTheWindowsUsed) {
  struct Case {
    const char* statements;
    std::string lines;
  };
  const std::string planned =
      "    Shrink factor                             : 0.150 0.150\n"
      "    Overlap                                   : 0.650 0.650\n";
  const std::string chip1 =
      "    Windows of chip 1 (sw)                    : [6 0.500 0.9999] "
      "[5 0.650 0.9999]\n";
  const Case cases[] = {
      {"", planned},
      {"sw_overlap = 0.5 0.4;\n",
       "    Shrink factor                             : 0.150 0.150\n"
       "    Overlap                                   : 0.500 0.400\n"},
      {"sw = 1 [6 0.5] [5 0.65];\nsw_overlap = 0.5 0.4;\n",
       "    Shrink factor                             :    sw 0.150\n"
       "    Overlap                                   :    sw 0.400\n" +
           chip1},
      {"sw = 1 [6 0.5] [5 0.65];\nsw = 2 [3 0.5 0.99] [2 0.25 0.9];\n",
       chip1 +
           "    Windows of chip 2 (sw)                    : [3 0.500 0.9900] [2 0.250 0.9000]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    TempDir dir;
    const RunResult r = RunFixture(dir, c.statements);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ExpectOnScreenAndInReport(dir, r, "  Sliding windows\n" + c.lines + "-----");
  }
}

TEST(PopRun, WithoutRefEveryHDAnimalIsAReferenceInCodeOrder) {
  TempDir dir;
  const RunResult r = RunFixture(dir, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string ref_pop = ReadFile(dir / "out/ref_pop.txt");
  EXPECT_EQ(std::count(ref_pop.begin(), ref_pop.end(), '\n'), 9) << ref_pop;
  EXPECT_EQ(ref_pop.find("A4 "), std::string::npos) << "A4 is not on the HD chip";
  EXPECT_NE(r.out.find("No. reference individuals                   : 8 (3 M, 5 F)\n"),
            std::string::npos)
      << r.out;
}

TEST(PopRun, ReferenceFileNamingANonHDAnimalWarnsAndIgnoresIt) {
  TempDir dir;
  const RunResult r = RunFixture(dir, "ref = \"ref_not_hd.txt\";\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Individual \"A4\" in \"ref_not_hd.txt\" is not HD genotyped. Ignored.\n"),
            std::string::npos)
      << r.err;
  const std::string ref_pop = ReadFile(dir / "out/ref_pop.txt");
  EXPECT_EQ(ref_pop.substr(ref_pop.find('\n') + 1),
            "D1                             2           0\n");
}

// An empty list of reference or target animals is said, the same way for
// both; either leaves calls missing, which the run's end says too.
TEST(PopRun, EmptyReferenceOrTargetFileWarns) {
  struct Case {
    const char* keyword;
    int missing;  // of the 54 calls of genotypes_imp.txt
  };
  for (const Case& c : {Case{"ref", 2}, Case{"target", 1}}) {
    TempDir dir;
    const RunResult r = RunFixture(dir, std::string(c.keyword) + " = \"ids_empty.txt\";\n");
    ASSERT_EQ(r.exit_code, 0) << c.keyword << r.err;
    const std::string warning = "Warning: \"ids_empty.txt\" is empty.\n";
    EXPECT_EQ(r.err, warning + kFixtureErr + tolvane_test::CallsLeftMissingWarning(c.missing, 54))
        << c.keyword;
    EXPECT_NE(ReadFile(dir / "out/report.txt").find(warning), std::string::npos) << c.keyword;
  }
}

// A run that completes with calls left missing in genotypes_imp.txt ends
// with a warning of their share, on standard error and in the report after
// the "Group" table and the warning on changed calls, just before "Overall
// time"; a run that fills every call has no such warning.
TEST(PopRun, CallsLeftMissingAreWarnedAboutAtTheEnd) {
  struct Case {
    const char* statements;
    std::string err_before;  // the run's other warnings
    std::string end_before;  // those of them between the "Group" table and this one
    int missing;             // of the 54 calls of genotypes_imp.txt
  };
  const std::string ne_ignored = "Warning: Ne is ignored because population imputation is off.\n";
  const Case cases[] = {
      {"", kFixtureErr, kFixtureErr, 0},
      // No reference animal: the windows have no library to fill from.
      {"ref = 0;\n", kFixtureErr, kFixtureErr, 2},
      {"turnoff_fam;\nturnoff_pop;\n", ne_ignored, "", 3},
  };
  const std::string group_end = std::string(70, '-') + "\n\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    TempDir dir;
    const RunResult r = RunFixture(dir, c.statements);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string report = ReadFile(dir / "out/report.txt");
    const std::string warning = tolvane_test::CallsLeftMissingWarning(c.missing, 54);
    if (c.missing == 2) {  // the text itself, as a user reads it
      EXPECT_EQ(warning,
                "Warning: 3.7037% of the calls in \"genotypes_imp.txt\" are left missing (2 of "
                "54).\n\n");
    }
    EXPECT_EQ(tolvane_test::CallsLeftMissingWarningOf(dir / "out"), warning);
    EXPECT_EQ(r.err, c.err_before + warning);
    EXPECT_NE(report.find(group_end + c.end_before + warning + "Overall time : "),
              std::string::npos)
        << report;
  }
}

// skip_chip: a line of its own, after the target line, counts the animals
// whose chip it leaves out of the windows (reference animals too when it
// names the dense chip, but not the animals of neither role); without the
// statement there is no such line.
TEST(PopRun, AnimalsSkippedByChipHaveALineAfterTheTargetLine) {
  struct Case {
    const char* statements;
    const char* skip_line;
  };
  const Case cases[] = {
      {"", ""},
      {"skip_chip = 2;\n", "  No. individuals skipped (skip_chip)         : 1\n"},
      {"skip_chip = 1;\n", "  No. individuals skipped (skip_chip)         : 8\n"},
      {"skip_chip = 1 2;\n", "  No. individuals skipped (skip_chip)         : 9\n"},
      // 3 of the 8 dense-chip animals are references, the others no targets.
      {"ref = 3 /male;\ntarget = \"target_a4.txt\";\nskip_chip = 1;\n",
       "  No. individuals skipped (skip_chip)         : 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    TempDir dir;
    const RunResult r = RunFixture(dir, c.statements);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ExpectOnScreenAndInReport(
        dir, r,
        std::string("  No. target individuals                      : 1 (1 M, 0 F) + ref\n") +
            c.skip_line + "  Sliding windows\n");
  }
}

// With random_fill the "Group" table counts the reference animals, whose
// allele frequencies the fill draws from (those of ref_pop.txt), as
// "Reference" and the other animals as "Target", as population imputation
// does.
TEST(PopRun, RandomFillGroupsTheReferenceAnimalsOfItsFrequencies) {
  TempDir dir;
  const RunResult r = RunFixture(dir, "random_fill;\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string ref_pop = ReadFile(dir / "out/ref_pop.txt");
  EXPECT_EQ(std::count(ref_pop.begin(), ref_pop.end(), '\n'), 1 + 8) << ref_pop;
  EXPECT_NE(r.out.find("Group             No.    Missing\n"
                       "Reference           8     0.000%\n"
                       "Target              1     0.000%\n"
                       "Overall             9     0.000%\n"),
            std::string::npos)
      << r.out;
}

TEST(PopRun, TargetFileWithAnUnknownIDStops) {
  TempDir dir;
  const RunResult r = RunFixture(dir, "target = \"target_unknown.txt\";\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, tolvane_test::AbortOutput(
                       "\"XX\" does not appear in genotyype or pedigree file.\nCheck ID list in "
                       "\"target_unknown.txt\".\n"));
}

// The line counts blank lines; the unknown ID is not the first of its line.
TEST(PopRun, ReferenceFileWithAnUnknownIDStopsNamingItsLine) {
  TempDir dir;
  const RunResult r = RunFixture(dir, "ref = \"ref_unknown_on_line_3.txt\";\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, tolvane_test::AbortOutput("Cannot find \"XX\" in the pedigree. (File: "
                                             "ref_unknown_on_line_3.txt)\n"
                                             "File \"ref_unknown_on_line_3.txt\", line 3.\n"));
}

TEST(PopRun, HaplotypeLibraryBlockInBothForms) {
  struct Case {
    const char* statement;
    const char* block;
  };
  const std::vector<Case> cases = {
      {"hap_lib_file = \"haplib_three.txt\";\n",
       "\"haplib_three.txt\"\n"
       "  6       SNP   - 1       discarded\n"
       "No. haplotypes read from haplotype library file(s) :  3\n"},
      {"hap_lib_file = \"haplib_three_diplotype.txt\" /diplotype /mr = 0.5;\n",
       "\"haplib_three_diplotype.txt\"\n"
       "  6       SNP   - 1       discarded\n"
       "No. haplotypes read from haplotype library file(s) :  2\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const RunResult r = RunFixture(dir, c.statement);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string block = Between(r.out, "Missing rate threshold", "\n-");
    EXPECT_NE(block.find(c.block), std::string::npos) << block;
    EXPECT_NE(r.out.find("+ Haplotype library\n"), std::string::npos);
  }
}

// A library whose lines do not fit its name line is refused before any of
// its alleles is given to the wrong SNP: a name line that lacks a name
// makes every haplotype line one character too long, and with carriage
// returns alone the whole file is one line.
TEST(PopRun, LibraryWhoseLinesDoNotFitItsNamesStops) {
  struct Case {
    const char* file;
    std::string message;
  };
  const Case cases[] = {
      {"haplib_name_missing.txt",
       "Line 2 of haplotype library file \"haplib_name_missing.txt\" has 7 characters; 6 "
       "expected.\n"},
      {"haplib_cr_only.txt",
       "Carriage return inside a line of haplotype library file (\"haplib_cr_only.txt\"); lines "
       "must end with a line feed.\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const RunResult r = RunFixture(dir, "hap_lib_file = \"" + std::string(c.file) + "\";\n");
    EXPECT_EQ(r.exit_code, 1) << c.file;
    EXPECT_EQ(r.err, tolvane_test::AbortOutput(c.message)) << c.file;
    EXPECT_EQ(r.out.find("No. haplotypes read"), std::string::npos) << c.file;
  }
}

// A library that gives no haplotype is said on the screen and in the report;
// the run goes on without it.
TEST(PopRun, LibraryWithoutAUsableHaplotypeWarns) {
  struct Case {
    const char* statement;
    const char* file;
  };
  const Case cases[] = {
      {"hap_lib_file = \"haplib_empty.txt\";\n", "haplib_empty.txt"},
      {"hap_lib_file = \"haplib_foreign_names.txt\";\n", "haplib_foreign_names.txt"},
      {"hap_lib_file = \"haplib_three.txt\" /diplotype;\n", "haplib_three.txt"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const RunResult r = RunFixture(dir, c.statement);
    ASSERT_EQ(r.exit_code, 0) << c.file << r.err;
    const std::string warning =
        "Warning: No usable haplotype in haplotype library file \"" + std::string(c.file) + "\".\n";
    EXPECT_EQ(r.err, warning + kFixtureErr) << c.file;
    const std::string report = ReadFile(dir / "out/report.txt");
    EXPECT_NE(report.find(warning + "No. haplotypes read from haplotype library file(s) :  0\n"),
              std::string::npos)
        << report;
  }
  // A library with haplotypes says nothing of the kind.
  TempDir dir;
  const RunResult r = RunFixture(dir, "hap_lib_file = \"haplib_three.txt\";\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, kFixtureErr);
}

// A library whose third haplotype is missing on chromosome 2 gives a table
// of haplotypes per chromosome. Chromosome 2 is the sex chromosome: without
// a pedigree its row says the sexes are unknown, with one it does not.
TEST(PopRun, HaplotypeLibraryTableMarksTheSexChromosome) {
  for (const bool with_ped : {false, true}) {
    SCOPED_TRACE(with_ped ? "pedigree" : "no pedigree");
    TempDir dir;
    WriteFile(dir / "snp.txt",
              "SNPID Chr Pos Chip1\na1 1 1000000 1\na2 1 2000000 2\na3 1 3000000 3\n"
              "b1 2 1000000 4\nb2 2 2000000 5\nb3 2 3000000 6\n");
    WriteFile(dir / "geno.txt", "ID Chip Calls\nA 1 012012\nB 1 112200\nC 1 000222\n");
    WriteFile(dir / "lib.txt", "a1 a2 a3 b1 b2 b3\n111111\n222222\n121555\n");
    WriteFile(dir / "ped.txt", "ID Sire Dam Sex\nA 0 0 M\nB 0 0 F\nC A B F\n");
    WriteFile(dir / "run.ctr", std::string(with_ped ? "ped_file = \"ped.txt\";\n" : "") +
                                   "snp_info_file = \"snp.txt\" /chrx = 2;\n"
                                   "genotype_file = \"geno.txt\";\nhap_lib_file = \"lib.txt\";\n"
                                   "output_folder = \"out\";\nparentage_test /off;\n");
    const RunResult r = RunTolvane({"run.ctr", "-o"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string table = Between(r.out, "No. haplotypes read from", "\n-");
    const std::string note = with_ped ? "" : "  (sexes unknown: no pedigree)";
    EXPECT_NE(table.find("\n1                 3        3\n"), std::string::npos) << table;
    EXPECT_NE(table.find("\n2   (Sex)         2        3" + note + "\n"), std::string::npos)
        << table;
  }
}

}  // namespace
