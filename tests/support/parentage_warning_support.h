// Runs of data with wrong or unverifiable parents: the parentage test, on by
// default, warns about the mismatches it finds on standard error.
#ifndef TOLVANE_TESTS_SUPPORT_PARENTAGE_WARNING_SUPPORT_H
#define TOLVANE_TESTS_SUPPORT_PARENTAGE_WARNING_SUPPORT_H

#include <regex>
#include <string>

namespace tolvane_test {

// err without the parentage test's mismatch count line.
inline std::string WithoutMismatchWarning(const std::string& err) {
  static const std::regex line("Warning: No\\. progeny-parent mismatches        : \\d+\n");
  return std::regex_replace(err, line, "");
}

}  // namespace tolvane_test

#endif  // TOLVANE_TESTS_SUPPORT_PARENTAGE_WARNING_SUPPORT_H
