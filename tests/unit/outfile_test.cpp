// Result files written under a temporary name: nothing under the file's own
// name until Commit, the complete file after it, nothing left when the file
// is given up, and a failed write ends the run naming the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/func_outfile.h"
#include "tests/support/abort_text_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::AbortRegex;
using tolvane_test::FileExists;
using tolvane_test::ListDir;
using tolvane_test::ReadFile;
using tolvane_test::TempDir;

TEST(OutFile, AppearsUnderItsNameOnlyWhenComplete) {
  TempDir dir;
  const std::string path = dir / "genotypes_imp.txt";
  COutFile out(path, 16);
  fprintf(out.Stream(), "%s\n", "header");
  out.Write("0125\n", 5);
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"genotypes_imp.txt.tmp"});
  out.Commit();
  EXPECT_EQ(ReadFile(path), "header\n0125\n");
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"genotypes_imp.txt"});
  out.Commit();  // nothing more to do
  EXPECT_EQ(ReadFile(path), "header\n0125\n");
}

TEST(OutFile, GivenUpWithoutCommitLeavesNothing) {
  TempDir dir;
  {
    COutFile out(dir / "snp_info.txt");
    fprintf(out.Stream(), "partial");
  }
  EXPECT_TRUE(ListDir(dir.path()).empty());
  COutFile never_opened;
  EXPECT_FALSE(never_opened.IsOpen());
  never_opened.Commit();
}

TEST(OutFileDeathTest, FailedWriteNamesTheFileAndTheReason) {
  TempDir dir;
  const std::string path = dir / "stat_snp.txt";
  const auto write_to_full_disk = [&path] {
    COutFile out(path);
    // The stream's descriptor is pointed at a full device, as a full disk.
    FILE* full = fopen("/dev/full", "w");
    if (full == nullptr || dup2(fileno(full), fileno(out.Stream())) < 0) exit(3);
    fprintf(out.Stream(), "%s\n", "line");
    out.Commit();
  };
  EXPECT_EXIT(write_to_full_disk(), testing::ExitedWithCode(1),
              AbortRegex("Could not write [" + path + "]; No space left on device\n"));
}

}  // namespace
