// A run on a valid control file: the folder derived from its name holds the
// report, opened by its header and the "Files" block and closed by the overall
// time and "Completed.", and a byte-identical copy of the control file. The
// steps between the two (data, imputation) add their own blocks; only the
// opening and the closing of the report are compared here.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/e2e/options_e2e_util.h"
#include "tests/support/run_binary.h"

namespace {

using options_e2e::AfterBanner;
using options_e2e::CopyFixtureData;
using options_e2e::FixturePath;
using tolvane_test::FileMode;
using tolvane_test::ReadFile;
using tolvane_test::RunTolvane;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

const std::string kBanner =
    " .-------------------------------------------. \n"
    "|                tolvane 0.1.0                |\n"
    "|                                             |\n"
    "|   Phasing and imputation of SNP genotypes   |\n"
    "|  from pedigree and population information,  |\n"
    "|  with parentage verification and discovery  |\n"
    " `-------------------------------------------' \n";

const std::string kTitleBox =
    " .-----------------. \n"
    "|  Options fixture  |\n"
    " `-----------------' \n";

const std::string kFilesBlock =
    "------------------------------- Files --------------------------------\n"
    "Pedigree                          : None\n"
    "SNP info                          : \"snp_info.txt\"\n"
    "Genotypes                         : \"genotypes.txt\"\n"
    "Output folder                     : \"r_valid/\"\n"
    "----------------------------------------------------------------------\n"
    "\n";

TEST(OptionsRun, ValidControlFileGivesReportAndCopy) {
  TempDir dir;
  CopyFixtureData(dir.path());
  const std::string ctr = ReadFile(FixturePath("valid.ctr"));
  WriteFile(dir / "valid.ctr", ctr);
  const auto r = RunTolvane({"valid.ctr"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;

  EXPECT_EQ(ReadFile(dir / "r_valid/valid.ctr"), ctr);
  EXPECT_EQ(FileMode(dir / "r_valid"), 0700);
  EXPECT_EQ(FileMode(dir / "r_valid/report.txt"), 0600);
  EXPECT_EQ(FileMode(dir / "r_valid/valid.ctr"), 0600);

  const std::string report = ReadFile(dir / "r_valid/report.txt");
  const size_t first_end = report.find('\n');
  ASSERT_NE(first_end, std::string::npos);
  const std::regex date_line(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4})");
  EXPECT_TRUE(std::regex_match(report.substr(0, first_end), date_line)) << report;
  const std::string header = kBanner + kTitleBox +
                             "\nControl file name : valid.ctr\n"
                             "Output folder        : r_valid/\n\n" +
                             kFilesBlock;
  EXPECT_EQ(report.substr(first_end + 1, header.size()), header);
  const std::regex closing(R"([\s\S]*\nOverall time : \d\d:\d\d:\d\d\nCompleted\.\n)");
  EXPECT_TRUE(std::regex_match(report, closing)) << report;

  // The screen shows the title box and the same "Files" block.
  EXPECT_EQ(AfterBanner(r.out).rfind(kTitleBox + kFilesBlock, 0), 0u) << r.out;
  EXPECT_TRUE(std::regex_match(r.out, closing)) << r.out;
}

}  // namespace
