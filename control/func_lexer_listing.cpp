// Lists control-file errors in one fixed form: "Line %d of \"%s\" : " (the
// line and the control file) and the message,
// the source line, and a caret under the offending token. Everything here runs
// before the report file exists, so it reaches standard error only.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/func_lexer.h"
#include "support/func_utilities.h"

namespace {

constexpr const char* kClosingLines =
    "Error(s) detected in the control file!\nThere might be more errors.\n";
// Said once per statement, after its last listed error, when a ";" inside
// quotes ended the statement: the errors it causes do not say so.
constexpr const char* kSemicolonInQuotesNote =
    "A quoted text cannot hold a \";\": the \";\" inside the quotes ends the statement.\n";

// Writes a source line byte for byte, NUL bytes included.
void WriteAsRead(const std::string& line) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t nul = line.find('\0', start);
    Warn("%s", line.substr(start, nul - start).c_str());
    if (nul == std::string::npos) return;
    Warn("%c", '\0');
    start = nul + 1;
  }
}

}  // namespace

bool CLex::GetSelfErrMsg(const std::string& leaf, std::string& msg) {
  if (leaf == "string") {
    msg = "The variable must be a string";
    return true;
  }
  const bool numeric = leaf.find("nume_") != std::string::npos;
  if (!numeric && leaf.find("inte_") == std::string::npos) return false;
  double lo, hi;
  GetTokenMinMax(leaf, lo, hi);
  char buf[128];  // two %g or %d numbers always fit
  if (numeric) {
    std::snprintf(buf, sizeof buf, "The specified value must be a numeric between %g and %g", lo,
                  hi);
  } else {
    std::snprintf(buf, sizeof buf, "The specified value must be an integer between %d and %d",
                  static_cast<int>(lo), static_cast<int>(hi));
  }
  msg = buf;
  return true;
}

bool CLex::ReadSourceLine(int line_no, std::string& line) const {
  FILE* fp = Myfopen(CtrFileName.c_str(), "r");
  int current = 1;
  line.clear();
  bool found = false;
  int c;
  while ((c = getc(fp)) != EOF) {
    if (current == line_no) line.push_back(static_cast<char>(c));
    if (c == '\n') {
      if (current == line_no) {
        found = true;
        break;
      }
      ++current;
    }
  }
  fclose(fp);
  return found;
}

void CLex::PrintError(const SCom& tok, bool caret, bool stop, int code, const char* fmt, ...) {
  if (code == -1) return;
  ++ErrCount;
  std::string msg;
  if (!tok.Expected.empty() && GetSelfErrMsg(tok.Expected, msg)) {
    Warn("Line %d of \"%s\" : Error - %s\n", tok.LineNo, CtrFileName.c_str(), msg.c_str());
  } else {
    Warn("Line %d of \"%s\" : %s", tok.LineNo, CtrFileName.c_str(), GetErrMsg(code));
  }
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);

  std::string line;
  if (ReadSourceLine(tok.LineNo, line)) WriteAsRead(line);
  if (caret) {
    for (int i = 1; i < tok.ColNo; ++i) Warn(" ");
    Warn("^");
  }
  Warn("\n");

  if (stop) {
    Warn("%s", kClosingLines);
    StopRun(1);
  }
}

int CLex::ListErrors() {
  for (std::size_t i = 0; i < Tokens.size(); ++i) {
    if (Tokens[i].ErrCode == 0) continue;
    Cursor = i;
    PrintError(Tokens[i], true, false, Tokens[i].ErrCode, "\n");
    if (IsLastErrorOfStatement(i) && StatementHoldsSemicolonInQuotes(StatementStart(i)))
      Warn("%s", kSemicolonInQuotesNote);
  }
  Cursor = kNoToken;
  return ErrCount;
}

bool CLex::IsLastErrorOfStatement(std::size_t tok) const {
  for (std::size_t i = tok + 1; i < Tokens.size() && !Tokens[i].StmtStart; ++i)
    if (Tokens[i].ErrCode != 0) return false;
  return true;
}

void CLex::RunLex() {
  ReadCtrFile();
  MakeUpGramBuf();
  MatchGrammar();
  if (ListErrors() != 0) {
    Warn("%s", kClosingLines);
    StopRun(1);
  }
}

void CLex::ReleaseCtrMem() {
  Tokens.clear();
  Tokens.shrink_to_fit();
  GramBuf.clear();
  GramBuf.shrink_to_fit();
  FreeMem();
}
