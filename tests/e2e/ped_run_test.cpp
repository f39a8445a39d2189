// The pedigree step of a whole run: the "Pedigree" block on the screen and
// in the report for each pedigree layout, and the stops of the reader.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/abort_text_support.h"
#include "tests/support/parentage_warning_support.h"
#include "tests/support/run_binary_support.h"
#include "tests/unit/geno_support.h"

namespace {

using tolvane_test::ReadFile;
using tolvane_test::RunTolvane;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

const std::string kDataDir = std::string(TOLVANE_SOURCE_DIR) + "/tests/data/ped/";

std::string Fixture(const std::string& name) { return ReadFile(kDataDir + name); }

// The "Pedigree" block of a screen or report text (empty when absent), with
// the step time set to 00:00:00.
std::string PedigreeBlock(const std::string& text) {
  const std::string head = std::string(30, '-') + " Pedigree ";
  const size_t start = text.find(head);
  if (start == std::string::npos) return "";
  const size_t end = text.find("\n\n", start);
  const std::string block = text.substr(start, end == std::string::npos ? end : end + 2 - start);
  return std::regex_replace(block, std::regex(" \\d\\d+:\\d\\d:\\d\\d\n"), " 00:00:00\n");
}

struct RunFiles {
  const char* data_format;
  std::vector<std::string> ped_files;  // fixtures, copied as ped1.txt, ped2.txt, ...
  const char* snp_info;
  const char* genotypes;
  const char* statements = "";  // further statements of the control file
};

// Copies the fixtures into dir, writes "run.ctr" and runs it.
tolvane_test::RunResult RunPedigree(const TempDir& dir, const RunFiles& f) {
  std::string ctr = "data_format = " + std::string(f.data_format) + ";\n";
  ctr += "snp_info_file = \"snp.txt\";\ngenotype_file = \"geno.txt\";\n";
  ctr += "output_folder = \"out\";\nped_file = ";
  for (size_t i = 0; i < f.ped_files.size(); ++i) {
    const std::string name = "ped" + std::to_string(i + 1) + ".txt";
    WriteFile(dir / name, Fixture(f.ped_files[i]));
    ctr += (i == 0 ? "\"" : " \"") + name + "\"";
  }
  ctr += ";\n" + std::string(f.statements);
  WriteFile(dir / "snp.txt", Fixture(f.snp_info));
  WriteFile(dir / "geno.txt", Fixture(f.genotypes));
  WriteFile(dir / "run.ctr", ctr);
  return RunTolvane({"run.ctr", "-o"}, dir.path());
}

}  // namespace

TEST(PedRun, BlockOnScreenAndInReportForEachLayout) {
  const RunFiles runs[] = {
      {"std", {"ped_std_four_animals.txt"}, "snp_std.txt", "geno_std.txt"},
      {"cdn", {"ped_cdn_tabs_crlf_extra_fields.txt"}, "snp_std.txt", "geno_std.txt"},
      {"aipl", {"ped_aipl_sex_first_no_header.txt"}, "snp_aipl.txt", "geno_aipl.txt"},
      // The same lines again in a second file are dropped.
      {"std",
       {"ped_std_four_animals.txt", "ped_std_four_animals.txt"},
       "snp_std.txt",
       "geno_std.txt"},
  };
  const std::string expected = Fixture("ped_block_four_animals.expected");
  for (const RunFiles& f : runs) {
    SCOPED_TRACE(std::string(f.data_format) + " " + f.ped_files[0]);
    TempDir dir;
    const auto r = RunPedigree(dir, f);
    EXPECT_EQ(PedigreeBlock(r.out), expected);
    EXPECT_EQ(PedigreeBlock(ReadFile(dir / "out/report.txt")), expected);
    EXPECT_EQ(tolvane_test::WithoutMismatchWarning(r.err), "");
  }
}

// A stop on the pedigree comes before its block is printed; one found by the
// genotype reading (block_shown) after it.
TEST(PedRun, StopsOnScreenAndInReport) {
  struct Case {
    RunFiles files;
    std::string message;
    bool block_shown = false;
  };
  const Case cases[] = {
      {{"std", {"ped_sire_defined_female.txt"}, "snp_std.txt", "geno_std.txt"},
       "Sex conflict is detected in the pedigree.\nA is a sire but wrongly defined as female in "
       "pedigree file.\n"},
      {{"std",
        {"ped_std_four_animals.txt", "ped_later_file_other_dam.txt"},
        "snp_std.txt",
        "geno_std.txt"},
       "K appeared in at least two pedigree with different pedigree information.\n"},
      // Written without the header: K, a dam, would be lost to its place.
      {{"std", {"ped_no_header_first_is_dam.txt"}, "snp_std.txt", "geno_std.txt"},
       "The first line of pedigree file (\"ped1.txt\") reads as the pedigree of individual K; "
       "the first line must be the header.\n"},
      // A first line whose parents are nowhere else still reads as a record
      // when its animal is genotyped: the genotype reading, which finds the
      // animal missing from the pedigree, names the pedigree file.
      {{"std", {"ped_no_header_first_genotyped.txt"}, "snp_std.txt", "geno_std.txt"},
       "The first line of pedigree file (\"ped1.txt\") reads as the pedigree of individual A; "
       "the first line must be the header.\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    const auto r = RunPedigree(dir, c.files);
    const std::string stop = "Error - " + c.message + "Aborted.\n";
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, stop);
    EXPECT_EQ(PedigreeBlock(r.out).empty(), !c.block_shown);
    const std::string report = ReadFile(dir / "out/report.txt");
    ASSERT_GE(report.size(), stop.size());
    EXPECT_EQ(report.substr(report.size() - stop.size()), stop);
  }
}

// Identifiers sort byte by byte, so the founder A10 is coded before A9; the
// sire S without a line of its own becomes a male founder (code 3) and K,
// one generation below, comes last. The codes show in the work file, whose
// records follow the genotype file (A9, A10, K). One chip but two window
// sizes: the checks after the genotype reading stop the run there.
TEST(PedRun, ByteOrderCodesAndAddedSireInBlockAndWorkFile) {
  TempDir dir;
  const auto r = RunPedigree(dir, {"std",
                                   {"ped_byte_order_added_sire.txt"},
                                   "snp_std.txt",
                                   "geno_byte_order.txt",
                                   "sw_max_size = 100 100;\n"});
  const std::string expected = Fixture("ped_block_byte_order_added_sire.expected");
  EXPECT_EQ(PedigreeBlock(r.out), expected);
  EXPECT_EQ(PedigreeBlock(ReadFile(dir / "out/report.txt")), expected);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, tolvane_test::AbortOutput(
                       "Check \"sw_max_size\" in control file - 1 numbers are expected.\n"));
  bool ok = false;
  const std::vector<geno_test::WorkRecord> records =
      geno_test::DecodeWorkFile(dir / "out/tg01.bin", 3, 3, false, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(records,
            (std::vector<geno_test::WorkRecord>{{2, {0, 1, 2}}, {1, {2, 1, 0}}, {4, {1, 1, 1}}}));
}
