// Every action code that the grammar gives a token has its case in the
// statement interpreter: each leaf of the grammar with a code is applied, in
// a process of its own, to a token that could have matched it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "control/Tolvane_ctrfile.h"
#include "control/func_lexer.h"
#include "tests/support/options_dump_support.h"
#include "tests/support/run_binary_support.h"

namespace {

constexpr int kNoCase = 3;  // the child's exit status when no case applied the code

struct SCodedLeaf {
  int Code;
  std::string Leaf;
};

// The leaf items of the grammar that carry an action code.
std::vector<SCodedLeaf> CodedLeaves() {
  CLex lex;
  lex.MakeUpGramBuf();
  const std::string& gram = lex.GetGramBuf();
  const std::regex item(R"([<%]\d?((?:[AaEe]\d+)*)\{([^<%{}]*)\})");
  const std::regex action(R"([Aa](\d+))");
  std::vector<SCodedLeaf> out;
  for (auto it = std::sregex_iterator(gram.begin(), gram.end(), item); it != std::sregex_iterator();
       ++it) {
    const std::string letters = (*it)[1];
    std::smatch code;
    if (std::regex_search(letters, code, action)) out.push_back({std::stoi(code[1]), (*it)[2]});
  }
  return out;
}

// A token text that the leaf accepts.
std::string TextFor(const std::string& leaf) {
  if (leaf == "string") return "\"t.txt\"";
  if (leaf.rfind("inte_", 0) == 0 || leaf.rfind("nume_", 0) == 0) {
    double lo = 0.0;
    double hi = 0.0;
    CLex::GetTokenMinMax(leaf, lo, hi);
    return std::to_string(static_cast<int>(lo));
  }
  return leaf;
}

// Applies code to a token of text `text` (leaf `leaf`) followed by ";", in a
// child process; the child's status says whether a case applied it. A case
// may still refuse the lone token (its statement is not all there).
void ExpectCase(const tolvane_test::TempDir& dir, int code, const std::string& leaf,
                bool has_case) {
  SCom tok;
  tok.Text = TextFor(leaf);
  tok.LineNo = 1;
  tok.ColNo = 1;
  tok.StmtStart = true;
  tok.ActionCode = code;
  tok.Leaf = leaf;
  SCom end;
  end.Text = ";";
  end.LineNo = 1;
  end.ColNo = 2;
  const std::vector<SCom> tokens = {tok, end};
  auto no_case = [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) == kNoCase; };
  auto some_case = [&no_case](int status) { return !no_case(status); };
  const auto apply = [&] {
    tolvane_test::COptionsHarness h;
    h.lex.CtrFileName = dir / "a.ctr";
    SetOptionDefaults(h.mo);
    std::exit(ApplyStatementToken(h.mo, h.lex, tokens, 0) ? 0 : kNoCase);
  };
  if (has_case) {
    EXPECT_EXIT(apply(), some_case, "") << "code " << code << " leaf " << leaf;
  } else {
    EXPECT_EXIT(apply(), no_case, "") << "code " << code << " leaf " << leaf;
  }
}

TEST(OptionsActionsDeathTest, EveryGrammarCodeHasItsCase) {
  tolvane_test::TempDir dir;
  tolvane_test::WriteFile(dir / "a.ctr", "x;\n");
  const std::vector<SCodedLeaf> leaves = CodedLeaves();
  ASSERT_GT(leaves.size(), 80u);  // the grammar was read
  for (const SCodedLeaf& l : leaves) ExpectCase(dir, l.Code, l.Leaf, true);
  // The check itself tells a missing case.
  ExpectCase(dir, 999, "imp_vs_org", false);
}

}  // namespace
