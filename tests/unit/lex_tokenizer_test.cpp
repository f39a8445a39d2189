// The control-file tokenizer: token texts, positions and statement starts.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "control/func_lexer.h"
#include "tests/unit/lex_support.h"

namespace {

using lex_test::DescribeAll;
using lex_test::Lex;
using lex_test::TempDir;

// One table row holds the gtest case name, the control-file text and the expected Describe string
// of every token in order. An empty list means the file must yield no tokens at all.
struct TokenizerCase {
  const char* name;
  std::string text;
  std::vector<std::string> tokens;  // lex_test::Describe of each token
};

// Lets gtest print a failing parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const TokenizerCase& c, std::ostream* os) { *os << c.name; }

// Columns count bytes from 1, so a tab or a byte above 127 takes one column. A semicolon inside
// quotes still ends the statement, so in "ab;cd" the token cd at column 13 opens a new one. A run
// of semicolons, even across blanks and comments, keeps only its first.
const TokenizerCase kTokenizerCases[] = {
    {"KeywordLowerCasedQuotedTextKept",
     "Title = \"My Run\" ;\n",
     {"title 1:1 S A-1", "= 1:7 A-1", "\"My Run\" 1:9 A-1", "; 1:18 A-1"}},
    {"NoBlanksAroundSymbols",
     "ped_depth=5;\n",
     {"ped_depth 1:1 S A-1", "= 1:10 A-1", "5 1:11 A-1", "; 1:12 A-1"}},
    {"EqualsBeforeNumberIsTwoTokens", "=5\n", {"= 1:1 S A-1", "5 1:2 A-1"}},
    {"WindowBrackets",
     "sw = 1 [100 0.5 0.99];\n",
     {"sw 1:1 S A-1", "= 1:4 A-1", "1 1:6 A-1", "[ 1:8 A-1", "100 1:9 A-1", "0.5 1:13 A-1",
      "0.99 1:17 A-1", "] 1:21 A-1", "; 1:22 A-1"}},
    {"WordCharactersAndSymbols",
     "1e-5 -3 out_1.txt a+b\n",
     {"1e-5 1:1 S A-1", "-3 1:6 A-1", "out_1.txt 1:9 A-1", "a 1:19 A-1", "+ 1:20 A-1",
      "b 1:21 A-1"}},
    {"BytesAbove127AreSymbols",
     "a\xc3\xa9"
     "b\n",
     {"a 1:1 S A-1", "\xc3 1:2 A-1", "\xa9 1:3 A-1", "b 1:4 A-1"}},
    {"SemicolonInsideQuotesCutsTheString",
     "title = \"ab;cd\";\n",
     {"title 1:1 S A-1", "= 1:7 A-1", "\"ab 1:9 A-1", "; 1:12 A-1", "cd 1:13 S A-1", "\" 1:15 A-1",
      "; 1:16 A-1"}},
    {"LoneQuoteBeforeSemicolon",
     "title = \";\n",
     {"title 1:1 S A-1", "= 1:7 A-1", "\" 1:9 A-1", "; 1:10 A-1"}},
    {"EmptyString", "\"\" x\n", {"\"\" 1:1 S A-1", "x 1:4 A-1"}},
    {"LineCommentIsTextInQuotesBlockCommentIsNot",
     "a \"x//y\" \"p/*q*/r\" b\n",
     {"a 1:1 S A-1", "\"x//y\" 1:3 A-1", "\"p r\" 1:10 A-1", "b 1:20 A-1"}},
    {"BlockCommentInQuotesAcrossLines",
     "title = \"a/* x\ny */b\";\n",
     {"title 1:1 S A-1", "= 1:7 A-1", "\"a b\" 1:9 A-1", "; 2:7 A-1"}},
    {"TokenAfterBlockCommentKeepsItsColumn", "x/*c*/y\n", {"x 1:1 S A-1", "y 1:7 A-1"}},
    {"BlockCommentAcrossLines", "a /* one\ntwo */ b\n", {"a 1:1 S A-1", "b 2:8 A-1"}},
    {"UnclosedBlockCommentDropsTheRest", "a /* b\nc;\n", {"a 1:1 S A-1"}},
    {"LineCommentEndsAtLineFeedAndHidesQuotes",
     "njob = 4; // \"quote\nNJOB\n",
     {"njob 1:1 S A-1", "= 1:6 A-1", "4 1:8 A-1", "; 1:9 A-1", "njob 2:1 S A-1"}},
    {"StarSlashOutsideCommentIsTwoSymbols", "*/ a//b\n", {"* 1:1 S A-1", "/ 1:2 A-1", "a 1:4 A-1"}},
    {"CommentsAndBlankLinesOnly", "// only a comment\n/* block\n  */\n\n   \n", {}},
    {"SemicolonRunsMerged", "a;;;b\n", {"a 1:1 S A-1", "; 1:2 A-1", "b 1:5 S A-1"}},
    {"SemicolonsMergedAcrossBlanksAndComments",
     "a; /* c */ ;\n// x\n; b\n",
     {"a 1:1 S A-1", "; 1:2 A-1", "b 3:3 S A-1"}},
    {"UnclosedQuoteEndsAtLineEndAndDropsNextLinesQuote",
     "title = \"abc\n\"def\";\n",
     {"title 1:1 S A-1", "= 1:7 A-1", "\"abc 1:9 A-1", "def 2:2 A-1", "\" 2:5 A-1", "; 2:6 A-1"}},
    {"CarriageReturnsAreBlanks",
     "njob = 4;\r\nx \"a\tb\"\r\n",
     {"njob 1:1 S A-1", "= 1:6 A-1", "4 1:8 A-1", "; 1:9 A-1", "x 2:1 S A-1", "\"a\tb\" 2:3 A-1"}},
    {"ByteOrderMarkAtTheStartIsSkipped",
     "\xef\xbb\xbfnjob = 4;\r\n",
     {"njob 1:1 S A-1", "= 1:6 A-1", "4 1:8 A-1", "; 1:9 A-1"}},
    {"ByteOrderMarkLaterIsSymbols",
     "a \xef\xbb\xbf\n",
     {"a 1:1 S A-1", "\xef 1:3 A-1", "\xbb 1:4 A-1", "\xbf 1:5 A-1"}},
    {"StartLikeAByteOrderMarkIsKept",
     "\xef\xbb a\n",
     {"\xef 1:1 S A-1", "\xbb 1:2 A-1", "a 1:4 A-1"}},
    {"UnclosedQuoteKeepsCarriageReturnAsBlank",
     "t = \"ab\r\n",
     {"t 1:1 S A-1", "= 1:3 A-1", "\"ab  1:5 A-1"}},
    {"TabCountsOneColumn",
     "\tnjob\t=\t4;\n",
     {"njob 1:2 S A-1", "= 1:7 A-1", "4 1:9 A-1", "; 1:10 A-1"}},
    {"CapitalsInQuotesKept",
     "NJOB = \"NJOB\";\n",
     {"njob 1:1 S A-1", "= 1:6 A-1", "\"NJOB\" 1:8 A-1", "; 1:14 A-1"}},
};

class LexTokenizer : public ::testing::TestWithParam<TokenizerCase> {};

// Cases are lexed without grammar matching, so every token shows action code -1 and no error part.
TEST_P(LexTokenizer, Tokens) {
  TempDir dir;
  CLex lex;
  Lex(lex, dir, GetParam().text, false);
  EXPECT_EQ(DescribeAll(lex.GetTokens()), GetParam().tokens);
}

// The generator makes each case's name the test suffix, so the names in the table must be unique
// and valid as gtest names.
INSTANTIATE_TEST_SUITE_P(Cases, LexTokenizer, ::testing::ValuesIn(kTokenizerCases),
                         [](const ::testing::TestParamInfo<TokenizerCase>& p) {
                           return std::string(p.param.name);
                         });

// A 5000-byte name plus its two quotes is a 5002-byte token starting at column 9, so the semicolon
// after it must sit at column 9 + 5002 = 5011.
TEST(LexTokenizerFile, TokenLongerThanAnyFixedBufferIsKeptWhole) {
  TempDir dir;
  CLex lex;
  const std::string name = "\"" + std::string(5000, 'x') + "\"";
  Lex(lex, dir, "title = " + name + ";\n", false);
  ASSERT_EQ(lex.GetTokens().size(), 4u);
  EXPECT_EQ(lex.GetTokens()[2].Text, name);
  EXPECT_EQ(lex.GetTokens()[3].ColNo, 9 + 5002);
}

// Reading a second file with the same CLex must leave only the second file's tokens.
TEST(LexTokenizerFile, ReadingAgainReplacesTheList) {
  TempDir dir;
  CLex lex;
  Lex(lex, dir, "a b c\n", false);
  Lex(lex, dir, "d\n", false);
  ASSERT_EQ(lex.GetTokens().size(), 1u);
  EXPECT_EQ(lex.GetTokens()[0].Text, "d");
}

// Matching is switched on so that the grammar buffer is filled before ReleaseCtrMem is expected to
// empty it along with the token list.
TEST(LexTokenizerFile, ReleaseEmptiesTheList) {
  TempDir dir;
  CLex lex;
  Lex(lex, dir, "njob = 4;\n", true);
  lex.ReleaseCtrMem();
  EXPECT_TRUE(lex.GetTokens().empty());
  EXPECT_TRUE(lex.GetGramBuf().empty());
}

}  // namespace
