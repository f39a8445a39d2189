// Helpers shared by the control-file reader tests: write a control file into
// a fresh temporary folder and describe tokens compactly for comparison.
#ifndef TOLVANE_TESTS_UNIT_LEX_SUPPORT_H
#define TOLVANE_TESTS_UNIT_LEX_SUPPORT_H

#include <string>
#include <vector>

#include "control/func_lexer.h"
#include "tests/support/run_binary_support.h"

namespace lex_test {

using tolvane_test::TempDir;

// "text line:col", " S" when the token opens a statement, " A<code>", and,
// when the token holds an error, " E<code> <expected leaf>".
inline std::string Describe(const SCom& tok) {
  std::string s = tok.Text + " " + std::to_string(tok.LineNo) + ":" + std::to_string(tok.ColNo);
  if (tok.StmtStart) s += " S";
  s += " A" + std::to_string(tok.ActionCode);
  if (tok.ErrCode != 0 || !tok.Expected.empty()) {
    s += " E" + std::to_string(tok.ErrCode) + " " + tok.Expected;
  }
  return s;
}

inline std::vector<std::string> DescribeAll(const std::vector<SCom>& tokens) {
  std::vector<std::string> out;
  for (const SCom& tok : tokens) out.push_back(Describe(tok));
  return out;
}

// Tokenizes text as a control file; with match set, also matches it against
// the grammar. The CLex keeps the file name, so listings can reread it.
inline void Lex(CLex& lex, const TempDir& dir, const std::string& text, bool match) {
  lex.CtrFileName = dir / "test.ctr";
  tolvane_test::WriteFile(lex.CtrFileName, text);
  lex.ReadCtrFile();
  if (match) {
    lex.MakeUpGramBuf();
    lex.MatchGrammar();
  }
}

}  // namespace lex_test

#endif  // TOLVANE_TESTS_UNIT_LEX_SUPPORT_H
