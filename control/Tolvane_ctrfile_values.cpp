// The value rules of the control-file statements: numbers, file names, the
// output folder and free texts. The grammar has already checked the form of
// every value; the rules here check what it cannot (lengths, emptiness).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "control/Tolvane_ctrfile.h"
#include "control/func_lexer.h"
#include "support/func_folder.h"
#include "support/func_utilities.h"

namespace {

void BackslashesToSlashes(std::string& s) { std::replace(s.begin(), s.end(), '\\', '/'); }

// Empty parts are dropped, so "a//b/" gives {"a", "b"} and "/x" gives {"x"}. A leading '/'
// therefore leaves no trace here, and callers must read it from the text themselves.
std::vector<std::string> SplitOnSlash(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

// Returns true when nothing but ".." parts remain, including when no parts remain at all. For
// example, "a/../.." keeps {".."} and gives true, while "a/b/.." keeps {"a"} and gives false.
bool NamesWorkingDirOrAbove(const std::string& folder) {
  const bool absolute = !folder.empty() && folder[0] == '/';
  std::vector<std::string> kept;  // after "." dropped and "x/.." cancelled
  for (const std::string& part : SplitOnSlash(folder)) {
    if (part == ".") continue;
    // A ".." cancels only a real name before it, so "../.." keeps both parts, and the folder stays
    // above the working directory.
    if (part == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (part == ".." && absolute) {
      continue;  // "/.." is "/"
    } else {
      kept.push_back(part);
    }
  }
  // std::all_of is true on an empty list, which is how ".", "x/.." and "/" are caught.
  return std::all_of(kept.begin(), kept.end(), [](const std::string& p) { return p == ".."; });
}

void CTokenValues::Stop(const SCom& tok, int code) const {
  lex_.PrintError(tok, true, true, code, "\n");
  StopRun(1);  // PrintError ends the run itself when asked to stop
}

// A token whose text starts with '"' keeps its case, so quoted file names and titles reach the run
// as typed.
std::string CTokenValues::WorkText(const SCom& tok) {
  std::string text(tok.Text);
  if (text.empty() || text[0] != '"') MyStrLwr(text);
  return text;
}

// The bounds come from the name of the grammar leaf. On refusal Stop never returns, so the 0 start
// value is never handed back.
int CTokenValues::Integer(const SCom& tok) const {
  double lo = 0.0;
  double hi = 0.0;
  CLex::GetTokenMinMax(tok.Leaf, lo, hi);
  int value = 0;
  if (!MyIsInteger(WorkText(tok).c_str(), lo, hi, value)) Stop(tok, kErrNotInteger);
  return value;
}

// There is no end check on strtod, since the grammar has already fixed the number's form; "1E-3"
// is lower-cased and read as 0.001.
double CTokenValues::Real(const SCom& tok) const { return strtod(WorkText(tok).c_str(), nullptr); }

// The first and last characters are dropped without being looked at: "\"abc\"" gives "abc", and a
// one-character text gives "".
std::string CTokenValues::Unquoted(const SCom& tok) {
  const std::string text(tok.Text);
  if (text.size() < 2) return std::string();
  return text.substr(1, text.size() - 2);
}

std::string CTokenValues::FileName(const SCom& tok) const {
  std::string name = Unquoted(tok);
  // The length is checked before trimming, so surrounding spaces count toward kMaxNameLen.
  if (static_cast<int>(name.size()) > kMaxNameLen) Stop(tok, kErrPathTooLong);
  // A zero result from TrimLeftRight means nothing is left after trimming, so a name of spaces
  // alone is refused.
  if (TrimLeftRight(name) == 0) Stop(tok, kErrFileName);
  BackslashesToSlashes(name);
  return name;
}

std::string CTokenValues::FolderName(const SCom& tok) const {
  std::string folder = Unquoted(tok);
  if (static_cast<int>(folder.size()) > kMaxNameLen) Stop(tok, kErrPathTooLong);
  if (TrimLeftRight(folder) == 0) Stop(tok, kErrFolderName);
  BackslashesToSlashes(folder);
  // Normalising comes before the test, so the test sees the folder in the form it will be used.
  // For example, "out/.." is refused, and "../out" is accepted.
  NormaliseFolderName(folder);
  if (NamesWorkingDirOrAbove(folder)) Stop(tok, kErrIllegal);
  return folder;
}

std::string CTokenValues::OptionText(const SCom& tok) const {
  std::string text = Unquoted(tok);
  // The length is tested on the raw text and emptiness after cleaning, so a text that
  // MakeCleanString empties gets kErrInvalidValue.
  if (static_cast<int>(text.size()) > kMaxNameLen) Stop(tok, kErrTextTooLong);
  MakeCleanString(text);
  if (text.empty()) Stop(tok, kErrInvalidValue);
  return text;
}

// There is no trimming and no emptiness test, so an empty title or command passes. The caller
// picks the error code for an overlong text.
std::string CTokenValues::BoundedText(const SCom& tok, int too_long_code) const {
  std::string text = Unquoted(tok);
  if (static_cast<int>(text.size()) > kMaxNameLen) Stop(tok, too_long_code);
  return text;
}
