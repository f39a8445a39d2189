// Shared helpers of the pedigree unit tests: pedigree files in a temporary
// folder, a reader run with its standard output, exact-message matchers for
// death tests.
#ifndef TOLVANE_TESTS_UNIT_PED_SUPPORT_H
#define TOLVANE_TESTS_UNIT_PED_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/func_pedigree.h"
#include "tests/support/abort_text_support.h"
#include "tests/support/run_binary_support.h"

namespace ped_test {

// Pedigree files in a fresh folder and the reader run on them.
class PedFixture : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ / name;
    tolvane_test::WriteFile(path, text);
    return path;
  }
  // Standard output of the reader on the files.
  std::string Read(CPed& ped, const std::vector<std::string>& files, EDataFormat fmt = std_format) {
    testing::internal::CaptureStdout();
    ped.ReadPedigreeAndRecode(static_cast<int>(files.size()), files, fmt);
    return testing::internal::GetCapturedStdout();
  }
  // One std file "ped.txt" with a header line and the given data lines.
  std::string ReadStd(CPed& ped, const std::string& data_lines) {
    return Read(ped, {Write("ped.txt", "ID SIRE DAM SEX\n" + data_lines)});
  }

  tolvane_test::TempDir dir_;
};

// The "Pedigree" block around the given count lines, with the reader's
// own step time.
inline std::string PedigreeBlock(const CPed& ped, const std::string& lines) {
  return std::string(30, '-') + " Pedigree " + std::string(30, '-') + "\n" + lines +
         std::string(61, '-') + " " + ped.Timer.GetText() + "\n\n";
}

}  // namespace ped_test

#endif  // TOLVANE_TESTS_UNIT_PED_SUPPORT_H
