// The user manual's examples as a reader would run them: each example control
// file of docs/examples is quoted in docs/manual.md word for word, and run from
// a copy of the bundled example herd (after the example whose output it reads)
// it completes with the files, the permissions and the report line the manual
// describes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/missing_warning_support.h"
#include "tests/support/parentage_warning_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::FileMode;
using tolvane_test::ReadFile;
using tolvane_test::RunTolvane;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

// Absolute path of the source tree: the example control files, the manual and the example herd are
// only read from there, while every run happens in a temporary folder.
const std::string kSource = TOLVANE_SOURCE_DIR;

// One example per test parameter; `files` is compared whole against ListDir of the output folder,
// so it must name every file the run leaves, in the order ListDir gives (alphabetical in every
// entry here).
struct ManualExample {
  const char* control_file;  // in docs/examples
  const char* output_folder;
  // Compared exactly with the mode of each output file, e.g. 0640 for shared_results and 0600 for
  // the others.
  int file_mode;
  std::vector<std::string> files;  // the output folder's files
  const char* report_line;         // a line of the report the manual quotes
  // Run first in the same folder and required to exit 0, so library_input.ctr can read the library
  // that library.ctr writes.
  const char* run_before;          // an example whose output this one reads, or nullptr
};

const std::string kManualExamples = kSource + "/docs/examples/";

// The control file is passed by its path in the source tree while the working folder is the
// temporary one, so the example's relative file names resolve to the copied herd and its output
// lands in `dir`.
tolvane_test::RunResult RunExample(const std::string& control_file, const std::string& dir) {
  return RunTolvane({kManualExamples + control_file, "-o"}, dir);
}

// gtest printer hook, so a failing parameter is shown by its control file name rather than as raw
// bytes.
void PrintTo(const ManualExample& e, std::ostream* os) { *os << e.control_file; }

class ManualExamples : public ::testing::TestWithParam<ManualExample> {};

TEST_P(ManualExamples, QuotedInTheManualAndRunAsDescribed) {
  const ManualExample& e = GetParam();
  const std::string text = ReadFile(kManualExamples + e.control_file);
  ASSERT_FALSE(text.empty());
  // The whole file, trailing newline included, must sit between a bare "```" fence line and a
  // closing fence, so any edit to an example or to its quote in the manual breaks this check.
  EXPECT_NE(ReadFile(kSource + "/docs/manual.md").find("```\n" + text + "```\n"), std::string::npos)
      << e.control_file << " is not quoted in the manual as it stands";

  TempDir dir;
  // Fresh copies of the four example inputs, so each parameter starts from the same herd, apart
  // from what `run_before` adds.
  for (const char* name :
       {"pedigree.txt", "snp_map.txt", "genotypes_chip1.txt", "genotypes_chip2.txt"})
    WriteFile(dir / name, ReadFile(kSource + "/examples/" + name));
  if (e.run_before != nullptr) {
    ASSERT_EQ(RunExample(e.run_before, dir.path()).exit_code, 0);
  }
  // Run after the preparation above, so its output folder holds only what this run wrote.
  const tolvane_test::RunResult r = RunExample(e.control_file, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The example herd has wrong parents: the parentage test and the checks warn.
  // Calls left missing in the genotype files are warned about; those of
  // added animals that are not written (shared_results) are not.
  EXPECT_EQ(tolvane_test::ErrBesideChangeWarning(tolvane_test::WithoutMismatchWarning(r.err)),
            tolvane_test::CallsLeftMissingWarningOf(dir / e.output_folder));
  EXPECT_NE(r.out.find("Completed.\n"), std::string::npos);
  // Newlines on both sides make the quoted text match a whole line of the screen output, not part
  // of a longer one.
  EXPECT_NE(r.out.find(std::string("\n") + e.report_line + "\n"), std::string::npos)
      << e.report_line;
  const std::string out = dir / e.output_folder;
  // Exact listing: an extra file or a missing one fails, not only a wrong name.
  EXPECT_EQ(tolvane_test::ListDir(out), e.files);
  // Every listed file must carry the mode, including the copy of the control file and the report.
  for (const std::string& f : e.files) EXPECT_EQ(FileMode(out + "/" + f), e.file_mode) << f;
}

// The first entry of each output list is the copied control file's place in alphabetical order,
// e.g. "first_run.ctr" sorts before "genotypes_imp.txt".
INSTANTIATE_TEST_SUITE_P(
    Docs, ManualExamples,
    ::testing::Values(
        ManualExample{"first_run.ctr",
                      "first_run_output",
                      0600,
                      {"first_run.ctr", "genotypes_imp.txt", "org_vs_imp.txt", "parentage_test.txt",
                       "ref_pop.txt", "report.txt", "snp_info.txt", "stat_anim.txt",
                       "stat_anim_imp.txt", "stat_snp.txt", "stat_snp_imp.txt"},
                      "Missing remaining                   :  0.0000%",
                      nullptr},
        ManualExample{
            "shared_results.ctr",
            "shared_output",
            0640,
            {"excluded_snp_list.txt", "genotypes_imp.txt", "org_vs_imp.txt", "parentage_test.txt",
             "ref_pop.txt", "report.txt", "shared_results.ctr", "snp_info.txt", "stat_anim.txt",
             "stat_anim_imp.txt", "stat_snp.txt", "stat_snp_imp.txt"},
            "No. genotyped individuals           : 179 (176+3)",
            nullptr},
        ManualExample{"parentage.ctr",
                      "parentage_output",
                      0600,
                      {"parentage.ctr", "parentage_test.txt", "pedigree.txt", "report.txt"},
                      "No. progeny-parent mismatches removed         : 6",
                      nullptr},
        ManualExample{"parentage_target.ctr",
                      "parentage_target_output",
                      0600,
                      {"parentage_target.ctr", "parentage_test.txt", "report.txt"},
                      "No. target individuals                        : 87",
                      nullptr},
        ManualExample{"windows.ctr",
                      "windows_output",
                      0600,
                      {"genotypes_imp.txt", "org_vs_imp.txt", "parentage_test.txt", "ref_pop.txt",
                       "report.txt", "segm_info_chip01_chr01.txt", "segm_info_chip01_chr02.txt",
                       "segm_info_chip02_chr01.txt", "segm_info_chip02_chr02.txt", "snp_info.txt",
                       "stat_anim.txt", "stat_anim_imp.txt", "stat_snp.txt", "stat_snp_imp.txt",
                       "windows.ctr"},
                      "Missing remaining                   :  0.0000%",
                      nullptr},
        ManualExample{"library.ctr",
                      "library_output",
                      0600,
                      {"genotypes_imp.txt", "hap_library.txt", "library.ctr", "org_vs_imp.txt",
                       "parentage_test.txt", "ref_pop.txt", "report.txt",
                       "segm_info_chip01_chr01.txt", "segm_info_chip01_chr02.txt",
                       "segm_info_chip02_chr01.txt", "segm_info_chip02_chr02.txt", "snp_info.txt",
                       "stat_anim.txt", "stat_anim_imp.txt", "stat_snp.txt", "stat_snp_imp.txt"},
                      "All child jobs finished normally.",
                      nullptr},
        ManualExample{"library_input.ctr",
                      "library_input_output",
                      0600,
                      {"genotypes_imp.txt", "library_input.ctr", "org_vs_imp.txt",
                       "parentage_test.txt", "ref_pop.txt", "report.txt", "snp_info.txt",
                       "stat_anim.txt", "stat_anim_imp.txt", "stat_snp.txt", "stat_snp_imp.txt"},
                      "No. haplotypes read from haplotype library file(s) :  178",
                      "library.ctr"}),
    [](const ::testing::TestParamInfo<ManualExample>& p) {
      std::string name = p.param.control_file;
      // The test name is the control file up to its first dot, e.g. "library_input.ctr" gives
      // "library_input"; these names must stay distinct and use only letters, digits and
      // underscores for gtest to accept them.
      return name.substr(0, name.find('.'));
    });

}  // namespace
