// Reading the SNP info file: fields per layout, data-line numbers, chip
// counters, chromosome renumbering and every refusal with its message.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/unit/snpmap_support.h"

namespace snpmap_test {
namespace {

using ::testing::ExitedWithCode;

using SnpMapRead = SnpMapTest;

// Blank and whitespace-only lines are skipped before the header and between data lines, and tabs
// or doubled blanks separate fields just as single blanks do.
TEST_F(SnpMapRead, ReadsFieldsChipPlacesAndDataLineNumbers) {
  // Blank lines before the header and between data lines are not counted.
  ReadMap(
      "\n  \nSNPID Chr Pos chip1 chip2\n\nsnpA 1 100 1 0\n \t\nsnpB 1 200 2 1\nsnpC 2\t50  0 2\n");
  const CGenotype& g = *geno_;
  // Two chip columns follow the position on the first data line, so two chips are read. The three
  // counts agree because every data line gives one SNP.
  EXPECT_EQ(g.SNPList.NoChip, 2);
  EXPECT_EQ(g.SNPList.Count, 3);
  EXPECT_EQ(g.NoSNPFile, 3);
  EXPECT_EQ(g.NoSNP, 3);
  EXPECT_EQ(MapNames(), "snpA snpB snpC");
  const SSNPInfo& a = *g.SNPMap[0];
  const SSNPInfo& b = *g.SNPMap[1];
  const SSNPInfo& c = *g.SNPMap[2];
  EXPECT_EQ(a.Pos, 100);
  EXPECT_EQ(c.Pos, 50);
  EXPECT_EQ(a.Chr, 1);
  EXPECT_EQ(c.Chr, 2);
  // ChipOrder holds each chip column as read, indexed from 1. snpB sits at place 2 on chip 1 and
  // at place 1 on chip 2.
  EXPECT_EQ(b.ChipOrder[1], 2);
  EXPECT_EQ(b.ChipOrder[2], 1);
  EXPECT_EQ(a.FileLine[1], 1);
  EXPECT_EQ(a.FileLine[2], 0);
  EXPECT_EQ(b.FileLine[1], 2);
  EXPECT_EQ(b.FileLine[2], 2);
  EXPECT_EQ(c.FileLine[1], 0);
  EXPECT_EQ(c.FileLine[2], 3);
  // Each chip counts only the SNPs with a positive place: chip 1 holds snpA and snpB, and chip 2
  // holds snpB and snpC.
  EXPECT_EQ(g.SNPList.NoSNPChipFile[1], 2);
  EXPECT_EQ(g.SNPList.NoSNPChipFile[2], 2);
  // Map order follows file order, and the list runs from the first SNP to the last, whose Next is
  // null.
  EXPECT_EQ(g.SNPList.Head, g.SNPMap[0]);
  EXPECT_EQ(g.SNPList.Tail, g.SNPMap[2]);
  EXPECT_EQ(g.SNPMap[2]->Next, nullptr);
  EXPECT_EQ(g.SNPNameIdx.size(), 3u);
  EXPECT_EQ(TakeReport(), "");  // reading writes nothing to the report
}

// A header is skipped whatever names it holds; only a first line whose
// chromosome, position and chip columns are all numbers reads as a SNP.
TEST_F(SnpMapRead, HeaderOfNamesIsSkipped) {
  // Each of these first lines must be taken as a header. They cover names only, tabs, numeric
  // labels after text columns, leading extra bytes and a trailing carriage return. They also cover
  // a line with too few columns and lines whose chromosome, position or chip column is not a plain
  // number.
  const std::string headers[] = {
      "SNP",
      "SNP Chr Pos chip_1",
      "SNPID\tChr\tPos\tChip1\tChip2",
      "SNP Chr Pos 1 2",
      "\xEF\xBB\xBFSNP Chr Pos chip_1",
      "SNP Chr Pos chip_1\r",
      "h1 1 5",
      "h1 1 Pos 1",
      "h1 Chr 5 1",
      "h1 1 5 x",
      "h1 1 5 1 chip_2",
  };
  for (const std::string& header : headers) {
    ReadMap("\n" + header + "\nh2 1 10 1\n");
    EXPECT_EQ(MapNames(), "h2") << header;
    EXPECT_EQ(geno_->SNPMap[0]->FileLine[1], 1) << header;
    // A fresh store for each header keeps one case's SNPs out of the next read.
    geno_ = std::make_unique<CGenotype>();
  }
  mo_.DataFormat = aipl_format;
  // In this layout the third, fourth and sixth columns are not read as numbers, so x, y and z
  // pass. Only the chromosome 1, position 10 and chip place 1 decide that h2 is a SNP.
  ReadMap("Name Chr Within Overall Location n_chip chip_1\nh2 1 x y 10 z 1\n");
  EXPECT_EQ(MapNames(), "h2");
}

// A place of -3 or 0 is kept in ChipOrder as read, but it leaves FileLine at 0 and is not counted.
// Each chip therefore ends with one SNP.
TEST_F(SnpMapRead, NonPositivePlacesAreOffTheChip) {
  ReadMap("hdr\ns1 1 5 -3 1\ns2 1 9 1 0\n");
  const SSNPInfo& s1 = *geno_->SNPMap[0];
  const SSNPInfo& s2 = *geno_->SNPMap[1];
  EXPECT_EQ(s1.ChipOrder[1], -3);
  EXPECT_EQ(s1.FileLine[1], 0);
  EXPECT_EQ(s2.ChipOrder[2], 0);
  EXPECT_EQ(s2.FileLine[2], 0);
  EXPECT_EQ(geno_->SNPList.NoSNPChipFile[1], 1);
  EXPECT_EQ(geno_->SNPList.NoSNPChipFile[2], 1);
}

// The chip count is fixed by the first data line, which has one chip column. s2's extra columns
// still fill ChipOrder and the counter of chip 3.
TEST_F(SnpMapRead, LaterLinesMayCarryMoreChipColumns) {
  ReadMap("hdr\ns1 1 5 1\ns2 1 9 2 1 1\n");
  EXPECT_EQ(geno_->SNPList.NoChip, 1);
  EXPECT_EQ(geno_->SNPMap[1]->ChipOrder[3], 1);
  EXPECT_EQ(geno_->SNPList.NoSNPChipFile[3], 1);
}

// Fifty characters is the longest name accepted; the refusal cases reject 51.
TEST_F(SnpMapRead, NameOfFiftyCharactersIsAccepted) {
  const std::string name(50, 'n');
  ReadMap("hdr\n" + name + " 1 5 1\n");
  EXPECT_EQ(std::string(geno_->SNPMap[0]->Name), name);
}

TEST_F(SnpMapRead, LargestAndSmallestPositionsFit) {
  // 2147483647 is the largest int, and "+0" shows that a leading plus sign is read.
  ReadMap("hdr\ns1 1 2147483647 1\ns2 1 +0 2\n");
  EXPECT_EQ(geno_->SNPMap[0]->Pos, 2147483647);
  EXPECT_EQ(geno_->SNPMap[1]->Pos, 0);
}

// One layout with a file text written in it, for the layout-parameterised test.
struct LayoutCase {
  EDataFormat format;
  const char* text;
};

// Used both for printed case names and for test-name suffixes; any format other than std and cdn
// is named aipl.
const char* LayoutName(EDataFormat format) {
  return format == std_format ? "std" : format == cdn_format ? "cdn" : "aipl";
}
// gtest calls this to print a case, so failures name the layout.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << LayoutName(c.format); }

class SnpMapReadLayout : public SnpMapTest, public ::testing::WithParamInterface<LayoutCase> {};

// Every layout must give the same two SNPs. Chr holds an index, so ChrNo turns it back into the
// file's chromosome number, 3 or 4.
TEST_P(SnpMapReadLayout, SameMapFromEveryLayout) {
  mo_.DataFormat = GetParam().format;
  ReadMap(GetParam().text);
  const CGenotype& g = *geno_;
  ASSERT_EQ(g.SNPList.NoChip, 2);
  ASSERT_EQ(g.NoSNP, 2);
  EXPECT_EQ(MapNames(), "m1 m2");
  EXPECT_EQ(g.ChrNo[g.SNPMap[0]->Chr], 3);
  EXPECT_EQ(g.ChrNo[g.SNPMap[1]->Chr], 4);
  EXPECT_EQ(g.SNPMap[0]->Pos, 1500);
  EXPECT_EQ(g.SNPMap[1]->Pos, 2500);
  EXPECT_EQ(g.SNPMap[0]->ChipOrder[1], 1);
  EXPECT_EQ(g.SNPMap[0]->ChipOrder[2], 0);
  EXPECT_EQ(g.SNPMap[1]->ChipOrder[1], 2);
  EXPECT_EQ(g.SNPMap[1]->ChipOrder[2], 1);
}

// The aipl text puts the position in the fifth column and the chips from the seventh on. Columns
// three, four and six hold values that must not leak into any field.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SnpMapReadLayout,
    ::testing::Values(LayoutCase{std_format, "name chr pos c1 c2\nm1 3 1500 1 0\nm2 4 2500 2 1\n"},
                      LayoutCase{cdn_format, "name chr pos c1 c2\nm1 3 1500 1 0\nm2 4 2500 2 1\n"},
                      LayoutCase{aipl_format,
                                 "name chr a b pos c c1 c2\n"
                                 "m1 3 7 8 1500 9 1 0\nm2 4 77 88 2500 99 2 1\n"}),
    [](const ::testing::TestParamInfo<LayoutCase>& p) {
      return std::string(LayoutName(p.param.format));
    });

// Chromosomes 1, 2, 5 and 29 get indices 1 to 4 in increasing number, and ChrNo[0] stays 0. So
// a(29) gets 4, b(1) gets 1, c(5) and e(5) get 3, and d(2) gets 2. ChrX is then rewritten from the
// number 29 to its index 4.
TEST_F(SnpMapRead, ChromosomesRenumberedInIncreasingNumberAndSexChromosomeByNumber) {
  geno_->ChrX = 29;
  ReadMap("hdr\na 29 1 1\nb 1 1 2\nc 5 1 3\nd 2 1 4\ne 5 2 5\n");
  const CGenotype& g = *geno_;
  EXPECT_EQ(g.NoChr, 4);
  EXPECT_EQ(g.ChrNo[0], 0);
  EXPECT_EQ(g.ChrNo[1], 1);
  EXPECT_EQ(g.ChrNo[2], 2);
  EXPECT_EQ(g.ChrNo[3], 5);
  EXPECT_EQ(g.ChrNo[4], 29);
  const int expected_index[] = {4, 1, 3, 2, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(g.SNPMap[static_cast<size_t>(i)]->Chr, expected_index[i]);
  EXPECT_EQ(g.ChrX, 4);
}

// The sex chromosome gets its index by number like any other: 3 is lower than 7, so 7 gets index
// 2.
TEST_F(SnpMapRead, TwoChromosomesWithSexChromosome) {
  geno_->ChrX = 7;
  ReadMap("hdr\na 7 1 1\nb 3 1 2\n");
  EXPECT_EQ(geno_->NoChr, 2);
  EXPECT_EQ(geno_->ChrNo[1], 3);
  EXPECT_EQ(geno_->ChrNo[2], 7);
  EXPECT_EQ(geno_->ChrX, 2);
}

// After SortSNPChrPos the name lookup tells Alpha from alpha and returns -1 for an absent or empty
// name.
TEST_F(SnpMapRead, NameIndexFindsEverySNP) {
  ReadMap("hdr\nzeta 1 1 1\nAlpha 1 2 2\nalpha 1 3 3\nbeta 1 4 4\n");
  geno_->SortSNPChrPos();
  for (const char* name : {"zeta", "Alpha", "alpha", "beta"}) {
    const int idx = geno_->BinarySearchSNPID_Idx(name);
    ASSERT_GE(idx, 0) << name;
    EXPECT_STREQ(geno_->SNPMap[static_cast<size_t>(idx)]->Name, name);
  }
  EXPECT_EQ(geno_->BinarySearchSNPID_Idx("gamma"), -1);
  EXPECT_EQ(geno_->BinarySearchSNPID_Idx(""), -1);
}

// ---------------------------------------------------------------- refusals

struct RefusalCase {
  // Printed for the case and turned into its test name.
  const char* label;
  EDataFormat format;
  // Assigned to ChrX before reading; 0 in every case but the sex-chromosome one.
  int chrx;
  std::string text;
  std::string message;  // "%F" stands for the SNP info file's name
};

// gtest prints a refusal case by its label.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class SnpMapReadRefusal : public SnpMapTest, public ::testing::WithParamInterface<RefusalCase> {};

// Only the first "%F" is replaced; each message here holds at most one.
std::string WithFileName(std::string message, const std::string& path) {
  const size_t at = message.find("%F");
  if (at != std::string::npos) message.replace(at, 2, path);
  return message;
}

TEST_P(SnpMapReadRefusal, StopsWithMessage) {
  const RefusalCase& rc = GetParam();
  mo_.DataFormat = rc.format;
  geno_->ChrX = rc.chrx;
  // The death test's captured stderr must equal AbortOutput's text for the message with the real
  // file path, and the process must exit with code 1.
  const std::string expected = AbortOutput(WithFileName(rc.message, mo_.SNPInfoFile));
  EXPECT_EXIT(ReadMap(rc.text), ExitedWithCode(1), ::testing::Eq(expected)) << rc.label;
}

const std::string kBad = "Format of SNP info file is not valid!\n";
// The format message of line `line` of the file (0: the file has no data line).
std::string BadAt(int line) {
  return kBad + "File \"%F\"" + (line > 0 ? ", line " + std::to_string(line) : "") + ".\n";
}
const std::string kChrRange = "Chromosome number must be in range of 1 - 500\n";

// A later line shorter than the first, or with a chip column past ten, is a format error at that
// line. A first line with eleven chip columns gives the chip-count message instead. 4294967297
// would read as 1 if cut to 32 bits, yet it gets the range message.
INSTANTIATE_TEST_SUITE_P(
    Messages, SnpMapReadRefusal,
    ::testing::Values(
        RefusalCase{"header only", std_format, 0, "hdr\n\n", BadAt(0)},
        // A file written without its header line.
        RefusalCase{"first line reads as a SNP", std_format, 0, "h1 1 5 1\nh2 1 10 2\n",
                    "The first line of SNP info file (\"%F\") reads as the information of SNP "
                    "h1; the first line must be the header.\n"},
        RefusalCase{"first line reads as a SNP, one line", std_format, 0, "\n\th1\t1\t5\t1\t-3\r\n",
                    "The first line of SNP info file (\"%F\") reads as the information of SNP "
                    "h1; the first line must be the header.\n"},
        RefusalCase{"first line reads as a SNP, aipl", aipl_format, 0,
                    "h1 1 a b 5 c 1\nh2 1 a b 10 c 2\n",
                    "The first line of SNP info file (\"%F\") reads as the information of SNP "
                    "h1; the first line must be the header.\n"},
        RefusalCase{"empty file", std_format, 0, "", BadAt(0)},
        RefusalCase{"three fields", std_format, 0, "hdr\ns1 1 5\n", BadAt(2)},
        RefusalCase{"aipl five fields", aipl_format, 0, "hdr\ns1 1 5 1 1\n", BadAt(2)},
        RefusalCase{"aipl six fields", aipl_format, 0, "hdr\ns1 1 5 1 1 1\n", BadAt(2)},
        RefusalCase{"eleven chips", std_format, 0, "hdr\ns 1 5 1 1 1 1 1 1 1 1 1 1 1\n",
                    "No. chips detected is 11. The no. chips should not exceed 10.\n"},
        RefusalCase{"aipl eleven chips", aipl_format, 0, "hdr\ns 1 0 0 5 0 1 1 1 1 1 1 1 1 1 1 1\n",
                    "No. chips detected is 11. The no. chips should not exceed 10.\n"},
        RefusalCase{"shorter later line", std_format, 0, "hdr\ns1 1 5 1 1\ns2 1 6 2\n", BadAt(3)},
        RefusalCase{"later line too short for position", std_format, 0, "hdr\ns1 1 5 1\ns2 1\n",
                    BadAt(3)},
        RefusalCase{"chip column beyond ten", std_format, 0,
                    "hdr\ns1 1 5 1 1 1 1 1 1 1 1 1 1\ns2 1 6 2 2 2 2 2 2 2 2 2 2 1\n", BadAt(3)},
        RefusalCase{"chromosome 0", std_format, 0, "hdr\ns1 0 5 1\n", kChrRange},
        RefusalCase{"chromosome 501", std_format, 0, "hdr\ns1 1 5 1\ns2 501 5 2\n", kChrRange},
        RefusalCase{"chromosome letter", std_format, 0, "hdr\ns1 X 5 1\n",
                    BadAt(2) + "Line: s1 X 5 1\n"},
        RefusalCase{"position with exponent", std_format, 0, "hdr\ns1 1 4.28e5 1\n",
                    BadAt(2) + "Line: s1 1 4.28e5 1\n"},
        RefusalCase{"chip place with letters", std_format, 0, "hdr\ns1\t1 5 1abc\n",
                    BadAt(2) + "Line: s1 1 5 1abc\n"},
        RefusalCase{"lone sign", std_format, 0, "hdr\ns1 1 - 1\n", BadAt(2) + "Line: s1 1 - 1\n"},
        RefusalCase{"chromosome huge", std_format, 0, "hdr\ns1 4294967297 5 1\n", kChrRange},
        RefusalCase{"negative position", std_format, 0, "hdr\ns1 1 -1 1\n",
                    "SNP position must be in range of 0 - 5000000000.\n"},
        RefusalCase{"position beyond 32 bits", std_format, 0, "hdr\ns1 1 5 1\ns2 1 2147483648 2\n",
                    "Position of SNP s2 is larger than 2147483647 in \"%F\"\n"},
        RefusalCase{"position far beyond 64 bits", std_format, 0,
                    "hdr\ns1 1 99999999999999999999999 1\n",
                    "Position of SNP s1 is larger than 2147483647 in \"%F\"\n"},
        RefusalCase{
            "name of 51 characters", std_format, 0, "hdr\n" + std::string(51, 'x') + " 1 5 1\n",
            "SNP name " + std::string(51, 'x') + " has more than 50 characters in \"%F\"\n"},
        RefusalCase{"duplicate name", std_format, 0, "hdr\nd1 1 5 1\nd2 1 6 2\nd1 2 7 3\n",
                    "SNP d1 appeared more than once in \"%F\"\n"},
        RefusalCase{"chip place beyond chip size", std_format, 0, "hdr\na 1 5 1 1\nb 1 6 3 2\n",
                    "Chip 1: SNP b has place 3, but the chip has 2 SNP in \"%F\"\n"},
        RefusalCase{"chip place repeated", std_format, 0, "hdr\na 1 5 1 1\nb 1 6 2 1\n",
                    "Chip 2: SNP a and SNP b have the same place (1) in \"%F\"\n"},
        RefusalCase{"sex chromosome without SNPs", std_format, 4, "hdr\na 3 5 1\nb 7 6 2\n",
                    "Chromosome 4 cannot be found in \"%F\"\n"},
        RefusalCase{"last line without newline", std_format, 0, "hdr\na 3 5 1",
                    "Last line of file \"%F\" ends without a newline.\n"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param_info) {
      // gtest test names allow only letters, digits and underscores, so "header only" becomes
      // header_only.
      std::string name = param_info.param.label;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(SnpMapRead, MissingFileStopsWithOpenMessage) {
  // No file is written, so the read fails to open and the message carries the system's error text.
  geno_->Initialize(&mo_);
  const std::string expected =
      AbortOutput("Could not open [" + mo_.SNPInfoFile + "]; No such file or directory\n");
  EXPECT_EXIT(geno_->ReadSNPInfo(), ExitedWithCode(1), ::testing::Eq(expected));
}

TEST_F(SnpMapRead, FreeMemEmptiesTheStore) {
  // FreeMem must zero the counts, clear the list ends and chip counters, and empty both vectors.
  ReadMap("hdr\na 1 5 1\nb 2 6 2\n");
  geno_->FreeMem();
  EXPECT_EQ(geno_->SNPList.Count, 0);
  EXPECT_EQ(geno_->SNPList.Head, nullptr);
  EXPECT_EQ(geno_->SNPList.Tail, nullptr);
  EXPECT_EQ(geno_->SNPList.NoSNPChipFile[1], 0);
  EXPECT_TRUE(geno_->SNPMap.empty());
  EXPECT_TRUE(geno_->SNPNameIdx.empty());
}

}  // namespace
}  // namespace snpmap_test
