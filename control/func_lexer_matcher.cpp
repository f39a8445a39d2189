// Recursive, backtracking matcher of the token list against the grammar text.
// Its verdict is not used: what counts is what it leaves in the tokens (the
// action code of every match, the first error recorded on every token not
// matched since). The listed errors depend on every step below, so the steps
// follow one fixed scheme for all item types.
#include <cstdlib>
#include <string>
#include <vector>

#include "control/func_lexer.h"
#include "support/func_utilities.h"

namespace {

// Item kinds: the digit before an item's body in the grammar text.
constexpr int kAnyOrder = 0;
constexpr int kInSequence = 1;
constexpr int kRequiredAnyOrder = 2;
constexpr int kRequiredInSequence = 3;
constexpr int kAlternative = 4;        // required as a set: one of them matching is enough
constexpr int kRequiredSetOnward = 5;  // required as a set: a match covers the later ones
constexpr int kRepeatedAnyOrder = 6;
constexpr int kRepeatedInSequence = 7;
constexpr int kRequiredRepeatedAnyOrder = 8;
constexpr int kRequiredRepeatedInSequence = 9;
static_assert(kAnyOrder == 0 && kInSequence == 1 && kRequiredAnyOrder == 2 &&
                  kRequiredRepeatedInSequence == 9,
              "item kinds are the digits of the grammar text");

// Required items must be matched for their list to succeed.
bool IsRequired(int kind) {
  return kind == kRequiredAnyOrder || kind == kRequiredInSequence || kind == kAlternative ||
         kind == kRequiredSetOnward || kind >= kRequiredRepeatedAnyOrder;
}
// Repeated items may match several times in a row.
bool IsRepeated(int kind) { return kind >= kRepeatedAnyOrder; }
// A pass that ends after an in-sequence item (odd kinds) is the last one.
bool IsInSequence(int kind) { return kind % 2 == 1; }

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
// where it entered when the list failed) and writes ActionCode, Leaf, ErrCode
// and Expected of the tokens it tried. One method per step of the scheme.
bool CLex::MyLexer(std::size_t list_pos) {
  if (Cursor == kNoToken) return false;
  SPass pass;
  pass.Items = ReadItemList(list_pos);
  pass.Entry = Cursor;
  EStep step = pass.Items.empty() ? EStep::FinalCheck : EStep::Top;
  for (;;) {
    switch (step) {
      case EStep::Top:
        step = StepTop(pass);
        break;
      case EStep::Try:
        step = IsGroupBody(pass.Items[pass.K].Body) ? StepTryGroup(pass) : StepTryLeaf(pass);
        break;
      case EStep::Matched:
        step = StepMatched(pass);
        break;
      case EStep::Next:
        step = StepNext(pass);
        break;
      case EStep::Repeat:
        step = StepRepeat(pass);
        break;
      case EStep::EndOfPass:
        step = StepEndOfPass(pass);
        break;
      case EStep::FinalCheck:
        return FinalCheck(pass);
    }
  }
}

// An item already matched: repeated any-order kinds try again, a repeated
// in-sequence one goes to Repeat, the others are done.
CLex::EStep CLex::StepTop(SPass& p) const {
  const SGramItem& item = p.Items[p.K];
  if (!item.Matched) return EStep::Try;
  if (item.Type == kRepeatedAnyOrder || item.Type == kRequiredRepeatedAnyOrder) return EStep::Try;
  if (item.Type == kRepeatedInSequence) return EStep::Repeat;
  return EStep::Next;
}

// A group item: its own item list, matched from the cursor.
CLex::EStep CLex::StepTryGroup(SPass& p) {
  SGramItem& item = p.Items[p.K];
  const std::size_t saved = Cursor;
  if (MyLexer(item.Body)) {
    item.Matched = true;
    return EStep::Matched;
  }
  Cursor = saved;
  if (IsRepeated(item.Type)) {
    item.Matched = p.Repeat;
    ++p.K;
    p.Repeat = true;
    return p.K < p.Items.size() ? EStep::Try : EStep::EndOfPass;
  }
  item.Matched = false;
  return item.Type == kRequiredInSequence ? EStep::EndOfPass : EStep::Next;
}

// A leaf item against the token at the cursor: a match writes the token's
// codes and moves on; a miss records the first error on the token.
CLex::EStep CLex::StepTryLeaf(SPass& p) {
  SGramItem& item = p.Items[p.K];
  const std::string leaf = GetCommand(item.Body);
  // No token left: the file ended inside its last statement.
  if (Cursor == kNoToken)
    Abort(
        "%s cannot be found in parameter file!\n"
        "The control file \"%s\" ends inside the statement that starts in line %d.\n",
        leaf.c_str(), CtrFileName.c_str(), Tokens[StatementStart(Tokens.size() - 1)].LineNo);
  SCom& tok = Tokens[Cursor];
  if (MyTokenCmp(tok.Text, leaf)) {
    item.Matched = true;
    tok.ErrCode = 0;
    tok.Expected.clear();
    tok.ActionCode = item.Action;
    tok.Leaf = leaf;
    if (FirstErr == Cursor) FirstErr = kNoToken;
    Cursor = Cursor + 1 < Tokens.size() ? Cursor + 1 : kNoToken;
    return Cursor == kNoToken ? EStep::EndOfPass : EStep::Matched;
  }
  if (tok.Expected.empty()) {
    tok.ErrCode = item.Err;
    tok.Expected = leaf;
  }
  if (FirstErr == kNoToken) FirstErr = Cursor;
  if (tok.StmtStart || item.Type == kRequiredInSequence) return EStep::EndOfPass;
  if (IsRepeated(item.Type)) {
    item.Matched = p.Repeat;
    ++p.K;
    p.Repeat = false;
    return p.K == p.Items.size() ? EStep::EndOfPass : EStep::Top;
  }
  item.Matched = false;
  return EStep::Next;
}

// A match: alternatives and onward sets count as matched together; repeated
// kinds go on to Repeat.
CLex::EStep CLex::StepMatched(SPass& p) const {
  ++p.Hits;
  const int kind = p.Items[p.K].Type;
  if (kind == kAlternative) {
    for (SGramItem& other : p.Items)
      if (other.Type == kAlternative) other.Matched = true;
    return EStep::Next;
  }
  if (kind == kRequiredSetOnward) {
    for (std::size_t j = p.K + 1; j < p.Items.size(); ++j)
      if (p.Items[j].Type == kRequiredSetOnward) p.Items[j].Matched = true;
    return EStep::Next;
  }
  if (kind == kRepeatedAnyOrder || kind == kRepeatedInSequence || kind == kRequiredRepeatedAnyOrder)
    return EStep::Repeat;
  return EStep::Next;
}

CLex::EStep CLex::StepNext(SPass& p) const {
  if (p.Items[p.K].Type == kRequiredRepeatedInSequence) return EStep::Repeat;
  ++p.K;
  if (p.K == p.Items.size()) return EStep::EndOfPass;
  return p.Repeat ? EStep::Try : EStep::Top;
}

CLex::EStep CLex::StepRepeat(SPass& p) const {
  p.Repeat = p.Items[p.K].Matched;
  if (p.Repeat) return EStep::Try;
  ++p.K;
  return p.K == p.Items.size() ? EStep::EndOfPass : EStep::Top;
}

// The list is done after an in-sequence item or a pass without a match;
// otherwise another pass starts from the first item.
CLex::EStep CLex::StepEndOfPass(SPass& p) const {
  if ((p.K > 0 && IsInSequence(p.Items[p.K - 1].Type)) || p.Hits == 0) return EStep::FinalCheck;
  p.Hits = 0;
  p.K = 0;
  return p.Repeat ? EStep::Try : EStep::Top;
}

// The first required item not matched fails the list: the cursor goes back
// to the list's entry, or, for an item marked '%', past the end with the
// errors after it cleared.
bool CLex::FinalCheck(const SPass& p) {
  for (const SGramItem& item : p.Items) {
    if (!IsRequired(item.Type) || item.Matched) continue;
    if (GramAt(item.Body) == '%') {
      ClearErrorsFromCursor();
      Cursor = kNoToken;
    } else {
      Cursor = p.Entry;
    }
    return false;
  }
  return true;
}
