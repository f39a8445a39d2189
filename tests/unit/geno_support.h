// Test support of the genotype readers: exact-message matchers for death
// tests.
#ifndef TOLVANE_TESTS_UNIT_GENO_SUPPORT_H
#define TOLVANE_TESTS_UNIT_GENO_SUPPORT_H

#include <string>

namespace geno_test {

// A regular expression that matches `text` literally.
inline std::string RegexQuote(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string(".[]{}()\\*+?^$|").find(c) != std::string::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// What Abort(message) leaves on standard error, and nothing else.
inline std::string AbortText(const std::string& message) {
  return "^" + RegexQuote("Error - " + message + "Aborted.\n") + "$";
}

}  // namespace geno_test

#endif  // TOLVANE_TESTS_UNIT_GENO_SUPPORT_H
