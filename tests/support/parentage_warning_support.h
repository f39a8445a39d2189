// Runs of data with wrong or unverifiable parents: the parentage test, on by
// default, warns about the mismatches it finds on standard error, and (when
// imputation follows and /remove_conflict is off) that imputation fills
// their progeny from them.
#ifndef TOLVANE_TESTS_SUPPORT_PARENTAGE_WARNING_SUPPORT_H
#define TOLVANE_TESTS_SUPPORT_PARENTAGE_WARNING_SUPPORT_H

#include <regex>
#include <string>

namespace tolvane_test {

// The warning that n mismatching links stay and feed imputation.
inline std::string KeptMismatchWarning(int n) {
  return "Warning: Imputation fills the progeny of the " + std::to_string(n) +
         " mismatches from their recorded parents; \"parentage_test /remove_conflict;\" cuts "
         "those links.\n";
}

// err without the parentage test's mismatch count line and the warning on
// the kept mismatches.
inline std::string WithoutMismatchWarning(const std::string& err) {
  static const std::regex line(
      "Warning: No\\. progeny-parent mismatches        : \\d+\n"
      "(Warning: Imputation fills the progeny of the \\d+ mismatches from their recorded "
      "parents; \"parentage_test /remove_conflict;\" cuts those links\\.\n)?");
  return std::regex_replace(err, line, "");
}

}  // namespace tolvane_test

#endif  // TOLVANE_TESTS_SUPPORT_PARENTAGE_WARNING_SUPPORT_H
