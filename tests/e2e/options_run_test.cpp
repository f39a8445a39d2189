// A run on a valid control file: the folder derived from its name holds the
// report, opened by its header and the "Files" block and closed by the overall
// time and "Completed.", and a byte-identical copy of the control file. The
// steps between the two (data, imputation) add their own blocks; only the
// opening and the closing of the report are compared here.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>

#include "tests/e2e/options_e2e_support.h"
#include "tests/support/run_binary_support.h"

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

// A control file saved with a UTF-8 byte-order mark (and CRLF line ends, as
// editors that write one often do) runs as without them; the copy in the
// folder keeps every byte.
TEST(OptionsRun, ByteOrderMarkAtTheStartIsReadPast) {
  TempDir dir;
  CopyFixtureData(dir.path());
  std::string ctr = "\xef\xbb\xbf";
  for (char c : ReadFile(FixturePath("valid.ctr")))
    ctr += c == '\n' ? std::string("\r\n") : std::string(1, c);
  WriteFile(dir / "valid.ctr", ctr);
  const auto r = RunTolvane({"valid.ctr"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(AfterBanner(r.out).rfind(kTitleBox + kFilesBlock, 0), 0u) << r.out;
  EXPECT_EQ(ReadFile(dir / "r_valid/valid.ctr"), ctr);
}

// Statements that would do nothing without a word say so on standard error
// and in the report: a chromosome that exclude_chr names and the map lacks,
// a system command that fails. The run still completes.
TEST(OptionsRun, SilentNoOpsAreSaid) {
  struct Case {
    const char* statements;
    std::string err;
  };
  const Case cases[] = {
      {"exclude_chr = 2;", ""},
      {"exclude_chr = 2 7 3;",
       "Warning: Chromosome 3 of \"exclude_chr\" is not in the SNP info file.\n"
       "Warning: Chromosome 7 of \"exclude_chr\" is not in the SNP info file.\n"},
      {"system = \"true\";", ""},
      {"system = \"exit 3\";", "Warning: System command ended with exit status 3.\n"},
      {"system = \"kill -TERM $$\";",
       "Warning: System command was killed by signal 15 (Terminated).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    TempDir dir;
    CopyFixtureData(dir.path());
    WriteFile(dir / "valid.ctr", ReadFile(FixturePath("valid.ctr")) + c.statements + "\n");
    const auto r = RunTolvane({"valid.ctr"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
    const std::string report = ReadFile(dir / "r_valid/report.txt");
    EXPECT_NE(report.find(c.err), std::string::npos) << report;
    EXPECT_NE(report.find("Completed.\n"), std::string::npos);
  }
}

// The "Files" block lists each kind of input file named in the control file,
// in a fixed order and whatever the order of the statements; the reset ID
// files are never listed, and the lists dropped by the first checks show as
// "None" (pedigree) or not at all (haplotype library). The block is printed
// before any of the files is opened, so they need not exist.
TEST(OptionsRun, FilesBlockListsTheInputFilesInForce) {
  const std::string rule =
      "----------------------------------------------------------------------\n";
  const std::string head =
      "------------------------------- Files --------------------------------\n";
  const std::string data =
      "SNP info                          : \"snp_info.txt\"\n"
      "Genotypes                         : \"genotypes.txt\"\n";
  struct Case {
    std::string statements;
    std::string listed;  // the lines between "Genotypes" and "Output folder"
    std::string pedigree;
  };
  const Case cases[] = {
      {"parentage_test /target = \"pt1.txt\" \"pt2.txt\"; /chip = \"snps.txt\";\n"
       "reset_uhap_before_pop = \"u.txt\";\ntarget = 1 \"t.txt\";\nref = \"r1.txt\" \"r2.txt\";\n"
       "exclude_snp = \"x.txt\";\nhap_lib_file = \"h1.txt\" \"h2.txt\";\n"
       "ped_file = \"p1.txt\" \"p2.txt\";\n",
       "Haplotype library                 : \"h1.txt\"\n"
       "Haplotype library                 : \"h2.txt\"\n"
       "SNP to exclude                    : \"x.txt\"\n"
       "Ref for population imputation     : \"r1.txt\"\n"
       "Ref for population imputation     : \"r2.txt\"\n"
       "Target for population imputation  : \"t.txt\"\n"
       "SNP list for parentage test       : \"snps.txt\"\n"
       "Target for parentage test         : \"pt1.txt\"\n"
       "Target for parentage test         : \"pt2.txt\"\n",
       "Pedigree                          : \"p1.txt\"\n"
       "Pedigree                          : \"p2.txt\"\n"},
      // run_impute2 drops the pedigree files; run_pedimpute keeps them.
      {"ped_file = \"p.txt\";\nhap_lib_file = \"h.txt\";\n"
       "run_impute2;\nimpute2_options = \"-k 10\";\n",
       "Haplotype library                 : \"h.txt\"\n",
       "Pedigree                          : None\n"},
      {"ped_file = \"p.txt\";\nrun_pedimpute;\npedimpute_options = \"x\";\n", "",
       "Pedigree                          : \"p.txt\"\n"},
      // Without population imputation no library is read; a reference count
      // and a parentage chip name no file.
      {"ped_file = \"p.txt\";\nhap_lib_file = \"h.txt\";\nturnoff_pop;\nref = 10;\n"
       "parentage_test /chip = 1;\n",
       "", "Pedigree                          : \"p.txt\"\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    CopyFixtureData(dir.path());
    // The outside programs' files are checked at the start; no chromosome
    // of the fixture has study animals, so they are never run.
    for (const char* program : {"impute2", "pedimpute"}) {
      WriteFile(dir / program, "#!/bin/sh\n");
      chmod((dir / program).c_str(), 0700);
    }
    WriteFile(
        dir / "a.ctr",
        "genotype_file = \"genotypes.txt\";\nsnp_info_file = \"snp_info.txt\";\n" + c.statements);
    const auto r = RunTolvane({"a.ctr"}, dir.path());
    const std::string block = head + c.pedigree + data + c.listed +
                              "Output folder                     : \"r_a/\"\n" + rule + "\n";
    EXPECT_EQ(AfterBanner(r.out).substr(0, block.size()), block) << c.statements;
  }
}

}  // namespace
