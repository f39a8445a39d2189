// Inside the statement interpreter of CMO::ReadCtrFile: the defaults, the
// value rules shared by the statements, and the end-of-reading steps. Only the
// control/Tolvane_* sources and the tests include this.
#ifndef TOLVANE_CONTROL_TOLVANE_CTRFILE_H
#define TOLVANE_CONTROL_TOLVANE_CTRFILE_H

#include <string>
#include <vector>

class CMO;
class CImpute;
class CLex;
struct SCom;

// Error codes of the statement interpreter (texts in the lexer's error table).
enum ECtrError {
  kErrParse = 1,
  kErrNotInteger = 4,
  kErrFileName = 6,
  kErrFolderName = 7,
  kErrTooManyValues = 8,
  kErrRepeatedChip = 9,
  kErrRepeatedChr = 10,
  kErrInvalidValue = 11,
  kErrMaxWindow = 12,
  kErrMinWindow = 13,
  kErrRepeatedFile = 14,
  kErrIllegal = 25,
  kErrPathTooLong = 37,
  kErrTextTooLong = 38,
  kErrTitleTooLong = 45,
};

// Every option of CMO and of the objects linked into it gets its default.
void SetOptionDefaults(CMO& mo);
// The imputation options' defaults alone, for an engine made on its own.
void SetImputeDefaults(CImpute& imp);

// Applies the action code of tokens[i] to mo, as the statement interpreter
// does for each token in turn; false when the interpreter has no case for
// the code (a grammar that gives such a code is a fault of the program).
bool ApplyStatementToken(CMO& mo, CLex& lex, const std::vector<SCom>& tokens, size_t i);

// The end-of-reading steps that precede CMO::CheckParam1.
void FinishReading(CMO& mo);

// Reads the values of control-file tokens. Every refusal is listed with the
// token's line and caret and ends the run with exit status 1.
class CTokenValues {
 public:
  explicit CTokenValues(CLex& lex) : lex_(lex) {}

  [[noreturn]] void Stop(const SCom& tok, int code) const;
  // The token's text; lower-cased unless it is quoted.
  static std::string WorkText(const SCom& tok);
  // An integer in the range of the grammar leaf the token matched
  // ("inte_<lo>_<hi>"), stored as the value the check accepted.
  int Integer(const SCom& tok) const;
  double Real(const SCom& tok) const;
  // The text between the quotes (empty for a lone quote).
  static std::string Unquoted(const SCom& tok);

  // A file name: at most 1000 characters, trimmed, not empty, '\' read as '/'.
  std::string FileName(const SCom& tok) const;
  // The output folder: as a file name, plus one final '/', no "//", and never
  // the working directory or a folder above it.
  std::string FolderName(const SCom& tok) const;
  // An option text of at most 1000 characters, cleaned, not empty.
  std::string OptionText(const SCom& tok) const;
  // A free text (title, shell command) of at most 1000 characters.
  std::string BoundedText(const SCom& tok, int too_long_code) const;

 private:
  CLex& lex_;
};

// True when a folder name, read relative to the working directory, names the
// working directory itself or only folders above it ("." , "x/..", "../..", "/").
bool NamesWorkingDirOrAbove(const std::string& folder);

#endif  // TOLVANE_CONTROL_TOLVANE_CTRFILE_H
