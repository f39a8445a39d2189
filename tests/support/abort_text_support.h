// What a run that stops through Abort leaves on standard error, as plain text
// and as a regular expression for death tests.
#ifndef TOLVANE_TESTS_SUPPORT_ABORT_TEXT_SUPPORT_H
#define TOLVANE_TESTS_SUPPORT_ABORT_TEXT_SUPPORT_H

#include <string>

namespace tolvane_test {

// The standard error of Abort(message), and nothing else.
inline std::string AbortOutput(const std::string& message) {
  return "Error - " + message + "Aborted.\n";
}

// A regular expression that matches `text` literally.
inline std::string RegexQuote(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string(".[]{}()\\*+?^$|").find(c) != std::string::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// A regular expression matching exactly AbortOutput(message).
inline std::string AbortRegex(const std::string& message) {
  return "^" + RegexQuote(AbortOutput(message)) + "$";
}

}  // namespace tolvane_test

#endif  // TOLVANE_TESTS_SUPPORT_ABORT_TEXT_SUPPORT_H
