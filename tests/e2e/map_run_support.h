// Shared by the end-to-end tests of the SNP map and the genotype reading:
// a run on fixtures copied into a temporary folder, and the report blocks
// from the "SNP" block on.
#ifndef TOLVANE_TESTS_E2E_MAP_RUN_SUPPORT_H
#define TOLVANE_TESTS_E2E_MAP_RUN_SUPPORT_H

#include <string>
#include <vector>

#include "tests/support/run_binary_support.h"

namespace map_e2e {

const std::string kRule70(70, '-');
constexpr char kRemark[] =
    "Remark: SNPs are not sorted based on chromosome number and position!\n"
    "Sorting SNPs... done.\n";

// Copies the fixtures of data_dir into dir and runs a control file holding
// the given statements plus the output folder "out".
inline tolvane_test::RunResult RunFixtures(const std::string& data_dir,
                                           const tolvane_test::TempDir& dir,
                                           const std::vector<std::string>& fixtures,
                                           const std::string& statements) {
  for (const std::string& name : fixtures)
    tolvane_test::WriteFile(dir / name, tolvane_test::ReadFile(data_dir + name));
  tolvane_test::WriteFile(dir / "run.ctr", statements + "output_folder = \"out\";\n");
  return tolvane_test::RunTolvane({"run.ctr", "-o"}, dir.path());
}

// The text from the "SNP" rule to the end of the block whose title line
// holds last_title (its closing rule and empty line included);
// "(blocks not found)" or "(block end not found)" when a piece is missing.
inline std::string BlocksFromSNPTo(const std::string& text, const std::string& last_title) {
  const size_t begin = text.find(std::string(32, '-') + " SNP ");
  const size_t last = text.find(last_title);
  if (begin == std::string::npos || last == std::string::npos) return "(blocks not found)";
  const std::string closing = "\n" + kRule70 + "\n\n";
  const size_t end = text.find(closing, last);
  if (end == std::string::npos) return "(block end not found)";
  return text.substr(begin, end + closing.size() - begin);
}

}  // namespace map_e2e

#endif  // TOLVANE_TESTS_E2E_MAP_RUN_SUPPORT_H
