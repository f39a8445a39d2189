// Cuts the control file into tokens: words, one-character symbols and quoted
// strings, with comments removed. Knows nothing of statements beyond marking
// the first token after each ";".
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "control/func_lexer.h"
#include "support/func_utilities.h"

namespace {

// Letters, digits, ".", "-" and "_" run together into one word; every other
// byte that is not a blank is a symbol of its own.
bool IsWordChar(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

// Reads one stream character by character with one character of look-ahead
// and appends every finished token to the output list.
class CtrFileScanner {
 public:
  CtrFileScanner(FILE* f, std::vector<SCom>& out) : fp(f), tokens(out) {}

  void Run() {
    int c;
    while ((c = Read()) != EOF) Step(c);
    // Only an unclosed block comment inside quotes can leave a token open
    // (the file ends with a line feed); keep it so that it fails the grammar.
    if (collecting) Store();
  }

 private:
  int Read() {
    int c = getc(fp);
    if (c != EOF) ++col;
    return c;
  }
  int Peek() {
    int c = getc(fp);
    if (c != EOF) ungetc(c, fp);
    return c;
  }

  void Step(int c) {
    bool line_feed = false;
    if (c == '\n') {
      ++line;
      col = 0;
      in_line_comment = false;
      line_feed = true;
      c = ' ';
    } else if (c == '\r') {
      c = ' ';
    }
    int next = Peek();
    if (in_block_comment && c == '*' && next == '/') {
      Read();  // "*/" stands for one blank
      in_block_comment = false;
      c = ' ';
      next = Peek();
    } else if (in_block_comment || in_line_comment) {
      return;
    } else if (c == '/' && next == '*') {
      Read();  // block comments open also inside quotes
      in_block_comment = true;
      return;
    } else if (c == '/' && next == '/' && !in_quotes) {
      Read();
      in_line_comment = true;
      return;
    }
    if (!in_quotes && (c == ' ' || c == '\t')) return;

    if (!collecting) Start(c);
    if (in_quotes)
      StepInQuotes(c, next, line_feed);
    else
      StepOutsideQuotes(c, next);
  }

  void Start(int c) {
    collecting = true;
    text.clear();
    start_line = line;
    start_col = col;
    if (c == '"') in_quotes = true;
  }

  void StepInQuotes(int c, int next, bool line_feed) {
    if (line_feed) {
      // A quoted text never runs past its line; a quote opening the next
      // line is taken as the missing closing quote and dropped.
      Store();
      if (next == '"') Read();
      return;
    }
    text.push_back(static_cast<char>(c));
    if (next == '"') {
      text.push_back(static_cast<char>(Read()));
      Store();
    } else if (next == ';') {
      Store();
      tokens.back().QuoteCut = true;
    }
  }

  void StepOutsideQuotes(int c, int next) {
    text.push_back(static_cast<char>(c));
    if (!IsWordChar(c) || !IsWordChar(next)) Store();
  }

  void Store() {
    SCom tok;
    tok.Text = std::move(text);
    if (tok.Text.empty() || tok.Text[0] != '"') MyStrLwr(tok.Text);
    tok.LineNo = start_line;
    tok.ColNo = start_col;
    tokens.push_back(std::move(tok));
    text.clear();
    collecting = false;
    in_quotes = false;
  }

  FILE* fp;
  std::vector<SCom>& tokens;
  std::string text;
  int line = 1;
  int col = 0;
  int start_line = 0;
  int start_col = 0;
  bool collecting = false;
  bool in_quotes = false;
  bool in_block_comment = false;
  bool in_line_comment = false;
};

// Two ";" in a row, whatever stood between them, leave one ";" token.
void MergeSemicolons(std::vector<SCom>& tokens) {
  std::vector<SCom> kept;
  kept.reserve(tokens.size());
  for (SCom& tok : tokens) {
    if (tok.Text == ";" && !kept.empty() && kept.back().Text == ";") continue;
    kept.push_back(std::move(tok));
  }
  tokens.swap(kept);
}

void MarkStatementStarts(std::vector<SCom>& tokens) {
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    tokens[i].StmtStart = i == 0 || tokens[i - 1].Text == ";";
  }
}

// A UTF-8 byte-order mark, which some editors write at the start of a file,
// is no part of the text; anything else at the start is read as it stands.
void SkipByteOrderMark(FILE* fp) {
  const int c = getc(fp);
  if (c != 0xEF) {
    if (c != EOF) ungetc(c, fp);
    return;
  }
  if (getc(fp) == 0xBB && getc(fp) == 0xBF) return;
  rewind(fp);
}

}  // namespace

std::size_t CLex::StatementStart(std::size_t tok) const {
  while (tok > 0 && !Tokens[tok].StmtStart) --tok;
  return tok;
}

bool CLex::StatementHoldsSemicolonInQuotes(std::size_t start) const {
  for (std::size_t i = start; i < Tokens.size() && Tokens[i].Text != ";"; ++i)
    if (Tokens[i].QuoteCut && QuoteFollowsOnLine(i + 1)) return true;
  return false;
}

bool CLex::QuoteFollowsOnLine(std::size_t tok) const {
  const int line = Tokens[tok - 1].LineNo;
  for (std::size_t i = tok; i < Tokens.size() && Tokens[i].LineNo == line; ++i)
    if (!Tokens[i].Text.empty() && Tokens[i].Text[0] == '"') return true;
  return false;
}

void CLex::ReadCtrFile() {
  Tokens.clear();
  FILE* fp = Myfopen(CtrFileName.c_str(), "r");
  SkipByteOrderMark(fp);
  CtrFileScanner(fp, Tokens).Run();
  if (ferror(fp)) Abort("Read error!\n");
  MergeSemicolons(Tokens);
  MarkStatementStarts(Tokens);
  fclose(fp);
}
