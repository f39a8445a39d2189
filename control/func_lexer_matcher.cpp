// Recursive, backtracking matcher of the token list against the grammar text.
// Its verdict is not used: what counts is what it leaves in the tokens (the
// action code of every match, the first error recorded on every token not
// matched since). The listed errors depend on every step below, so the steps
// follow one fixed scheme for all item types.
#include <cstdlib>
#include <string>
#include <vector>

#include "control/func_lexer.h"
#include "control/func_utilities.h"

namespace {

// Required items must be matched for their list to succeed.
bool IsRequired(int type) { return type == 2 || type == 3 || type == 4 || type == 5 || type >= 8; }
// Repeated items may match several times in a row.
bool IsRepeated(int type) { return type >= 6; }
// A pass that ends after an odd-typed (in-sequence) item is the last one.
bool IsInSequence(int type) { return type % 2 == 1; }

enum class EStep { Top, Try, Matched, Next, Repeat, EndOfPass, FinalCheck };

}  // namespace

bool CLex::MyTokenCmp(const std::string& text, const std::string& leaf) {
  if (leaf == "string") {
    // A lone double quote is an unclosed string, not an empty one. A NUL byte
    // would cut the name short wherever it is used.
    return text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
           text.find('\0') == std::string::npos;
  }
  const bool numeric = leaf.find("nume_") != std::string::npos;
  if (!numeric && leaf.find("inte_") == std::string::npos) return text == leaf;
  // A NUL byte is a token of its own; the number tests read C strings and
  // would take it for an empty text, which reads as 0.
  if (text.find('\0') != std::string::npos) return false;
  double lo, hi;
  GetTokenMinMax(leaf, lo, hi);
  if (numeric) return MyIsNumeric(text.c_str(), lo, hi);
  int value;  // the interpreter converts with the same function
  return MyIsInteger(text.c_str(), lo, hi, value);
}

void CLex::GetTokenMinMax(const std::string& leaf, double& lo, double& hi) {
  const std::size_t first = leaf.find('_');
  const std::size_t last = leaf.rfind('_');
  if (first == std::string::npos || first == last) {
    Abort("Unexpected error in GetTokenMinMax function!\n");
  }
  lo = std::strtod(leaf.substr(first + 1, last - first - 1).c_str(), nullptr);
  hi = std::strtod(leaf.substr(last + 1).c_str(), nullptr);
}

std::size_t CLex::GetClosingBracket(std::size_t open) const {
  int depth = 0;
  for (std::size_t i = open; i < GramBuf.size(); ++i) {
    if (GramBuf[i] == '{') {
      ++depth;
    } else if (GramBuf[i] == '}') {
      if (--depth == 0) return i;
    }
  }
  return GramBuf.size();
}

char CLex::GramAt(std::size_t pos) const { return pos < GramBuf.size() ? GramBuf[pos] : '\0'; }

bool CLex::IsGroupBody(std::size_t body) const {
  return GramAt(body) == '<' || GramAt(body) == '%';
}

std::string CLex::GetCommand(std::size_t body) const {
  if (GramAt(body) == '<') Abort("Unexpected error in GetCommand function!\n");
  if (body >= GramBuf.size()) return std::string();
  const std::size_t end = GramBuf.find('}', body);
  return GramBuf.substr(body, end == std::string::npos ? std::string::npos : end - body);
}

// Reads the items of the list starting at list_pos, up to the brace that
// closes the enclosing group or the end of the grammar text.
std::vector<CLex::SGramItem> CLex::ReadItemList(std::size_t list_pos) const {
  std::vector<SGramItem> items;
  std::size_t pos = list_pos;
  const std::size_t size = GramBuf.size();
  while (pos < size && (GramBuf[pos] == '<' || GramBuf[pos] == '%')) {
    SGramItem item;
    ++pos;
    if (pos < size && GramBuf[pos] >= '0' && GramBuf[pos] <= '9') item.Type = GramBuf[pos++] - '0';
    while (pos < size && GramBuf[pos] != '{') {
      const char letter = GramBuf[pos++];
      char* end = nullptr;
      const long value = std::strtol(GramBuf.c_str() + pos, &end, 10);
      pos = static_cast<std::size_t>(end - GramBuf.c_str());
      if (letter == 'A' || letter == 'a') item.Action = static_cast<int>(value);
      if (letter == 'E' || letter == 'e') item.Err = static_cast<int>(value);
    }
    item.Body = pos + 1;
    items.push_back(item);
    pos = GetClosingBracket(pos) + 1;
  }
  return items;
}

// Clears the errors of every token from Cursor on but the first one recorded,
// so that only that one is listed.
void CLex::ClearErrorsFromCursor() {
  if (Cursor == kNoToken) return;
  for (std::size_t i = Cursor; i < Tokens.size(); ++i) {
    if (i == FirstErr) continue;
    Tokens[i].ErrCode = 0;
    Tokens[i].Expected.clear();
  }
}

void CLex::MatchGrammar() {
  Cursor = Tokens.empty() ? kNoToken : 0;
  ErrCount = 0;
  FirstErr = kNoToken;
  MyLexer(0);
}

// Matches the item list at list_pos from Cursor on; true when every required
// item of the list matched. Moves Cursor past what it consumed (or back to
// where it entered when the list failed) and writes ActionCode, ErrCode and
// Expected of the tokens it tried.
bool CLex::MyLexer(std::size_t list_pos) {
  if (Cursor == kNoToken) return false;
  std::vector<SGramItem> items = ReadItemList(list_pos);
  const std::size_t entry = Cursor;
  const std::size_t n = items.size();
  std::size_t k = 0;
  int hits = 0;
  bool repeat = false;
  EStep step = n == 0 ? EStep::FinalCheck : EStep::Top;
  for (;;) {
    switch (step) {
      case EStep::Top: {
        const int type = items[k].Type;
        if (!items[k].Matched)
          step = EStep::Try;
        else if (type == 6 || type == 8)
          step = EStep::Try;
        else if (type == 7)
          step = EStep::Repeat;
        else
          step = EStep::Next;
        break;
      }
      case EStep::Try: {
        SGramItem& item = items[k];
        if (IsGroupBody(item.Body)) {
          const std::size_t saved = Cursor;
          if (MyLexer(item.Body)) {
            item.Matched = true;
            step = EStep::Matched;
          } else if (IsRepeated(item.Type)) {
            item.Matched = repeat;
            ++k;
            Cursor = saved;
            repeat = true;
            step = k < n ? EStep::Try : EStep::EndOfPass;
          } else {
            item.Matched = false;
            Cursor = saved;
            step = item.Type == 3 ? EStep::EndOfPass : EStep::Next;
          }
          break;
        }
        const std::string leaf = GetCommand(item.Body);
        if (Cursor == kNoToken) Abort("%s cannot be found in parameter file!\n", leaf.c_str());
        SCom& tok = Tokens[Cursor];
        if (MyTokenCmp(tok.Text, leaf)) {
          item.Matched = true;
          tok.ErrCode = 0;
          tok.Expected.clear();
          tok.ActionCode = item.Action;
          if (FirstErr == Cursor) FirstErr = kNoToken;
          Cursor = Cursor + 1 < Tokens.size() ? Cursor + 1 : kNoToken;
          step = Cursor == kNoToken ? EStep::EndOfPass : EStep::Matched;
          break;
        }
        if (tok.Expected.empty()) {
          tok.ErrCode = item.Err;
          tok.Expected = leaf;
        }
        if (FirstErr == kNoToken) FirstErr = Cursor;
        if (tok.StmtStart || item.Type == 3) {
          step = EStep::EndOfPass;
        } else if (IsRepeated(item.Type)) {
          item.Matched = repeat;
          ++k;
          repeat = false;
          step = k == n ? EStep::EndOfPass : EStep::Top;
        } else {
          item.Matched = false;
          step = EStep::Next;
        }
        break;
      }
      case EStep::Matched: {
        ++hits;
        const int type = items[k].Type;
        if (type == 4) {
          for (SGramItem& other : items) {
            if (other.Type == 4) other.Matched = true;
          }
          step = EStep::Next;
        } else if (type == 5) {
          for (std::size_t j = k + 1; j < n; ++j) {
            if (items[j].Type == 5) items[j].Matched = true;
          }
          step = EStep::Next;
        } else if (type == 6 || type == 7 || type == 8) {
          step = EStep::Repeat;
        } else {
          step = EStep::Next;
        }
        break;
      }
      case EStep::Next:
        if (items[k].Type == 9) {
          step = EStep::Repeat;
          break;
        }
        ++k;
        if (k == n)
          step = EStep::EndOfPass;
        else
          step = repeat ? EStep::Try : EStep::Top;
        break;
      case EStep::Repeat:
        repeat = items[k].Matched;
        if (repeat) {
          step = EStep::Try;
        } else {
          ++k;
          step = k == n ? EStep::EndOfPass : EStep::Top;
        }
        break;
      case EStep::EndOfPass:
        if ((k > 0 && IsInSequence(items[k - 1].Type)) || hits == 0) {
          step = EStep::FinalCheck;
        } else {
          hits = 0;
          k = 0;
          step = repeat ? EStep::Try : EStep::Top;
        }
        break;
      case EStep::FinalCheck:
        for (const SGramItem& item : items) {
          if (!IsRequired(item.Type) || item.Matched) continue;
          if (GramAt(item.Body) == '%') {
            ClearErrorsFromCursor();
            Cursor = kNoToken;
          } else {
            Cursor = entry;
          }
          return false;
        }
        return true;
    }
  }
}
