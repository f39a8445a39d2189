// The genotype steps run on the built binary: runs that stop at the option
// checks right after the genotype reading leave work files that read back
// equal to the input calls in map order (unphased, /phased, add_ungen), with
// the count line, the "SNP" block and the "Individuals" block byte-exact;
// and every stop of the pre-scan and the reading, on the screen and in the
// report.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/map_run_support.h"
#include "tests/support/abort_text_support.h"
#include "tests/support/run_binary_support.h"
#include "tests/unit/geno_support.h"

namespace {

using geno_test::DecodeWorkFile;
using geno_test::WorkRecord;
using map_e2e::kRemark;
using map_e2e::kRule70;
using tolvane_test::FileExists;
using tolvane_test::FileMode;
using tolvane_test::ReadFile;
using tolvane_test::RunResult;
using tolvane_test::TempDir;

const std::string kData = std::string(TOLVANE_SOURCE_DIR) + "/tests/data/geno/";
// Two chips on the map but one window size: the checks after the genotype
// reading stop the run, so the work files stay as the reading left them.
const char kStopAfterReading[] = "sw_max_size = 100;\n";
const char kStopMessage[] =
    "Error - Check \"sw_max_size\" in control file - 2 numbers are expected.\nAborted.\n";

RunResult RunWith(const TempDir& dir, const std::vector<std::string>& fixtures,
                  const std::string& statements) {
  return map_e2e::RunFixtures(kData, dir, fixtures, statements);
}

// From the "SNP" rule to the end of the "Individuals" block.
std::string SNPToIndividuals(const std::string& text) {
  return map_e2e::BlocksFromSNPTo(text, " Individuals ");
}

std::string IndividualsBlock(const std::string& text) {
  const std::string blocks = SNPToIndividuals(text);
  const size_t at = blocks.find(std::string(28, '-') + " Individuals ");
  return at == std::string::npos ? blocks : blocks.substr(at);
}

std::vector<WorkRecord> Decode(const TempDir& dir, const char* name, int no_record, bool phased) {
  bool ok = false;
  const std::vector<WorkRecord> recs =
      DecodeWorkFile(dir / (std::string("out/") + name), no_record, 6, phased, ok);
  EXPECT_TRUE(ok) << name;
  return recs;
}

void ExpectStoppedAfterReading(const TempDir& dir, const RunResult& r,
                               const std::string& expected_name, const std::string& count_line) {
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, std::string(kRemark) + kStopMessage);
  EXPECT_NE(r.out.find(kRule70 + "\n" + count_line), std::string::npos) << r.out;
  const std::string expected = ReadFile(kData + expected_name);
  EXPECT_EQ(SNPToIndividuals(r.out), expected);
  const std::string report = ReadFile(dir / "out/report.txt");
  EXPECT_NE(report.find(kRule70 + "\n" + count_line), std::string::npos);
  EXPECT_EQ(IndividualsBlock(report), IndividualsBlock(expected));
}

// Map order: chromosome 1: s4, s2; chromosome 2: s3, s5, s1; chromosome 3:
// s6. Chip 2 has no call at s6, so s6 leaves chip 2 and its animals carry
// empty blocks on chromosome 3. B2 is a full-length line.
TEST(GenoE2E, UnphasedWorkFilesAndBlocks) {
  TempDir dir;
  const RunResult r =
      RunWith(dir, {"map_two_chips_unsorted.txt", "geno_a.txt", "geno_b_full_length.txt"},
              "snp_info_file = \"map_two_chips_unsorted.txt\";\n"
              "genotype_file = \"geno_a.txt\" \"geno_b_full_length.txt\";\n"
              "chmod = 640;\n" +
                  std::string(kStopAfterReading));
  ExpectStoppedAfterReading(dir, r, "unphased_blocks.expected",
                            "5 individuals found in genotypes file(s).\n");
  // Codes follow the genotype files: A1 1, A2 2, B1 3, B3 4, B2 5.
  EXPECT_EQ(
      Decode(dir, "tg01.bin", 5, false),
      (std::vector<WorkRecord>{{1, {1, 1}}, {2, {2, 1}}, {3, {1, 2}}, {4, {1, 0}}, {5, {5, 2}}}));
  EXPECT_EQ(
      Decode(dir, "tg02.bin", 5, false),
      (std::vector<WorkRecord>{{1, {2, 1, 0}}, {2, {0, 1, 2}}, {3, {0}}, {4, {2}}, {5, {0}}}));
  EXPECT_EQ(Decode(dir, "tg03.bin", 5, false),
            (std::vector<WorkRecord>{{1, {5}}, {2, {0}}, {3, {}}, {4, {}}, {5, {}}}));
  for (const char* name : {"tg01.bin", "tg02.bin", "tg03.bin"})
    EXPECT_EQ(FileMode(dir / (std::string("out/") + name)), 0640);
}

TEST(GenoE2E, PhasedWorkFilesAndBlocks) {
  TempDir dir;
  const RunResult r = RunWith(dir, {"map_two_chips_unsorted.txt", "geno_phased.txt"},
                              "snp_info_file = \"map_two_chips_unsorted.txt\";\n"
                              "genotype_file = \"geno_phased.txt\" /phased;\n" +
                                  std::string(kStopAfterReading));
  ExpectStoppedAfterReading(dir, r, "phased_blocks.expected",
                            "2 individuals found in genotypes file(s).\n");
  EXPECT_EQ(Decode(dir, "tg01.bin", 2, true), (std::vector<WorkRecord>{{1, {7, 3}}, {2, {4, 3}}}));
  EXPECT_EQ(Decode(dir, "tg02.bin", 2, true), (std::vector<WorkRecord>{{1, {6, 8, 0}}, {2, {1}}}));
  EXPECT_EQ(Decode(dir, "tg03.bin", 2, true), (std::vector<WorkRecord>{{1, {9}}, {2, {6}}}));
  EXPECT_EQ(FileMode(dir / "out/tg01.bin"), 0600);
}

// Pedigree codes: D 1, Q 2, S 3, K1..K4 4..7. S and D have four genotyped
// progeny each and are added after the genotyped animals.
TEST(GenoE2E, AddedAnimalsCloseEveryWorkFile) {
  TempDir dir;
  const RunResult r =
      RunWith(dir, {"map_two_chips_unsorted.txt", "geno_family.txt", "ped_family.txt"},
              "snp_info_file = \"map_two_chips_unsorted.txt\";\n"
              "genotype_file = \"geno_family.txt\";\n"
              "ped_file = \"ped_family.txt\";\n"
              "add_ungen /min_fsize = 2;\n" +
                  std::string(kStopAfterReading));
  ExpectStoppedAfterReading(dir, r, "ungen_blocks.expected",
                            "4 individuals found in genotypes file(s).\n");
  EXPECT_NE(r.out.find("No. records read in                           :  4\n"
                       "2 ungenotyped individuals are added (1 M, 1 F).\n\n"),
            std::string::npos);
  EXPECT_EQ(Decode(dir, "tg01.bin", 6, false),
            (std::vector<WorkRecord>{
                {4, {0, 1}}, {5, {1, 2}}, {6, {1, 0}}, {7, {2, 0}}, {-1, {}}, {-3, {}}}));
  EXPECT_EQ(Decode(dir, "tg03.bin", 6, false),
            (std::vector<WorkRecord>{{4, {2}}, {5, {0}}, {6, {0}}, {7, {1}}, {-1, {}}, {-3, {}}}));
}

struct StopCase {
  const char* label;
  std::vector<std::string> files;  // genotype files, in control-file order
  std::string statements;          // beyond snp_info_file and genotype_file
  std::string message;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.label; }

class GenoE2EStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(GenoE2EStop, StopsWithMessageOnScreenAndInReport) {
  const StopCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> fixtures = {"map_two_chips.txt", "ped_family.txt"};
  std::string genotype_statement = "genotype_file =";
  for (const std::string& f : c.files) {
    fixtures.push_back(f);
    genotype_statement += " \"" + f + "\"";
  }
  const RunResult r = RunWith(
      dir, fixtures,
      "snp_info_file = \"map_two_chips.txt\";\n" + genotype_statement + ";\n" + c.statements);
  const std::string expected = tolvane_test::AbortOutput(c.message);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, expected);
  const std::string report = ReadFile(dir / "out/report.txt");
  ASSERT_GE(report.size(), expected.size());
  EXPECT_EQ(report.substr(report.size() - expected.size()), expected);
  // A stop leaves no work file, also when the reading had made them.
  EXPECT_FALSE(FileExists(dir / "out/tg01.bin"));
  for (const std::string& f : c.files) EXPECT_TRUE(FileExists(dir / f)) << f;
}

// Where the faulty line of the fixtures stands: line 2 of `file`, animal A1.
std::string AtA1(const std::string& file) {
  return "File \"" + file + "\", line 2, individual A1.\n";
}

const std::string kChipRange10 =
    "Chip number must be between 1 and 10 in order they appear in SNP info file.\nCheck the "
    "genotype file.\n";

INSTANTIATE_TEST_SUITE_P(
    Messages, GenoE2EStop,
    ::testing::Values(
        StopCase{"blank_line",
                 {"geno_blank_line.txt"},
                 "",
                 "Missing field in genotype file (\"geno_blank_line.txt\").\nLine 3 is blank.\n"},
        StopCase{"trailing_empty_line",
                 {"geno_trailing_empty_line.txt"},
                 "",
                 "Missing field in genotype file (\"geno_trailing_empty_line.txt\").\nLine 4 is "
                 "blank.\n"},
        StopCase{"no_header",
                 {"geno_a.txt", "geno_no_header.txt"},
                 "",
                 "The first line of genotype file (\"geno_no_header.txt\") reads as the genotypes "
                 "of individual C1; the first line must be the header.\n"},
        // The first line's animal is in the pedigree: a record, though one call short.
        StopCase{"no_header_first_line_short",
                 {"geno_no_header_first_line_short.txt"},
                 "ped_file = \"ped_family.txt\";\n",
                 "The first line of genotype file (\"geno_no_header_first_line_short.txt\") reads "
                 "as the genotypes of individual K1; the first line must be the header.\n"},
        // A bad first call: only the pedigree tells the line from a header.
        StopCase{"no_header_first_line_bad_call",
                 {"geno_no_header_first_line_bad_call.txt"},
                 "ped_file = \"ped_family.txt\";\n",
                 "The first line of genotype file (\"geno_no_header_first_line_bad_call.txt\") "
                 "reads as the genotypes of individual K1; the first line must be the header.\n"},
        StopCase{
            "id_31_chars",
            {"geno_id_31_chars.txt"},
            "",
            "Trying to read ID with more than 30 characters! (A1234567890123456789012345678901)\n"
            "File \"geno_id_31_chars.txt\", line 2.\n"},
        StopCase{"chip_0", {"geno_chip_0.txt"}, "", kChipRange10 + AtA1("geno_chip_0.txt")},
        StopCase{"chip_11", {"geno_chip_11.txt"}, "", kChipRange10 + AtA1("geno_chip_11.txt")},
        StopCase{"chip_above_map",
                 {"geno_chip_above_map.txt"},
                 "",
                 "Chip number must be between 1 and 2 in order they appear in SNP info file.\n"
                 "Check the genotype file.\n" +
                     AtA1("geno_chip_above_map.txt")},
        StopCase{"unknown_call",
                 {"geno_unknown_call.txt"},
                 "",
                 "Unknown call (x) in genotype file!!!\n" + AtA1("geno_unknown_call.txt")},
        StopCase{"wrong_length",
                 {"geno_wrong_length.txt"},
                 "",
                 "For individual A1, 4 or 6 SNP expected but 5 SNP observed.\n"
                 "File \"geno_wrong_length.txt\", line 2.\n"
                 "SNP info file (\"map_two_chips.txt\") has 4 SNP on chip 2 and 6 SNP in all.\n"},
        StopCase{"lengths_differ_between_files",
                 {"geno_chip2_short.txt", "geno_chip2_full.txt"},
                 "",
                 "Different number of SNP on chip 2 in the input genotypes files! (4 6)\n"},
        StopCase{"all_chips_excluded",
                 {"geno_a.txt"},
                 "exclude_chip = 1 2;\n",
                 "All SNPs are excluded!\n"},
        StopCase{"duplicate_id",
                 {"geno_duplicate_id.txt"},
                 "",
                 "A1 appeared more than once in \"geno_duplicate_id.txt\"\n"
                 "File \"geno_duplicate_id.txt\", line 2.\n"
                 "File \"geno_duplicate_id.txt\", line 4.\n"},
        StopCase{"duplicate_id_in_two_files",
                 {"geno_chip2_short.txt", "geno_b_full_length.txt", "geno_a.txt"},
                 "",
                 "B1 appeared more than once in \"geno_a.txt\"\n"
                 "File \"geno_chip2_short.txt\", line 2.\n"
                 "File \"geno_a.txt\", line 4.\n"},
        StopCase{"unknown_id",
                 {"geno_unknown_id.txt"},
                 "ped_file = \"ped_family.txt\";\n",
                 "Cannot find \"Z9\" in the pedigree.\nFile \"geno_unknown_id.txt\", line 3.\n"},
        StopCase{"unknown_ids_in_two_files",
                 {"geno_unknown_id.txt", "geno_unknown_ids.txt"},
                 "ped_file = \"ped_family.txt\";\n",
                 "Cannot find \"Z9\" in the pedigree.\nFile \"geno_unknown_id.txt\", line 3.\n"
                 "Cannot find \"Z8\" in the pedigree.\nFile \"geno_unknown_ids.txt\", line 2.\n"
                 "Cannot find \"Z7\" in the pedigree.\nFile \"geno_unknown_ids.txt\", line 4.\n"}),
    [](const ::testing::TestParamInfo<StopCase>& param_info) {
      return std::string(param_info.param.label);
    });

}  // namespace
