// Population imputation on the simulator's small preset: invariants of the
// random fill and of the confidence mask, checked against a run that
// imputes nothing (its genotypes are the observed calls in map order).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"

namespace {

using tolvane_test::ReadFile;
using tolvane_test::RunProgram;
using tolvane_test::RunResult;
using tolvane_test::RunTolvane;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

const std::string kSimTool = std::string(TOLVANE_TOOLS_DIR) + "/tolvane_sim";

struct ImpRow {
  int Chip = 0;
  std::string Calls;
};

std::map<std::string, ImpRow> ReadImp(const std::string& path) {
  std::map<std::string, ImpRow> rows;
  std::istringstream in(ReadFile(path));
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string id;
    ImpRow r;
    f >> id >> r.Chip >> r.Calls;
    rows[id] = r;
  }
  return rows;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

class PopSim : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    sim_ = RunProgram(kSimTool, {"--preset", "small", "--seed", "3", "--out", "."}, dir_->path());
    if (sim_.exit_code != 0) return;
    observed_ = Run("observed", "turnoff_fam;\nturnoff_pop;\n");
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // Runs the simulator's control file with more statements into out_<name>.
  static std::map<std::string, ImpRow> Run(const std::string& name, const std::string& more,
                                           RunResult* result = nullptr) {
    std::string text = ReadFile(*dir_ / "run.ctr");
    const size_t out = text.find("\"run_output\"");
    text.replace(out, 12, "\"out_" + name + "\"");
    WriteFile(*dir_ / (name + ".ctr"), text + more);
    const RunResult r = RunTolvane({name + ".ctr", "-o"}, dir_->path());
    if (result != nullptr) *result = r;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return ReadImp(*dir_ / ("out_" + name + "/genotypes_imp.txt"));
  }
  static std::string Path(const std::string& name) { return *dir_ / name; }

  void SetUp() override { ASSERT_EQ(sim_.exit_code, 0) << sim_.err; }

  static std::unique_ptr<TempDir> dir_;
  static RunResult sim_;
  static std::map<std::string, ImpRow> observed_;
};

std::unique_ptr<TempDir> PopSim::dir_;
RunResult PopSim::sim_;
std::map<std::string, ImpRow> PopSim::observed_;

TEST_F(PopSim, RandomFillCompletesTargetsAtReferenceSNPsAndLeavesOthersAlone) {
  RunResult r;
  const auto filled = Run("rf", "random_fill;\nref = 30;\ntarget = 2;\n", &r);
  EXPECT_NE(r.out.find("Method : Random fill (based on allele freq)\n"), std::string::npos);
  // Reference animals: the lines of ref_pop.txt after its header.
  std::map<std::string, bool> is_ref;
  for (const std::string& line : Lines(ReadFile(Path("out_rf/ref_pop.txt")))) {
    std::istringstream f(line);
    std::string id;
    f >> id;
    is_ref[id] = true;
  }
  is_ref.erase("ID");
  ASSERT_EQ(is_ref.size(), 30u);
  const size_t n = observed_.begin()->second.Calls.size();
  // SNPs where a reference animal has a call, and those where every
  // reference call is homozygous for allele 1.
  std::vector<bool> ref_called(n, false);
  std::vector<bool> all_allele1(n, true);
  for (const auto& [id, row] : observed_) {
    if (!is_ref.count(id)) continue;
    for (size_t k = 0; k < n; ++k) {
      if (row.Calls[k] == '5') continue;
      ref_called[k] = true;
      if (row.Calls[k] != '0') all_allele1[k] = false;
    }
  }
  int targets = 0;
  for (const auto& [id, row] : filled) {
    const ImpRow& obs = observed_.at(id);
    const bool target = is_ref.count(id) || row.Chip == 2;
    if (row.Chip == 0) continue;
    if (!target) {
      EXPECT_EQ(row.Calls, obs.Calls) << "non-target " << id;
      continue;
    }
    ++targets;
    for (size_t k = 0; k < n; ++k) {
      if (obs.Calls[k] != '5') {
        ASSERT_EQ(row.Calls[k], obs.Calls[k]) << id << " SNP " << k;
        continue;
      }
      if (!ref_called[k]) continue;
      ASSERT_NE(row.Calls[k], '5') << id << " SNP " << k;
      ASSERT_TRUE(row.Calls[k] == '0' || row.Calls[k] == '1' || row.Calls[k] == '2');
      if (all_allele1[k]) {
        ASSERT_EQ(row.Calls[k], '0') << id << " SNP " << k;
      }
    }
  }
  EXPECT_GT(targets, 30);
}

TEST_F(PopSim, ConfidenceMaskOfOneHidesEveryCallThatWasNotObserved) {
  const auto masked = Run("gp", "gp_thresh = 1.0;\n");
  for (const auto& [id, row] : masked) {
    const ImpRow& obs = observed_.at(id);
    ASSERT_EQ(row.Calls.size(), obs.Calls.size());
    for (size_t k = 0; k < row.Calls.size(); ++k) {
      const char o = obs.Calls[k];
      const char c = row.Calls[k];
      if (o == '5') {
        ASSERT_EQ(c, '5') << id << " SNP " << k;
      } else if (o == '1') {
        ASSERT_TRUE(c == '1' || c == '3' || c == '4' || c == '5') << id << " SNP " << k;
      } else {
        ASSERT_TRUE(c == o || c == '5') << id << " SNP " << k;
      }
    }
  }
}

}  // namespace
