// The pieces of the output folder: the default name, the folder permission,
// the refusal of names that mean the working directory or a folder above it,
// and the control-file copy that may never overwrite what it copies.
#include <gtest/gtest.h>

#include <string>

#include "control/Tolvane.h"
#include "control/Tolvane_ctrfile.h"
#include "support/func_folder.h"
#include "support/func_utilities.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::ReadFile;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

TEST(OptionsFolder, DefaultNameFromTheControlFile) {
  const struct {
    const char* ctr;
    const char* folder;
  } cases[] = {{"/data/trial.b.ctr", "r_trial.b"},
               {"setup", "r_setup"},
               {"dir.x/run", "r_run"},
               {"a.ctr", "r_a"},
               {"../up/x.y.z", "r_x.y"}};
  for (const auto& c : cases) {
    std::string folder = "earlier";
    GetOutPutFolderName(c.ctr, folder);
    EXPECT_EQ(folder, c.folder) << c.ctr;
  }
}

TEST(OptionsFolder, FolderPermissionAddsExecuteWhereReadOrWrite) {
  const struct {
    int file;
    int folder;
  } cases[] = {{0600, 0700}, {0644, 0755}, {0640, 0750}, {0400, 0500},
               {0602, 0703}, {0666, 0777}, {0620, 0730}};
  for (const auto& c : cases) EXPECT_EQ(FolderPermission(c.file), c.folder) << c.file;
}

TEST(OptionsFolder, NamesOfTheWorkingDirectoryOrAbove) {
  const struct {
    const char* name;
    bool refused;
  } cases[] = {{"./", true},       {"../", true},     {"x/../", true},  {"x/./../../", true},
               {"/", true},        {"/../", true},    {"../../", true}, {"./out/", false},
               {"../out/", false}, {"out/./", false}, {"/tmp/", false}, {"x/../y/", false},
               {"a/b/../", false}};
  for (const auto& c : cases) EXPECT_EQ(NamesWorkingDirOrAbove(c.name), c.refused) << c.name;
}

// Copying a file onto itself would empty it before a byte is read.
TEST(OptionsFolder, ControlFileIsNeverCopiedOntoItself) {
  TempDir dir;
  const std::string ctr = dir / "a.ctr";
  WriteFile(ctr, "genotype_file = \"g.txt\";\n");
  CMO mo;
  mo.OutputFolder = dir.path() + "/";
  ::testing::internal::CaptureStderr();
  mo.BackupCtrFile(ctr.c_str());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Warning: The control file is not copied into the output folder, because the copy "
            "would overwrite \"" +
                dir.path() + "/a.ctr\".\n");
  EXPECT_EQ(ReadFile(ctr), "genotype_file = \"g.txt\";\n");

  // Another name of the same folder is caught as well.
  mo.OutputFolder = dir.path() + "/./";
  ::testing::internal::CaptureStderr();
  mo.BackupCtrFile(ctr.c_str());
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ReadFile(ctr), "genotype_file = \"g.txt\";\n");
}

TEST(OptionsFolder, ControlFileCopyIsByteIdentical) {
  TempDir dir;
  const std::string text = "title = \"x\";\r\n\tgenotype_file = \"g.txt\"; // \xe9\n";
  WriteFile(dir / "a.ctr", text);
  mkdir((dir / "out").c_str(), 0700);
  CMO mo;
  mo.OutputFolder = dir / "out/";
  mo.BackupCtrFile((dir / "a.ctr").c_str());
  EXPECT_EQ(ReadFile(dir / "out/a.ctr"), text);
  EXPECT_EQ(tolvane_test::FileMode(dir / "out/a.ctr"), OutputPermission);
}

}  // namespace
