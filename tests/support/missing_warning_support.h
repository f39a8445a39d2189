// The warning a complete run ends with when calls of a genotype file are
// left missing, built from the file the run wrote.
#ifndef TOLVANE_TESTS_SUPPORT_MISSING_WARNING_SUPPORT_H
#define TOLVANE_TESTS_SUPPORT_MISSING_WARNING_SUPPORT_H

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace tolvane_test {

// The warning for `missing` of `calls` calls of `file_name` ("" when none).
inline std::string CallsLeftMissingWarning(long long missing, long long calls,
                                           const std::string& file_name = "genotypes_imp.txt") {
  if (missing == 0) return "";
  char share[32];
  snprintf(share, sizeof share, "%.4f", 100.0 * static_cast<double>(missing) / calls);
  return "Warning: " + std::string(share) + "% of the calls in \"" + file_name +
         "\" are left missing (" + std::to_string(missing) + " of " + std::to_string(calls) +
         ").\n\n";
}

// The warning for one genotype file of `folder`, its calls counted from the
// file itself: the header, then one line per animal whose last word is its
// calls. "" when the file is missing or has no missing call.
inline std::string CallsLeftMissingWarningOfFile(const std::string& folder,
                                                 const std::string& file_name) {
  std::ifstream in(folder + "/" + file_name);
  std::string line;
  std::getline(in, line);
  long long missing = 0, calls = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word, last;
    while (words >> word) last = word;
    calls += static_cast<long long>(last.size());
    for (char c : last) missing += c == '5';
  }
  return CallsLeftMissingWarning(missing, calls, file_name);
}

// What a run says at its end of the calls left missing in the genotype files
// of its output folder.
inline std::string CallsLeftMissingWarningOf(const std::string& folder) {
  return CallsLeftMissingWarningOfFile(folder, "genotypes_imp.txt") +
         CallsLeftMissingWarningOfFile(folder, "genotypes_imp_chip0.txt");
}

}  // namespace tolvane_test

#endif  // TOLVANE_TESTS_SUPPORT_MISSING_WARNING_SUPPORT_H
