// The SNP map steps run on the built binary: the "SNP" and "Chromosome"
// blocks on the screen and in the report, "excluded_snp_list.txt", the stop
// on two SNPs at one position, and every refusal of the SNP info file.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/map_run_support.h"
#include "tests/support/abort_text_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using map_e2e::kRemark;
using tolvane_test::FileExists;
using tolvane_test::ReadFile;
using tolvane_test::RunResult;
using tolvane_test::TempDir;

// Fixture folder of the map tests. It ends in a slash so a file name can be appended directly, as
// in kData + "four_chr_blocks.expected".
const std::string kData = std::string(TOLVANE_SOURCE_DIR) + "/tests/data/snpmap/";

// Every test here runs the binary through this wrapper, so its fixture names and control
// statements are all resolved against kData.
RunResult RunWith(const TempDir& dir, const std::vector<std::string>& fixtures,
                  const std::string& statements) {
  return map_e2e::RunFixtures(kData, dir, fixtures, statements);
}

// The text from the "SNP" block to the end of the "Chromosome" block.
std::string MapBlocks(const std::string& text) {
  // The end marker is 29 dashes and " Chromosome ", the heading of the Chromosome block. The same
  // string is built again to place the remark in the report, so the two must change together.
  return map_e2e::BlocksFromSNPTo(text, std::string(29, '-') + " Chromosome ");
}

// One data format with its map and genotype fixtures. std and cdn share files; aipl needs its own
// layout of both.
struct LayoutCase {
  const char* format;
  const char* map;
  const char* geno;
};

// gtest prints a parameter with this in failure messages. Only the format is shown, which tells
// the three cases apart.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.format; }

class SnpMapE2ELayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SnpMapE2ELayout, ChromosomesRenumberedAndMapSortedInEveryLayout) {
  const LayoutCase& lc = GetParam();
  TempDir dir;
  // For the std case the statements read: data_format = std; genotype_file = "geno_four_chr.txt";
  // snp_info_file = "map_four_chr_unsorted.txt" /chrx = 29; so chromosome 29 is named as the sex
  // chromosome.
  const RunResult r =
      RunWith(dir, {lc.map, lc.geno},
              std::string("data_format = ") + lc.format + ";\n" + "genotype_file = \"" + lc.geno +
                  "\";\n" + "snp_info_file = \"" + lc.map + "\" /chrx = 29;\n");
  // One expected file serves every layout: the format must not change the sorted map or the
  // renumbered chromosomes.
  const std::string expected = ReadFile(kData + "four_chr_blocks.expected");
  EXPECT_EQ(MapBlocks(r.out), expected) << r.err;
  // On the screen the remark goes to stderr, not into the blocks on stdout.
  EXPECT_NE(r.err.find(kRemark), std::string::npos) << r.err;
  // In the report the remark stands between the two blocks.
  std::string expected_report = expected;
  // The offset is found in `expected`, which still equals `expected_report` at that point, so the
  // remark lands right before the Chromosome heading.
  expected_report.insert(expected.find(std::string(29, '-') + " Chromosome "), kRemark);
  EXPECT_EQ(MapBlocks(ReadFile(dir / "out/report.txt")), expected_report);
  // No SNP is dropped in these runs, so the exclusion list must not be written at all.
  EXPECT_FALSE(FileExists(dir / "out/excluded_snp_list.txt"));
}

// Test names end in the format, e.g.
// Formats/SnpMapE2ELayout.ChromosomesRenumberedAndMapSortedInEveryLayout/aipl.
INSTANTIATE_TEST_SUITE_P(
    Formats, SnpMapE2ELayout,
    ::testing::Values(LayoutCase{"std", "map_four_chr_unsorted.txt", "geno_four_chr.txt"},
                      LayoutCase{"cdn", "map_four_chr_unsorted.txt", "geno_four_chr.txt"},
                      LayoutCase{"aipl", "map_four_chr_unsorted_aipl.txt",
                                 "geno_four_chr_aipl.txt"}),
    [](const ::testing::TestParamInfo<LayoutCase>& param_info) {
      // gtest requires generated names to be unique and made of letters, digits and underscores;
      // the three format words meet that.
      return std::string(param_info.param.format);
    });

// A user exclusion, a chip without animals, and SNPs without calls on a chip:
// the list holds the user's SNP first, then the SNPs no chip with animals
// carries, with their present chip places.
TEST(SnpMapE2E, ExclusionListAndDroppedSNPWarnings) {
  TempDir dir;
  const RunResult r = RunWith(dir, {"map_three_chips.txt", "geno_three_chips.txt", "exclude_a.txt"},
                              "genotype_file = \"geno_three_chips.txt\";\n"
                              "snp_info_file = \"map_three_chips.txt\";\n"
                              "exclude_snp = \"exclude_a.txt\";\n");
  const std::string expected = ReadFile(kData + "three_chips_blocks.expected");
  EXPECT_EQ(MapBlocks(r.out), expected) << r.err;
  EXPECT_EQ(MapBlocks(ReadFile(dir / "out/report.txt")), expected);
  // The list is compared byte for byte, so its order (user exclusion first) and its chip places
  // must match.
  EXPECT_EQ(ReadFile(dir / "out/excluded_snp_list.txt"),
            ReadFile(kData + "three_chips_excluded.expected"));
  // Unlike the layout runs, this map gives no cause for the remark.
  EXPECT_EQ(r.err.find("Remark"), std::string::npos);
}

TEST(SnpMapE2E, SamePositionsListedThenStop) {
  TempDir dir;
  const RunResult r = RunWith(dir, {"map_same_position.txt", "geno_same_position.txt"},
                              "genotype_file = \"geno_same_position.txt\";\n"
                              "snp_info_file = \"map_same_position.txt\";\n");
  // Each repeated position is listed once with all its SNPs and their lines in the map file. The
  // position is right-aligned in ten characters: 1000 after six spaces, 5 after nine.
  const std::string listing =
      "Error - SNPs with the same physical position found:\n"
      "2 SNPs at position      1000 Chromosome 03\n"
      "  p1 in SNP info file (\"map_same_position.txt\"), line 2\n"
      "  p2 in SNP info file (\"map_same_position.txt\"), line 3\n"
      "3 SNPs at position         5 Chromosome 07\n"
      "  q1 in SNP info file (\"map_same_position.txt\"), line 5\n"
      "  q2 in SNP info file (\"map_same_position.txt\"), line 6\n"
      "  q3 in SNP info file (\"map_same_position.txt\"), line 7\n"
      "Aborted.\n";
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, listing);
  const std::string report = ReadFile(dir / "out/report.txt");
  ASSERT_GE(report.size(), listing.size());
  // The listing must be the last thing the report holds, ahead of nothing else written after the
  // stop.
  EXPECT_EQ(report.substr(report.size() - listing.size()), listing);
  // The run stops before the Chromosome block is printed.
  EXPECT_EQ(r.out.find(" Chromosome "), std::string::npos);
}

// The sex chromosome loses its SNPs to the chip filter (one SNP only on a chip
// without animals, one without calls on the HD chip): the run stops after the
// "SNP" block.
TEST(SnpMapE2E, SexChromosomeLostToTheChipFilterStops) {
  TempDir dir;
  const RunResult r = RunWith(dir, {"map_three_chips.txt", "geno_three_chips.txt"},
                              "genotype_file = \"geno_three_chips.txt\";\n"
                              "snp_info_file = \"map_three_chips.txt\" /chrx = 3;\n");
  EXPECT_EQ(r.exit_code, 1);
  // Chromosome 3 is in the map, yet it is reported as not found, because the chip filter removed
  // both of its SNPs before the check.
  EXPECT_EQ(r.err, "Error - Chromosome 3 cannot be found in \"map_three_chips.txt\"\nAborted.\n");
  // The count of 2 shows both SNPs were dropped by the filter before the stop.
  EXPECT_NE(r.out.find("No. SNP excluded                              : 2\n"), std::string::npos)
      << r.out;
}

struct RefusalCase {
  const char* label;
  const char* map;
  std::string statements;  // beyond genotype_file and snp_info_file
  std::string message;     // "%F" stands for the SNP info file's name
};

// Only the label is printed; it names the case in failure messages.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class SnpMapE2ERefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SnpMapE2ERefusal, StopsWithMessageOnScreenAndInReport) {
  const RefusalCase& rc = GetParam();
  TempDir dir;
  std::string message = rc.message;
  const size_t at = message.find("%F");
  if (at != std::string::npos) message.replace(at, 2, rc.map);
  // A case that names snp_info_file itself (the chrx cases, with their own /chrx option) gets no
  // default statement, so the file is not named twice.
  const std::string snp_statement = rc.statements.find("snp_info_file") == std::string::npos
                                        ? std::string("snp_info_file = \"") + rc.map + "\";\n"
                                        : std::string();
  // Both exclusion files are copied for every case; absent.txt is left out so that the
  // missing-file case can fail to open it.
  const RunResult r =
      RunWith(dir, {rc.map, "geno_four_chr.txt", "exclude_a.txt", "exclude_a_b.txt"},
              "genotype_file = \"geno_four_chr.txt\";\n" + snp_statement + rc.statements);
  const std::string expected = tolvane_test::AbortOutput(message);
  EXPECT_EQ(r.exit_code, 1);
  // The whole of stderr must be exactly the abort text, with no other output before it.
  EXPECT_EQ(r.err, expected);
  const std::string report = ReadFile(dir / "out/report.txt");
  ASSERT_GE(report.size(), expected.size());
  // The report must end with the same abort text that went to the screen.
  EXPECT_EQ(report.substr(report.size() - expected.size()), expected);
}

const std::string kBad = "Format of SNP info file is not valid!\n";
// The format message of line `line` of the map (0: the map has no data line).
std::string BadAt(int line) {
  return kBad + "File \"%F\"" + (line > 0 ? ", line " + std::to_string(line) : "") + ".\n";
}
// Shared by chr_zero and chr_501, the values just outside each end of the range.
const std::string kChrRange = "Chromosome number must be in range of 1 - 500\n";

// Cases that fail on one field add a "Line:" row quoting the offending map line after the format
// message.
INSTANTIATE_TEST_SUITE_P(
    Messages, SnpMapE2ERefusal,
    ::testing::Values(
        RefusalCase{"header_only", "map_header_only.txt", "", BadAt(0)},
        RefusalCase{"no_header", "map_no_header.txt", "",
                    "The first line of SNP info file (\"%F\") reads as the information of SNP "
                    "x29b; the first line must be the header.\n"},
        RefusalCase{"three_fields", "map_three_fields.txt", "", BadAt(2)},
        RefusalCase{"aipl_six_fields", "map_aipl_six_fields.txt", "data_format = aipl;\n",
                    BadAt(2)},
        RefusalCase{"eleven_chips", "map_eleven_chips.txt", "",
                    "No. chips detected is 11. The no. chips should not exceed 10.\n"},
        RefusalCase{"short_line", "map_short_line.txt", "", BadAt(3)},
        RefusalCase{"chip_beyond_ten", "map_chip_beyond_ten.txt", "", BadAt(3)},
        RefusalCase{"chr_zero", "map_chr_zero.txt", "", kChrRange},
        RefusalCase{"chr_letter", "map_chr_letter.txt", "", BadAt(2) + "Line: s1 X 5 1\n"},
        RefusalCase{"chr_word", "map_chr_word.txt", "", BadAt(2) + "Line: s1 abc 100 1\n"},
        RefusalCase{"pos_exponent", "map_pos_exponent.txt", "", BadAt(3) + "Line: s2 1 4.28e5 2\n"},
        RefusalCase{"pos_decimal", "map_pos_decimal.txt", "", BadAt(2) + "Line: s1 1 123.9 1\n"},
        RefusalCase{"chip_place_trailing_letters", "map_chip_place_trailing_letters.txt", "",
                    BadAt(3) + "Line: s2 1 200 2abc 2\n"},
        RefusalCase{"chr_501", "map_chr_501.txt", "", kChrRange},
        RefusalCase{"negative_pos", "map_negative_pos.txt", "",
                    "SNP position must be in range of 0 - 5000000000.\n"},
        RefusalCase{"pos_beyond_32bit", "map_pos_beyond_32bit.txt", "",
                    "Position of SNP s2 is larger than 2147483647 in \"%F\"\n"},
        RefusalCase{
            "long_name", "map_long_name.txt", "",
            "SNP name " + std::string(51, 'n') + " has more than 50 characters in \"%F\"\n"},
        RefusalCase{"duplicate_name", "map_duplicate_name.txt", "",
                    "SNP d1 appeared more than once in \"%F\"\n"},
        RefusalCase{"chip_place_gap", "map_chip_place_gap.txt", "",
                    "Chip 1: SNP b has place 3, but the chip has 2 SNP in \"%F\"\n"},
        RefusalCase{"chip_place_repeat", "map_chip_place_repeat.txt", "",
                    "Chip 2: SNP a and SNP b have the same place (1) in \"%F\"\n"},
        RefusalCase{"no_final_newline", "map_no_final_newline.txt", "",
                    "Last line of file \"%F\" ends without a newline.\n"},
        RefusalCase{"chrx_not_found", "map_four_chr_unsorted.txt",
                    "snp_info_file = \"map_four_chr_unsorted.txt\" /chrx = 4;\n",
                    "Chromosome 4 cannot be found in \"%F\"\n"},
        RefusalCase{"chrx_excluded_by_name", "map_three_chips.txt",
                    "snp_info_file = \"map_three_chips.txt\" /chrx = 1;\n"
                    "exclude_snp = \"exclude_a_b.txt\";\n",
                    "Chromosome 1 cannot be found in \"%F\"\n"},
        RefusalCase{"all_excluded", "map_four_chr_unsorted.txt", "exclude_chr = 1 2 5 29;\n",
                    "All SNPs are excluded!\n"},
        RefusalCase{"exclusion_file_missing", "map_four_chr_unsorted.txt",
                    "exclude_snp = \"absent.txt\";\n",
                    "Could not open [absent.txt]; No such file or directory\n"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param_info) {
      // Labels become test names, so each must be unique and use only letters, digits and
      // underscores.
      return std::string(param_info.param.label);
    });

}  // namespace
