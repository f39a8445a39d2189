// Text cleaning, the number tests of the control-file grammar, and the
// rounding and division rules used for every share and count.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/func_utilities.h"

namespace {

// Unlike the blank tests of the reading code, this one also takes the line feed, so a whole read
// line with its end can be trimmed.
bool IsTrimBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The characters of a number: digits and at most one each of ".", "e", "-".
// At least one digit is needed, so "-", "." or "e" alone is no number.
bool HasNumberCharacters(const char* s) {
  int dots = 0, exps = 0, minus = 0, digits = 0;
  for (const char* p = s; *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9') {
      ++digits;
      continue;
    }
    if (*p == '.') {
      ++dots;
    } else if (*p == 'e') {
      ++exps;
    } else if (*p == '-') {
      ++minus;
    } else {
      return false;
    }
  }
  // Positions are not checked and "+" or "E" are refused. "1.5e-3" passes, "1E5" fails, and "1-2"
  // passes here, where strtod then reads 1.
  return digits > 0 && dots <= 1 && exps <= 1 && minus <= 1;
}

bool InRange(double value, double lo, double hi) {
  // Equal bounds turn the check off. For example, lo = hi = 0 accepts any value.
  if (std::fabs(lo - hi) < 1e-12) return true;
  return lo <= value && value <= hi;
}

}  // namespace

// Tabs, line feeds and carriage returns become blanks, runs of blanks shrink to one, and leading
// and trailing blanks go. For example, "\t a\n\nb " becomes "a b".
void MakeCleanString(std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(c);
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  s.swap(out);
}

void MakeCleanString(char* s) {
  std::string text(s);
  MakeCleanString(text);
  // The cleaned text is never longer than s, so copying it back in place fits.
  memcpy(s, text.c_str(), text.size() + 1);
}

int TrimLeftRight(std::string& s) {
  size_t begin = 0;
  while (begin < s.size() && IsTrimBlank(s[begin])) ++begin;
  size_t end = s.size();
  while (end > begin && IsTrimBlank(s[end - 1])) --end;
  s = s.substr(begin, end - begin);
  return static_cast<int>(s.size());
}

int TrimLeftRight(char* s) {
  std::string text(s);
  const int len = TrimLeftRight(text);
  memcpy(s, text.c_str(), text.size() + 1);
  return len;
}

void MyStrLwr(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

void MyStrLwr(char* s) {
  for (char* p = s; *p != '\0'; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
}

char* Mystrdup(const char* s) {
  const size_t len = strlen(s);
  char* copy = new char[len + 1];
  memcpy(copy, s, len + 1);
  return copy;
}

bool MyIsNumeric(const char* s, double lo, double hi) {
  if (!HasNumberCharacters(s)) return false;
  return InRange(strtod(s, nullptr), lo, hi);
}

bool MyIsInteger(const char* s, double lo, double hi, int& value) {
  if (!MyIsNumeric(s, lo, hi)) return false;
  const double v = strtod(s, nullptr);
  // Range is tested before the cast, so only values that fit an int are converted. "3.0" gives 3,
  // and "3.5" returns false with value unchanged.
  if (!(v >= static_cast<double>(INT_MIN) && v <= static_cast<double>(INT_MAX))) return false;
  const int truncated = static_cast<int>(v);
  if (std::fabs(v - truncated) > 1e-12) return false;
  value = truncated;
  return true;
}

bool MyIsInteger(const char* s, double lo, double hi) {
  int ignored = 0;
  return MyIsInteger(s, lo, hi, ignored);
}

int MyStrLen_WS(const char* s) {
  int count = 0;
  for (const char* p = s; *p != '\0'; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\n') ++count;
  return count;
}

int MyNoChar(const char* s, char c) {
  int count = 0;
  for (const char* p = s; *p != '\0'; ++p)
    if (*p == c) ++count;
  return count;
}

int MyStrCmp(const char* a, const char* b) {
  const int r = strcmp(a, b);
  // strcmp's result is reduced to -1, 0 or 1.
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

double Divide(double a, double b) {
  // A divisor within 1e-12 of zero gives 0 instead of an infinity or NaN. For example, Divide(5,
  // 0) is 0.
  if (std::fabs(b) < 1e-12) return 0.0;
  return a / b;
}

int MyRound(double x) {
  // Adding 0.5 and then truncating toward zero rounds 2.5 to 3. Negative values follow the same
  // steps: -2.7 gives -2.2 and so -2.
  const double shifted = x + 0.5;
  if (std::isnan(shifted)) return 0;  // no int stands for it; converting would be undefined
  if (shifted >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (shifted <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(shifted);
}

std::string ShownChar(char c) {
  // Visible characters are shown as they are. All others are shown in hexadecimal; for example, a
  // tab is shown as \x09.
  if (isgraph(static_cast<unsigned char>(c)) != 0) return std::string(1, c);
  return Format("\\x%02X", static_cast<unsigned char>(c));
}
