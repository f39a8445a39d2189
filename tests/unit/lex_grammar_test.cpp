// The built-in statement grammar text: its exact content (against
// tests/data/lex/grammar.expected) and the action codes it carries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "control/func_lexer.h"
#include "tests/support/run_binary_support.h"

namespace {

// The grammar text with a line break before each statement group ("<0{"),
// so that a difference shows as the statements that differ.
std::string OneStatementPerLine(const std::string& gram) {
  std::string out;
  for (size_t i = 0; i < gram.size(); ++i) {
    if (i > 0 && gram.compare(i, 3, "<0{") == 0) out += '\n';
    out += gram[i];
  }
  return out + '\n';
}

std::string BuiltGrammar() {
  CLex lex;
  const int len = lex.MakeUpGramBuf();
  EXPECT_EQ(static_cast<size_t>(len), lex.GetGramBuf().size());
  return lex.GetGramBuf();
}

TEST(LexGrammar, TextIsExactlyTheFixedGrammar) {
  const std::string gram = BuiltGrammar();
  EXPECT_EQ(OneStatementPerLine(gram), tolvane_test::ReadFile(std::string(TOLVANE_SOURCE_DIR) +
                                                              "/tests/data/lex/grammar.expected"));
  EXPECT_EQ(gram.size(), 4113u);
}

TEST(LexGrammar, AddToGramDropsBlanksTabsAndLineFeeds) {
  CLex lex;
  const char* const pieces[] = {"<3{ <0{", "\t%3E24{title}\n", "\r}}", ""};
  EXPECT_EQ(lex.AddToGram(pieces), 21);
  EXPECT_EQ(lex.GetGramBuf(), "<3{<0{%3E24{title}\r}}");
}

// Every action code on the items of the grammar, with the number of items
// carrying it.
std::map<int, int> ActionCodesOfGrammar(const std::string& gram) {
  std::map<int, int> count;
  for (size_t i = 0; i + 2 < gram.size(); ++i) {
    if ((gram[i] != '<' && gram[i] != '%') || gram[i + 2] != 'A') continue;
    ++count[std::atoi(gram.c_str() + i + 3)];
  }
  return count;
}

TEST(LexGrammar, ActionCodesCarried) {
  const std::map<int, int> count = ActionCodesOfGrammar(BuiltGrammar());
  for (int code = 1; code <= 100; ++code) {
    const bool carried = (code < 50 || code > 51) && (code < 80 || code > 81);
    int expected = carried ? 1 : 0;
    if (code == kActSwClose || code == kActSwSize || code == kActSwOverlap) expected = 2;
    if (code == kActToolOptions) expected = 3;
    const auto it = count.find(code);
    EXPECT_EQ(it == count.end() ? 0 : it->second, expected) << "action code " << code;
  }
  EXPECT_EQ(count.size(), 96u);
}

}  // namespace
