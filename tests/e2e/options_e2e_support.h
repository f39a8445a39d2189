// Shared by the end-to-end tests of the options and the output folder: the
// small data set of tests/data/options and the error listing's layout.
#ifndef TOLVANE_TESTS_E2E_OPTIONS_E2E_SUPPORT_H
#define TOLVANE_TESTS_E2E_OPTIONS_E2E_SUPPORT_H

#include <string>

#include "tests/support/run_binary_support.h"

namespace options_e2e {

inline std::string FixturePath(const std::string& name) {
  return std::string(TOLVANE_SOURCE_DIR) + "/tests/data/options/" + name;
}

// Copies the SNP info and genotype files of the fixture into `dir`.
inline void CopyFixtureData(const std::string& dir) {
  for (const char* name : {"snp_info.txt", "genotypes.txt"})
    tolvane_test::WriteFile(dir + "/" + name, tolvane_test::ReadFile(FixturePath(name)));
}

// Statements naming the fixture's data; a run on them is valid.
constexpr const char* kDataStatements =
    "genotype_file = \"genotypes.txt\";\n"
    "snp_info_file = \"snp_info.txt\";\n"
    "parentage_test /off;\n";

constexpr const char* kClosingLines =
    "Error(s) detected in the control file!\nThere might be more errors.\n";

// The listing of one error in control file `ctr`: message line, an empty
// line, the source line and a caret under column `col`, then the closing
// lines.
inline std::string Listing(int line, const std::string& message, const std::string& source, int col,
                           const std::string& ctr = "a.ctr") {
  return "Line " + std::to_string(line) + " of \"" + ctr + "\" : " + message + "\n" + source +
         "\n" + std::string(static_cast<size_t>(col - 1), ' ') + "^\n" + kClosingLines;
}

// Standard output after the title banner (the banner's last line ends "' \n").
inline std::string AfterBanner(const std::string& out) {
  const std::string bottom = "' \n";
  const size_t pos = out.find(bottom);
  return pos == std::string::npos ? out : out.substr(pos + bottom.size());
}

}  // namespace options_e2e

#endif  // TOLVANE_TESTS_E2E_OPTIONS_E2E_SUPPORT_H
