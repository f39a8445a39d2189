// The grammar matcher: action codes and recorded errors per token, the leaf
// tests, and the stops when the file ends inside a statement.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "control/func_lexer.h"
#include "tests/support/abort_text_support.h"
#include "tests/unit/lex_support.h"

namespace {

using lex_test::DescribeAll;
using lex_test::Lex;
using lex_test::TempDir;

// ---------------------------------------------------------------- leaf tests

struct LeafCase {
  // The token as it is written in a control file, with any quotes kept.
  const char* text;
  // A grammar leaf: a literal word or symbol, "string" for a quoted text, or inte_lo_hi and
  // nume_lo_hi for a bounded integer or numeric value.
  const char* leaf;
  bool match;
};

// These rows fix the rules the matcher keeps. A string needs a quote at both ends, so a lone quote
// fails. An integer leaf takes any number equal to an integer, such as 3.0 or 0.5e1, but not 2.5,
// +5, a quoted 5 or 1E3, even though 1000 lies inside 1..10000. Range ends are included: 1 and 10
// pass inte_1_10. A literal leaf matches only the whole word, so titles and a quoted title both
// fail.
const LeafCase kLeafCases[] = {
    {"\"My Run\"", "string", true},
    {"\"\"", "string", true},
    {"\"", "string", false},  // a lone quote is an unclosed string
    {"\"abc", "string", false},
    {"abc\"", "string", false},
    {"5", "string", false},
    {"5", "inte_1_10", true},
    {"1", "inte_1_10", true},
    {"10", "inte_1_10", true},
    {"11", "inte_1_10", false},
    {"0", "inte_1_10", false},
    {"2.5", "inte_1_10", false},
    {"3.0", "inte_1_10", true},
    {"0.5e1", "inte_1_200", true},  // read as 5: checked and stored alike
    {"1E3", "inte_1_10000", false},
    {"+5", "inte_1_10", false},
    {"\"5\"", "inte_1_10", false},
    {"5.", "nume_0.1_5.", true},
    {"5.5", "nume_0.1_5.", false},
    {"0.1", "nume_0.1_5.", true},
    {"1e-5", "nume_0_1.", true},
    {"0.05", "nume_0.0001_0.2", true},
    {"abc", "nume_0_1.", false},
    {"title", "title", true},
    {"\"title\"", "title", false},
    {"titles", "title", false},
    {"=", "=", true},
    {";", "=", false},
};

TEST(LexLeaf, TokenAgainstLeaf) {
  for (const LeafCase& c : kLeafCases) {
    // The message names the token and the leaf, so a failing row can be found among the others.
    EXPECT_EQ(CLex::MyTokenCmp(c.text, c.leaf), c.match) << c.text << " vs " << c.leaf;
  }
}

// The bounds are the numbers after the first and second underscore. A trailing dot, as in 5.,
// still reads as 5.
TEST(LexLeaf, RangeOfLeaf) {
  struct {
    const char* leaf;
    double lo, hi;
  } cases[] = {{"inte_1_10", 1, 10},
               {"nume_0.1_5.", 0.1, 5},
               {"nume_0.0001_0.2", 0.0001, 0.2},
               {"inte_4_100000", 4, 100000},
               {"nume_0_1.", 0, 1}};
  for (const auto& c : cases) {
    // Both bounds start at -1, which no row expects, so a call that leaves them unset fails the
    // check.
    double lo = -1, hi = -1;
    CLex::GetTokenMinMax(c.leaf, lo, hi);
    EXPECT_DOUBLE_EQ(lo, c.lo) << c.leaf;
    EXPECT_DOUBLE_EQ(hi, c.hi) << c.leaf;
  }
}

// With only one underscore there is no upper bound to read. The call ends the process through
// Abort with status 1, so it runs in a death-test child.
TEST(LexLeafDeathTest, LeafWithoutTwoUnderscoresStopsTheRun) {
  double lo, hi;
  EXPECT_EXIT(CLex::GetTokenMinMax("inte_5", lo, hi), ::testing::ExitedWithCode(1),
              "Error - Unexpected error in GetTokenMinMax function!\nAborted.\n");
}

// ---------------------------------------------------------------- matching

struct MatchCase {
  // Used as the parameterized test's name, so it may hold only letters, digits and underscores,
  // and no two rows may share it.
  const char* name;
  std::string text;
  // As the rows show, each string gives the text, then line:column counted from 1, then S on a
  // token that begins a statement, then A and the action code. When an error is recorded it ends
  // with E, the error code and the leaf that was expected. For example "5 1:9 A-1 E2 string" is a
  // number found where a quoted string was wanted.
  std::vector<std::string> tokens;  // lex_test::Describe of each token
};

// gtest calls this to print a parameter, so a failure names the row instead of dumping its strings
// and vectors.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

// Patterns the rows show: a keyword in capitals is stored in lower case (AIPL becomes aipl, NJOB
// becomes njob). Once a statement fails, later tokens carry no action code, as with njob after
// bogus. A statement that fails is tagged E24 on its first token, naming the statement leaf the
// grammar still expected there. After a failure the same statement can be refused again, as with
// sw placed after njob, or a second title.
const MatchCase kMatchCases[] = {
    {"ValueGetsItsActionCode",
     "njob = 4;\n",
     {"njob 1:1 S A-1", "= 1:6 A-1", "4 1:8 A34", "; 1:9 A-1"}},
    {"KeywordInCapitalsAcceptedQuotedKeywordNot",
     "NJOB = 4;\n\"njob\" = 4;\n",
     {"njob 1:1 S A-1", "= 1:6 A-1", "4 1:8 A34", "; 1:9 A-1",
      "\"njob\" 2:1 S A-1 E24 njob_parentage", "= 2:8 A-1", "4 2:10 A-1", "; 2:11 A-1"}},
    {"UnknownKeywordStopsMatching",
     "bogus = 1;\nnjob = 2;\n",
     {"bogus 1:1 S A-1 E24 title", "= 1:7 A-1", "1 1:9 A-1", "; 1:10 A-1", "njob 2:1 S A-1",
      "= 2:6 A-1", "2 2:8 A-1", "; 2:9 A-1"}},
    {"NumberWhereStringExpected",
     "title = 5;\n",
     {"title 1:1 S A-1 E24 ped_file", "= 1:7 A-1", "5 1:9 A-1 E2 string", "; 1:10 A-1"}},
    {"LoneQuoteIsNotAString",
     "title = \";\n",
     {"title 1:1 S A-1 E24 ped_file", "= 1:7 A-1", "\" 1:9 A-1 E2 string", "; 1:10 A-1"}},
    {"IntegerOutOfRange",
     "ped_depth = 21;\n",
     {"ped_depth 1:1 S A-1 E24 min_nprg_imp", "= 1:11 A-1", "21 1:13 A-1 E4 inte_0_20",
      "; 1:15 A-1"}},
    {"NumericOutOfRange",
     "map_scale = 5.5;\n",
     {"map_scale 1:1 S A-1 E24 exclude_snp", "= 1:11 A-1", "5.5 1:13 A-1 E23 nume_0.1_5.",
      "; 1:16 A-1"}},
    {"MissingEquals",
     "njob 4;\n",
     {"njob 1:1 S A-1 E24 njob_parentage", "4 1:6 A-1 E5 =", "; 1:7 A-1"}},
    {"MissingSemicolonFailsTheNextKeyword",
     "njob = 4\nped_depth = 5;\n",
     {"njob 1:1 S A-1 E24 njob_parentage", "= 1:6 A-1", "4 1:8 A34", "ped_depth 2:1 A-1 E1 ;",
      "= 2:11 A-1", "5 2:13 A-1", "; 2:14 A-1"}},
    {"StatementTwice",
     "title = \"a\";\ntitle = \"b\";\n",
     {"title 1:1 S A-1", "= 1:7 A-1", "\"a\" 1:9 A1", "; 1:12 A-1", "title 2:1 S A-1 E24 ped_file",
      "= 2:7 A-1", "\"b\" 2:9 A-1", "; 2:12 A-1"}},
    // The first required statement not yet matched decides which errors stay.
    {"RangeErrorAfterGenotypeAndSnpInfoListsKeywordToo",
     "genotype_file = \"g\";\nsnp_info_file = \"s\";\nped_depth = 50;\n",
     {"genotype_file 1:1 S A-1", "= 1:15 A-1", "\"g\" 1:17 A2", "; 1:20 A-1",
      "snp_info_file 2:1 S A-1", "= 2:15 A-1", "\"s\" 2:17 A3", "; 2:20 A-1",
      "ped_depth 3:1 S A-1 E24 min_nprg_imp", "= 3:11 A-1", "50 3:13 A-1 E4 inte_0_20",
      "; 3:15 A-1"}},
    {"RangeErrorBeforeSnpInfoListsOnlyTheValue",
     "genotype_file = \"g\";\nped_depth = 50;\nsnp_info_file = \"s\";\n",
     {"genotype_file 1:1 S A-1", "= 1:15 A-1", "\"g\" 1:17 A2", "; 1:20 A-1", "ped_depth 2:1 S A-1",
      "= 2:11 A-1", "50 2:13 A-1 E4 inte_0_20", "; 2:15 A-1", "snp_info_file 3:1 S A-1",
      "= 3:15 A-1", "\"s\" 3:17 A-1", "; 3:20 A-1"}},
    {"RangeErrorBeforeOutputFolderListsOnlyTheValue",
     "genotype_file = \"g\";\nsnp_info_file = \"s\";\nhap_lib_file = \"h\";\nped_depth = 50;\n",
     {"genotype_file 1:1 S A-1", "= 1:15 A-1", "\"g\" 1:17 A2", "; 1:20 A-1",
      "snp_info_file 2:1 S A-1", "= 2:15 A-1", "\"s\" 2:17 A3", "; 2:20 A-1",
      "hap_lib_file 3:1 S A-1", "= 3:14 A-1", "\"h\" 3:16 A62", "; 3:19 A-1", "ped_depth 4:1 S A-1",
      "= 4:11 A-1", "50 4:13 A-1 E4 inte_0_20", "; 4:15 A-1"}},
    {"RangeErrorWithAllRequiredStatementsListsKeywordToo",
     "genotype_file = \"g\";\nsnp_info_file = \"s\";\nhap_lib_file = \"h\";\n"
     "output_folder = \"o\";\nped_depth = 50;\n",
     {"genotype_file 1:1 S A-1",
      "= 1:15 A-1",
      "\"g\" 1:17 A2",
      "; 1:20 A-1",
      "snp_info_file 2:1 S A-1",
      "= 2:15 A-1",
      "\"s\" 2:17 A3",
      "; 2:20 A-1",
      "hap_lib_file 3:1 S A-1",
      "= 3:14 A-1",
      "\"h\" 3:16 A62",
      "; 3:19 A-1",
      "output_folder 4:1 S A-1",
      "= 4:15 A-1",
      "\"o\" 4:17 A6",
      "; 4:20 A-1",
      "ped_depth 5:1 S A-1 E24 min_nprg_imp",
      "= 5:11 A-1",
      "50 5:13 A-1 E4 inte_0_20",
      "; 5:15 A-1"}},
    {"BeagleOptionsInEitherOrder",
     "run_beagle;\nbeagle_options = \"b\";\njava_options = \"x\";\n",
     {"run_beagle 1:1 S A79", "; 1:11 A-1", "beagle_options 2:1 S A-1", "= 2:16 A-1",
      "\"b\" 2:18 A83", "; 2:21 A-1", "java_options 3:1 S A-1", "= 3:14 A-1", "\"x\" 3:16 A82",
      "; 3:19 A-1"}},
    {"BeagleWithoutBeagleOptions",
     "run_beagle;\njava_options = \"x\";\n",
     {"run_beagle 1:1 S A79 E24 run_impute2", "; 1:11 A-1", "java_options 2:1 S A-1", "= 2:14 A-1",
      "\"x\" 2:16 A82", "; 2:19 A-1"}},
    {"JavaOptionsBeforeRunBeagle",
     "java_options = \"x\";\nrun_beagle;\n",
     {"java_options 1:1 S A-1 E24 title", "= 1:14 A-1", "\"x\" 1:16 A-1", "; 1:19 A-1",
      "run_beagle 2:1 S A-1", "; 2:11 A-1"}},
    {"Impute2FollowedByOtherStatement",
     "run_impute2;\nnjob = 2;\n",
     {"run_impute2 1:1 S A86 E24 run_pedimpute", "; 1:12 A-1", "njob 2:1 S A-1 E24 impute2_options",
      "= 2:6 A-1", "2 2:8 A-1", "; 2:9 A-1"}},
    {"TwoRunStatements",
     "run_impute2;\nimpute2_options = \"i\";\nrun_pedimpute;\npedimpute_options = \"p\";\n",
     {"run_impute2 1:1 S A86", "; 1:12 A-1", "impute2_options 2:1 S A-1", "= 2:17 A-1",
      "\"i\" 2:19 A83", "; 2:22 A-1", "run_pedimpute 3:1 S A-1 E24 title", "; 3:14 A-1",
      "pedimpute_options 4:1 S A-1", "= 4:19 A-1", "\"p\" 4:21 A-1", "; 4:24 A-1"}},
    {"RefMaleAndFemaleRefused",
     "ref = 100 /male /female;\n",
     {"ref 1:1 S A-1 E24 skip_chip", "= 1:5 A-1", "100 1:7 A37", "/ 1:11 A-1", "male 1:12 A44",
      "/ 1:17 A-1 E1 ;", "female 1:18 A-1 E1 fam", "; 1:24 A-1"}},
    {"RefFemaleAndFamAccepted",
     "ref = 100 /female /fam;\n",
     {"ref 1:1 S A-1", "= 1:5 A-1", "100 1:7 A37", "/ 1:11 A-1", "female 1:12 A45", "/ 1:19 A-1",
      "fam 1:20 A70", "; 1:23 A-1"}},
    {"RefFilesTakeNoOptions",
     "ref = \"r1\" \"r2\" /fam;\n",
     {"ref 1:1 S A-1 E24 skip_chip", "= 1:5 A-1", "\"r1\" 1:7 A39", "\"r2\" 1:12 A39",
      "/ 1:17 A-1 E2 string", "fam 1:18 A-1", "; 1:21 A-1"}},
    {"TargetWithoutValues", "target = ;\n", {"target 1:1 S A-1", "= 1:8 A-1", "; 1:10 A-1"}},
    {"TargetNamesThenChips",
     "target = \"t\" 1 2;\n",
     {"target 1:1 S A-1", "= 1:8 A-1", "\"t\" 1:10 A85", "1 1:14 A87", "2 1:16 A87", "; 1:17 A-1"}},
    {"DataFormatTakesOneWord",
     "data_format = AIPL;\ndata_format = std;\n",
     {"data_format 1:1 S A-1", "= 1:13 A-1", "aipl 1:15 A54", "; 1:19 A-1",
      "data_format 2:1 S A-1 E24 chmod", "= 2:13 A-1", "std 2:15 A-1", "; 2:18 A-1"}},
    {"ParentageTargetNeedsAFurtherOption",
     "parentage_test /target = 1 2; /exit;\n",
     {"parentage_test 1:1 S A-1", "/ 1:16 A-1", "target 1:17 A-1", "= 1:24 A-1", "1 1:26 A97",
      "2 1:28 A97", "; 1:29 A-1", "/ 1:31 S A-1", "exit 1:32 A69", "; 1:36 A-1"}},
    {"ParentageTargetAloneRefused",
     "parentage_test /target = 1 2;\nnjob = 2;\n",
     {"parentage_test 1:1 S A-1 E24 map_scale", "/ 1:16 A-1", "target 1:17 A-1", "= 1:24 A-1",
      "1 1:26 A97", "2 1:28 A97", "; 1:29 A-1", "njob 2:1 S A-1 E1 /", "= 2:6 A-1", "2 2:8 A-1",
      "; 2:9 A-1"}},
    {"ParentageChipTakesOneValue",
     "parentage_test /chip = 1 2;\n",
     {"parentage_test 1:1 S A-1 E24 map_scale", "/ 1:16 A-1", "chip 1:17 A-1", "= 1:22 A-1",
      "1 1:24 A31", "2 1:26 A-1 E1 /", "; 1:27 A-1"}},
    {"SwStatementsOneAfterTheOther",
     "sw = 1 [100 0.5 0.99];\nsw = 2 [100 0.5] [200 0.4];\nnjob = 2;\n",
     {"sw 1:1 S A-1", "= 1:4 A-1",      "1 1:6 A40",    "[ 1:8 A-1",    "100 1:9 A41",
      "0.5 1:13 A42", "0.99 1:17 A43",  "] 1:21 A8",    "; 1:22 A-1",   "sw 2:1 S A-1",
      "= 2:4 A-1",    "2 2:6 A40",      "[ 2:8 A-1",    "100 2:9 A41",  "0.5 2:13 A42",
      "] 2:16 A8",    "[ 2:18 A-1",     "200 2:19 A41", "0.4 2:23 A42", "] 2:26 A8",
      "; 2:27 A-1",   "njob 3:1 S A-1", "= 3:6 A-1",    "2 3:8 A34",    "; 3:9 A-1"}},
    {"SwAfterAnotherStatementRefused",
     "sw = 1 [100 0.5 0.99];\nnjob = 2;\nsw = 2 [100 0.5];\n",
     {"sw 1:1 S A-1",  "= 1:4 A-1",
      "1 1:6 A40",     "[ 1:8 A-1",
      "100 1:9 A41",   "0.5 1:13 A42",
      "0.99 1:17 A43", "] 1:21 A8",
      "; 1:22 A-1",    "njob 2:1 S A-1",
      "= 2:6 A-1",     "2 2:8 A34",
      "; 2:9 A-1",     "sw 3:1 S A-1 E24 njob_parentage",
      "= 3:4 A-1",     "2 3:6 A-1",
      "[ 3:8 A-1",     "100 3:9 A-1",
      "0.5 3:13 A-1",  "] 3:16 A-1",
      "; 3:17 A-1"}},
    {"SwWindowFormsNotMixed",
     "sw = 1 [100 0.5 0.99] [100 0.5];\nnjob = 2;\n",
     {"sw 1:1 S A-1 E24 min_segm_len_fam", "= 1:4 A-1", "1 1:6 A40", "[ 1:8 A-1", "100 1:9 A41",
      "0.5 1:13 A42", "0.99 1:17 A43", "] 1:21 A8", "[ 1:23 A-1 E1 ;", "100 1:24 A41",
      "0.5 1:28 A42", "] 1:31 A-1 E4 nume_0.5_1", "; 1:32 A-1", "njob 2:1 S A-1", "= 2:6 A-1",
      "2 2:8 A-1", "; 2:9 A-1"}},
    {"SwTwoNumberWindowNeedsSizeFive",
     "sw = 1 [4 0.5];\n",
     {"sw 1:1 S A-1 E24 min_segm_len_fam", "= 1:4 A-1", "1 1:6 A40", "[ 1:8 A-1",
      "4 1:9 A41 E4 inte_5_20000", "0.5 1:11 A42", "] 1:14 A-1 E4 nume_0.5_1", "; 1:15 A-1"}},
    {"EndOfFileAfterValueWithoutSemicolon",
     "njob = 2\n",
     {"njob 1:1 S A-1 E24 njob_parentage", "= 1:6 A-1", "2 1:8 A34"}},
    {"OnlyComments", "// nothing here\n", {}},
};

// An empty fixture: each row of kMatchCases becomes its own test.
class LexMatcher : public ::testing::TestWithParam<MatchCase> {};

TEST_P(LexMatcher, Tokens) {
  TempDir dir;
  CLex lex;
  // A fresh directory and lexer for each row, so no tokens or matched statements carry over from
  // another row.
  Lex(lex, dir, GetParam().text, true);
  // The whole described token list is compared, so an extra, missing or reordered token fails as
  // much as a wrong code.
  EXPECT_EQ(DescribeAll(lex.GetTokens()), GetParam().tokens);
}

// The test names come from MatchCase::name, for example LexMatcher.Tokens/Cases.NumericOutOfRange.
INSTANTIATE_TEST_SUITE_P(Cases, LexMatcher, ::testing::ValuesIn(kMatchCases),
                         [](const ::testing::TestParamInfo<MatchCase>& p) {
                           return std::string(p.param.name);
                         });

// The file ends inside a statement whose list must be scanned again: the run
// stops naming the leaf that found no token, the control file and the line
// where that last statement starts.
TEST(LexMatcherDeathTest, EndOfFileInsideAValueList) {
  // The leaf named in the stop message, and the line where the unfinished statement begins.
  struct {
    const char* text;
    const char* leaf;
    int line;
  } cases[] = {
      {"target = 1 2\n", "inte_0_10", 1},
      {"parentage_test /target = 1 2;\n", ";", 1},
      {"njob = 2;\n\n// the list\ntarget =\n  1\n  2\n", "inte_0_10", 4},
      {"njob = 2;\nparentage_test\n  /find_identical\n  /target = 1 2;;\n", ";", 2},
  };
  for (const auto& c : cases) {
    // Each row gets a new directory and lexer. EXPECT_EXIT runs the matching in a child process,
    // so a stop in one row cannot affect the next.
    TempDir dir;
    CLex lex;
    // The control file Lex writes into the directory; the stop message quotes this full path.
    const std::string path = dir / "test.ctr";
    // AbortRegex turns the expected text into a pattern for what Abort leaves on standard error,
    // including the closing lines it adds.
    EXPECT_EXIT(
        Lex(lex, dir, c.text, true), ::testing::ExitedWithCode(1),
        tolvane_test::AbortRegex(std::string(c.leaf) +
                                 " cannot be found in parameter file!\nThe control file \"" + path +
                                 "\" ends inside the statement that starts in line " +
                                 std::to_string(c.line) + ".\n"))
        << c.text;
  }
}

// ---------------------------------------------------------------- valid files

struct ValidLine {
  // A one-line statement, or a continuation line beginning with two spaces, of a control file that
  // must match without any error.
  const char* line;
  // The ActionCode values of the line's tokens in order, separated by single spaces; -1 appears
  // where a token carries none. For example "njob = 4;" gives "-1 -1 34 -1".
  const char* codes;  // action code of each token of the line
};

// Every statement and every option of the grammar; run_beagle, ref with a
// count, parentage_test /chip with a chip.
const ValidLine kValidFile[] = {
    {"title = \"My run\";", "-1 -1 1 -1"},
    {"ped_file = \"p1.txt\" \"p2.txt\" /remove_parent = 1 2;", "-1 -1 5 5 -1 -1 -1 84 84 -1"},
    {"genotype_file = \"g1.txt\" \"g2.txt\" /phased;", "-1 -1 2 2 -1 22 -1"},
    {"snp_info_file = \"snp.txt\" /chrx = 30;", "-1 -1 3 -1 -1 -1 4 -1"},
    {"hap_lib_file = \"h.txt\" /mr = 0.3 /diplotype;", "-1 -1 62 -1 -1 -1 64 -1 63 -1"},
    {"output_folder = \"out\";", "-1 -1 6 -1"},
    {"more_detail;", "14 -1"},
    {"data_format = cdn;", "-1 -1 53 -1"},
    {"chmod = 640;", "-1 -1 29 -1"},
    {"parentage_test /target = 1 2; /chip = 3 /find_identical /find_match_cnflt",
     "-1 -1 -1 -1 97 97 -1 -1 -1 -1 31 -1 33 -1 36"},
    {"  /find_match_mp /find_match_ugp /ert_m = 0.01 /ert_mm = 0.02 /ert_i = 0.003",
     "-1 27 -1 28 -1 -1 -1 7 -1 -1 -1 24 -1 -1 -1 25"},
    {"  /ert_s = 0.04 /ert_pp = 0.005 /remove_conflict /pseudo_ped_off /off /save_pp /exit;",
     "-1 -1 -1 26 -1 -1 -1 99 -1 57 -1 92 -1 23 -1 93 -1 69 -1"},
    {"map_scale = 1.5;", "-1 -1 58 -1"},
    {"exclude_snp = \"x.txt\";", "-1 -1 9 -1"},
    {"exclude_chr = 1 2;", "-1 -1 10 10 -1"},
    {"exclude_chip = 3;", "-1 -1 56 -1"},
    {"ped_depth = 5;", "-1 -1 46 -1"},
    {"min_nprg_imp = 4;", "-1 -1 47 -1"},
    {"min_nsib_imp = 2;", "-1 -1 48 -1"},
    {"min_nprg_hap = 3;", "-1 -1 49 -1"},
    {"phase_iter = 7;", "-1 -1 59 -1"},
    {"remove_merr;", "78 -1"},
    {"imp_vs_org;", "100 -1"},
    {"gp_thresh = 0.5;", "-1 -1 90 -1"},
    {"trim_segm_fam = 0.1;", "-1 -1 66 -1"},
    {"trim_segm_pop = 0.2;", "-1 -1 68 -1"},
    {"save_genotype;", "11 -1"},
    {"save_partial;", "12 -1"},
    {"random_fill;", "88 -1"},
    {"save_crossover;", "30 -1"},
    {"embryo = \"e.txt\";", "-1 -1 38 -1"},
    {"turnoff_fam;", "15 -1"},
    {"turnoff_pop;", "16 -1"},
    {"ref = 100 /fam /parent /male;", "-1 -1 37 -1 70 -1 67 -1 44 -1"},
    {"skip_chip = 0 1;", "-1 -1 71 71 -1"},
    {"target = 1 2 \"t1.txt\" \"t2.txt\";", "-1 -1 87 87 85 85 -1"},
    {"reset_uhap_before_pop = \"r.txt\" 3;", "-1 -1 95 96 -1"},
    {"ne = 50 200;", "-1 -1 94 94 -1"},
    {"save_hap_info_segm;", "72 -1"},
    {"save_hap_lib_segm;", "55 -1"},
    {"save_hap_lib /diplotype;", "60 -1 61 -1"},
    {"sw_max_size = 5000 6000;", "-1 -1 73 73 -1"},
    {"sw_min_size = 100;", "-1 -1 74 -1"},
    {"sw_shrink_factor = 0.2;", "-1 -1 75 -1"},
    {"sw_overlap = 0.5;", "-1 -1 76 -1"},
    {"sw_similarity = 0.99;", "-1 -1 77 -1"},
    {"subsegm = 10 20;", "-1 -1 65 65 -1"},
    {"sw = 1 [100 0.5 0.99] [200 0.4 0.98];", "-1 -1 40 -1 41 42 43 8 -1 41 42 43 8 -1"},
    {"SW = 2 [500 0.5];", "-1 -1 40 -1 41 42 8 -1"},
    {"min_segm_len_fam = 5 10.5;", "-1 -1 13 13 -1"},
    {"add_ungen /min_fsize = 3 /output_min_fsize = 5", "18 -1 -1 -1 19 -1 -1 -1 20"},
    {"  /output_min_call_rate = 0.8 /save_sep;", "-1 -1 -1 35 -1 21 -1"},
    {"njob = 4;", "-1 -1 34 -1"},
    {"njob_parentage = 2;", "-1 -1 91 -1"},
    {"system = \"ls\";", "-1 -1 17 -1"},
    {"run_beagle;", "79 -1"},
    {"java_options = \"-Xmx1g\";", "-1 -1 82 -1"},
    {"beagle_options = \"nthreads=2\";", "-1 -1 83 -1"},
};

// The forms the first file leaves out: run_impute2, run_pedimpute, ref with
// file names, parentage_test /chip with a file, target without values,
// ref /female.
const ValidLine kValidImpute2File[] = {
    {"genotype_file = \"g.txt\";", "-1 -1 2 -1"},
    {"run_impute2;", "86 -1"},
    {"impute2_options = \"-k 10\";", "-1 -1 83 -1"},
    {"ref = \"r1.txt\" \"r2.txt\";", "-1 -1 39 39 -1"},
    {"parentage_test /chip = \"snps.txt\" /target = \"pt.txt\"; /off;",
     "-1 -1 -1 -1 32 -1 -1 -1 98 -1 -1 23 -1"},
    {"target = \"t.txt\" 1;", "-1 -1 85 87 -1"},
    {"reset_uhap_before_pop = 1 2;", "-1 -1 96 96 -1"},
    {"data_format = aipl;", "-1 -1 54 -1"},
};

// run_pedimpute gets a file of its own: after run_impute2, run_pedimpute is refused (see
// TwoRunStatements), so the run statements cannot share one file.
const ValidLine kValidPedImputeFile[] = {
    {"run_pedimpute;", "89 -1"},
    {"pedimpute_options = \"-x\";", "-1 -1 83 -1"},
    {"data_format = std;", "-1 -1 52 -1"},
    {"target = ;", "-1 -1 -1"},
    {"ref = 0 /female;", "-1 -1 37 -1 45 -1"},
};

// Matches the lines as one file; checks that no token holds an error and
// that each line's tokens carry the listed action codes. Returns the codes.
std::set<int> CheckValidFile(const std::vector<ValidLine>& lines) {
  std::string text;
  // One line per entry, so entry i becomes line i + 1 of the file; the comparison below depends on
  // this numbering.
  for (const ValidLine& l : lines) text += std::string(l.line) + "\n";
  TempDir dir;
  CLex lex;
  Lex(lex, dir, text, true);
  // Keyed by line number. operator[] at the comparison turns a line without tokens into an empty
  // string, so such a line fails unless its expected codes are empty too.
  std::map<int, std::string> codes_by_line;
  std::set<int> seen;
  for (const SCom& tok : lex.GetTokens()) {
    // A valid file must leave both error marks unset on every token: the error code and the list
    // of expected leaves.
    EXPECT_EQ(tok.ErrCode, 0) << lex_test::Describe(tok);
    EXPECT_TRUE(tok.Expected.empty()) << lex_test::Describe(tok);
    std::string& codes = codes_by_line[tok.LineNo];
    // Joined in the same spaced format as ValidLine::codes, so the two strings compare directly.
    codes += (codes.empty() ? "" : " ") + std::to_string(tok.ActionCode);
    // Only real action codes are collected, so the union below can be compared with the set of
    // codes 1..100.
    if (tok.ActionCode != kActNone) seen.insert(tok.ActionCode);
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    // Compared by line number, so a token on the wrong line shows up as a mismatch on two lines.
    EXPECT_EQ(codes_by_line[static_cast<int>(i) + 1], lines[i].codes) << lines[i].line;
  }
  return seen;
}

// Turns a fixed array into a vector; N is deduced from the array, so adding a row needs no count
// to be updated.
template <size_t N>
std::vector<ValidLine> Lines(const ValidLine (&lines)[N]) {
  return std::vector<ValidLine>(lines, lines + N);
}

TEST(LexValidFile, EveryStatementAccepted) {
  // Three files are needed because some forms refuse each other, such as the two run statements
  // and the two kinds of ref values.
  std::set<int> seen = CheckValidFile(Lines(kValidFile));
  const std::set<int> more = CheckValidFile(Lines(kValidImpute2File));
  seen.insert(more.begin(), more.end());
  const std::set<int> last = CheckValidFile(Lines(kValidPedImputeFile));
  seen.insert(last.begin(), last.end());
  // Together the files reach every action code of the grammar.
  std::set<int> all;
  for (int code = 1; code <= 100; ++code) {
    // Codes 50, 51, 80 and 81 are carried by no item of the grammar (see ActionCodesCarried),
    // which leaves 96 codes the files must reach between them.
    if (code != 50 && code != 51 && code != 80 && code != 81) all.insert(code);
  }
  // A set compare fails both on a code no file reaches and on a code outside the expected set.
  EXPECT_EQ(seen, all);
}

// Statements may come in any order: the lines of the full valid file, cut
// into statements (the sw run and run_beagle with its two option statements
// each stay one block), are shuffled with a fixed seed and must still match
// with the same action codes.
TEST(LexValidFile, AnyStatementOrderAccepted) {
  std::vector<std::vector<ValidLine>> blocks;
  for (const ValidLine& l : kValidFile) {
    const std::string text = l.line;
    // A line joins the block before it in four cases. It may start with two spaces, which
    // continues a parentage_test or add_ungen statement. It may be the second sw statement, since
    // sw is refused after any other statement (SwAfterAnotherStatementRefused). Or it may be
    // java_options or beagle_options, which must follow run_beagle (JavaOptionsBeforeRunBeagle).
    const bool joins = !blocks.empty() &&
                       (text.rfind("  ", 0) == 0 || text.rfind("SW", 0) == 0 ||
                        text.rfind("java_options", 0) == 0 || text.rfind("beagle_options", 0) == 0);
    if (!joins) blocks.emplace_back();
    blocks.back().push_back(l);
  }
  // A fixed seed gives the same 20 orders on every run, so a failing order can be reproduced.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 20; ++round) {
    // A Fisher-Yates shuffle: each position i swaps with a position drawn from 0..i. blocks is not
    // reset between rounds, so each round shuffles the previous order further.
    for (size_t i = blocks.size() - 1; i > 0; --i) {
      std::swap(blocks[i], blocks[rng() % (i + 1)]);
    }
    // The blocks are flattened again, so each block's lines stay together and in their order.
    std::vector<ValidLine> lines;
    for (const auto& block : blocks) lines.insert(lines.end(), block.begin(), block.end());
    CheckValidFile(lines);
    // HasFailure covers every check so far in this test. The loop stops at the first bad round, so
    // its failures are not followed by many more from later orders.
    if (HasFailure()) {
      ADD_FAILURE() << "first failing round " << round;
      break;
    }
  }
}

}  // namespace
