// cmake --install: the program, the simulator, the two scorers, the manual
// and the documents it links to land in a fresh prefix, and the installed
// programs run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::ListDir;
using tolvane_test::ReadFile;
using tolvane_test::RunProgram;
using tolvane_test::RunResult;
using tolvane_test::TempDir;

// Every file under `root`, as paths relative to it, folder by folder.
void ListTree(const std::string& root, const std::string& rel, std::vector<std::string>& out) {
  for (const std::string& name : ListDir(rel.empty() ? root : root + "/" + rel)) {
    const std::string path = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    if (stat((root + "/" + path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      ListTree(root, path, out);
    } else {
      out.push_back(path);
    }
  }
}

TEST(Install, PutsProgramsAndManualUnderThePrefix) {
  TempDir dir;
  const RunResult install = RunProgram(
      TOLVANE_CMAKE, {"--install", TOLVANE_TOOLS_DIR, "--prefix", dir / "prefix"}, dir.path());
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
  std::vector<std::string> files;
  ListTree(dir / "prefix", "", files);
  EXPECT_EQ(files, (std::vector<std::string>{
                       "bin/tolvane", "bin/tolvane_ptscore", "bin/tolvane_score", "bin/tolvane_sim",
                       "share/doc/tolvane/manual.md", "share/doc/tolvane/method.md",
                       "share/doc/tolvane/performance.md"}));
  // The manual with the documents its links lead to, each as in the tree.
  for (const char* doc : {"manual.md", "method.md", "performance.md"})
    EXPECT_EQ(ReadFile(dir / ("prefix/share/doc/tolvane/" + std::string(doc))),
              ReadFile(std::string(TOLVANE_SOURCE_DIR) + "/docs/" + doc))
        << doc;
  for (const char* program : {"tolvane", "tolvane_sim", "tolvane_score", "tolvane_ptscore"})
    EXPECT_EQ(tolvane_test::FileMode(dir / ("prefix/bin/" + std::string(program))) & 0100, 0100)
        << program;

  // The installed programs are the built ones: each answers as it should.
  const RunResult sim = RunProgram(dir / "prefix/bin/tolvane_sim", {}, dir.path());
  EXPECT_EQ(sim.exit_code, 1);
  EXPECT_NE(sim.err.find("usage: tolvane_sim --out DIR"), std::string::npos) << sim.err;
  for (const char* scorer : {"tolvane_score", "tolvane_ptscore"}) {
    const RunResult score = RunProgram(dir / ("prefix/bin/" + std::string(scorer)), {}, dir.path());
    EXPECT_EQ(score.exit_code, 1) << scorer;
    EXPECT_NE(score.err.find(std::string("usage: ") + scorer), std::string::npos) << score.err;
  }
  const RunResult program = RunProgram(dir / "prefix/bin/tolvane", {"missing.ctr"}, dir.path());
  EXPECT_EQ(program.exit_code, 1);
  EXPECT_EQ(program.err,
            "Error - Could not open [missing.ctr]; No such file or directory\nAborted.\n");
}

}  // namespace
