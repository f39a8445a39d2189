// The simulator's small preset (with a sex chromosome) run through the
// program, and the run scored. The scorer's figures are checked against a
// plain recount from the program's real output files, written here from the
// figures' definitions; and against what the simulated files alone predict:
// observed calls come back or go missing, and the family steps fill calls of
// the low-density and the added animals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/missing_warning_support.h"
#include "tests/support/parentage_warning_support.h"
#include "tests/support/run_binary_support.h"
#include "tools/score_truth.h"

namespace {

using score::SplitFields;
using tolvane_test::FileExists;
using tolvane_test::ReadFile;
using tolvane_test::RunProgram;
using tolvane_test::RunResult;
using tolvane_test::TempDir;

const std::string kSimTool = std::string(TOLVANE_TOOLS_DIR) + "/tolvane_sim";
const std::string kScoreTool = std::string(TOLVANE_TOOLS_DIR) + "/tolvane_score";
constexpr double kErrorRate = 0.001;  // the small preset's genotyping-error rate

std::vector<std::string> NonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!SplitFields(line).empty()) lines.push_back(line);
  }
  return lines;
}

// A simulated data set, read back from its files.
struct SimData {
  std::vector<std::string> snp;              // names, map order (snp_idx)
  std::vector<std::vector<int>> place;       // [chip][snp_idx]: place on the chip, 0 = not on it
  std::vector<std::string> animals;          // truth order
  std::map<std::string, int> chip;           // chip of the animal's genotype line, 0 = none
  std::map<std::string, std::string> truth;  // phased truth codes, map order
  // Observed calls in map order; '5' also where the animal's chip lacks the SNP.
  std::map<std::string, std::string> observed;
};

SimData ReadSimData(const std::string& dir) {
  SimData d;
  const std::vector<std::string> map_lines = NonEmptyLines(ReadFile(dir + "/snp_map.txt"));
  for (size_t i = 1; i < map_lines.size(); ++i) {
    const std::vector<std::string> f = SplitFields(map_lines[i]);
    d.snp.push_back(f[0]);
    d.place.resize(f.size() - 2);
    for (size_t chip = 1; chip + 2 < f.size(); ++chip)
      d.place[chip].push_back(std::stoi(f[chip + 2]));
  }
  const std::vector<std::string> ped_lines = NonEmptyLines(ReadFile(dir + "/truth_pedigree.txt"));
  for (size_t i = 1; i < ped_lines.size(); ++i) {
    const std::vector<std::string> f = SplitFields(ped_lines[i]);
    d.animals.push_back(f[0]);
    d.chip[f[0]] = std::stoi(f[7]);
  }
  const std::vector<std::string> hap_lines = NonEmptyLines(ReadFile(dir + "/truth_haplotypes.txt"));
  for (size_t i = 1; i < hap_lines.size(); ++i) {
    const std::vector<std::string> f = SplitFields(hap_lines[i]);
    d.truth[f[0]] = f[1];
  }
  for (size_t chip = 1; chip < d.place.size(); ++chip) {
    const std::string path = dir + "/genotypes_chip" + std::to_string(chip) + ".txt";
    const std::vector<std::string> lines = NonEmptyLines(ReadFile(path));
    for (size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> f = SplitFields(lines[i]);
      std::string& row = d.observed[f[0]];
      row.assign(d.snp.size(), '5');
      for (size_t s = 0; s < d.snp.size(); ++s) {
        if (d.place[chip][s] > 0) row[s] = f[2][static_cast<size_t>(d.place[chip][s] - 1)];
      }
    }
  }
  return d;
}

// Allele-2 dosage of a truth code (a male's single sex-chromosome allele
// counts twice, as his calls are written) and of an output call (-1 missing).
int TrueDosage(char code) {
  return code == '0' || code == '8' ? 0 : code == '3' || code == '4' ? 1 : 2;
}
int CallDosage(char call) {
  return call == '0' ? 0 : call == '1' || call == '3' || call == '4' ? 1 : call == '2' ? 2 : -1;
}

// What the scorer should print for one group, counted the plain way.
struct GroupCount {
  long animals = 0, written = 0, slots = 0, missing = 0, called = 0, agree = 0;
  double r2_sum = 0;
  long r2_snps = 0;
  long phased = 0, phase_right = 0;  // over every SNP
};

// Paternal allele of a phased output call (3: 1, 4: 2) or of a truth code
// (0 and 3: 1, 2 and 4: 2); 0 otherwise.
int Paternal(char code) {
  return code == '0' || code == '3' ? 1 : code == '2' || code == '4' ? 2 : 0;
}

struct SnpSums {
  double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
};

// Groups 0 high-density (chip 1), 1 low-density (the SNPs off their chip),
// 2 not genotyped; `written` holds each written animal's calls in map order.
std::vector<GroupCount> Recount(const SimData& d,
                                const std::map<std::string, std::string>& written) {
  std::vector<GroupCount> groups(3);
  std::vector<std::vector<SnpSums>> sums(3, std::vector<SnpSums>(d.snp.size()));
  for (const std::string& id : d.animals) {
    const int chip = d.chip.at(id);
    const int g = chip == 0 ? 2 : chip == 1 ? 0 : 1;
    const auto out = written.find(id);
    GroupCount& c = groups[static_cast<size_t>(g)];
    ++c.animals;
    c.written += out != written.end();
    for (size_t s = 0; out != written.end() && s < d.snp.size(); ++s) {
      const char call = out->second[s];
      if (call != '3' && call != '4') continue;
      ++c.phased;
      c.phase_right += Paternal(call) == Paternal(d.truth.at(id)[s]);
    }
    for (size_t s = 0; s < d.snp.size(); ++s) {
      if (g == 1 && d.place[static_cast<size_t>(chip)][s] > 0) continue;
      ++c.slots;
      const int call = out == written.end() ? -1 : CallDosage(out->second[s]);
      if (call < 0) {
        ++c.missing;
        continue;
      }
      const int truth = TrueDosage(d.truth.at(id)[s]);
      ++c.called;
      c.agree += call == truth;
      SnpSums& m = sums[static_cast<size_t>(g)][s];
      m.n += 1;
      m.sx += call;
      m.sy += truth;
      m.sxx += call * call;
      m.syy += truth * truth;
      m.sxy += call * truth;
    }
  }
  for (size_t g = 0; g < 3; ++g) {
    for (const SnpSums& m : sums[g]) {
      const double vy = m.n * m.syy - m.sy * m.sy;
      if (m.n < 2 || vy <= 0) continue;
      const double vx = m.n * m.sxx - m.sx * m.sx;
      const double cov = m.n * m.sxy - m.sx * m.sy;
      groups[g].r2_sum += vx <= 0 ? 0.0 : cov * cov / (vx * vy);
      ++groups[g].r2_snps;
    }
  }
  return groups;
}

std::string Share(long part, long whole) {
  if (whole == 0) return "na";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6f", static_cast<double>(part) / static_cast<double>(whole));
  return buf;
}

// key=value pairs of the scorer's last line.
std::map<std::string, std::string> ScoreKeys(const std::string& out) {
  const std::vector<std::string> lines = NonEmptyLines(out);
  std::map<std::string, std::string> keys;
  if (lines.empty()) return keys;
  for (const std::string& pair : SplitFields(lines.back())) {
    const size_t eq = pair.find('=');
    keys[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
  }
  return keys;
}

// Fields of a group's table row, counted from the end: [0] Phase_acc,
// [1] Phased, [2] SNPs_r2, [6] Scored.
std::vector<std::string> RowFromEnd(const std::string& out, const std::string& title) {
  for (const std::string& line : NonEmptyLines(out)) {
    if (line.compare(0, title.size() + 1, title + " ") != 0) continue;
    std::vector<std::string> f = SplitFields(line);
    return std::vector<std::string>(f.rbegin(), f.rend());
  }
  return {};
}

// Output calls in map order per animal, from the genotype files of a run;
// checks the layout on the way: header, identifier, chip, one call per SNP.
std::map<std::string, std::string> ReadWritten(const std::string& output, const SimData& d) {
  std::map<std::string, std::string> written;
  for (const char* name : {"genotypes_imp.txt", "genotypes_imp_chip0.txt"}) {
    if (!FileExists(output + "/" + name)) continue;
    const std::vector<std::string> lines = NonEmptyLines(ReadFile(output + "/" + name));
    EXPECT_FALSE(lines.empty()) << name;
    for (size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> f = SplitFields(lines[i]);
      EXPECT_EQ(f.size(), 3u) << lines[i].substr(0, 50);
      if (f.size() != 3) continue;
      EXPECT_EQ(std::stoi(f[1]), d.chip.at(f[0])) << f[0] << " in " << name;
      EXPECT_EQ(f[2].size(), d.snp.size()) << f[0];
      EXPECT_TRUE(written.emplace(f[0], f[2]).second) << f[0] << " written twice";
    }
  }
  return written;
}

// The run's SNP file lists every SNP of the map, in map order.
std::vector<std::string> OutputSnpNames(const std::string& output) {
  std::vector<std::string> names;
  const std::vector<std::string> lines = NonEmptyLines(ReadFile(output + "/snp_info.txt"));
  for (size_t i = 1; i < lines.size(); ++i) names.push_back(SplitFields(lines[i])[0]);
  return names;
}

// Number in the program's "%d ungenotyped individuals are added" line; 0
// when the line is absent.
int AddedAnimals(const std::string& out) {
  const size_t at = out.find(" ungenotyped individuals are added");
  if (at == std::string::npos) return 0;
  const size_t start = out.rfind('\n', at) + 1;
  return std::stoi(out.substr(start, at - start));
}

struct RunAndScore {
  RunResult run, score;
  std::map<std::string, std::string> written;
};

// A copy of the simulator's control file with another add_ungen statement
// and output folder, family imputation only: the figures below are those of
// the family steps, and the population stage's allele-frequency fill draws
// from a clock-seeded generator.
void WriteVariant(const std::string& dir, const std::string& ctr, const std::string& add_ungen,
                  const std::string& folder) {
  std::string text = ReadFile(dir + "/run.ctr");
  const size_t ungen = text.find("add_ungen;");
  const size_t out = text.find("\"run_output\"");
  ASSERT_NE(ungen, std::string::npos);
  ASSERT_NE(out, std::string::npos);
  text.replace(ungen, 10, add_ungen);
  text.replace(out, 12, "\"" + folder + "\"");
  text += "turnoff_pop;\n";
  tolvane_test::WriteFile(dir + "/" + ctr, text);
}

// One data set and two runs on it, made once for the suite. Both runs write
// the added animals in spite of their missing calls; the second writes them
// to a file of their own.
class SimScoreRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    sim_ =
        RunProgram(kSimTool, {"--preset", "small", "--sex-chromosome", "--seed", "5", "--out", "."},
                   dir_->path());
    if (sim_.exit_code != 0) return;
    data_ = std::make_unique<SimData>(ReadSimData(dir_->path()));
    WriteVariant(dir_->path(), "all.ctr", "add_ungen /output_min_call_rate = 0;", "all_output");
    WriteVariant(dir_->path(), "sep.ctr", "add_ungen /output_min_call_rate = 0 /save_sep;",
                 "sep_output");
    for (const char* name : {"all", "sep"}) {
      RunAndScore& r = runs_[name];
      const std::string ctr = std::string(name) + ".ctr";
      const std::string output = std::string(name) + "_output";
      r.run = tolvane_test::RunTolvane({ctr, "-o"}, dir_->path());
      r.score = RunProgram(kScoreTool, {output, "."}, dir_->path());
      r.written = ReadWritten(*dir_ / output, *data_);
    }
  }
  static void TearDownTestSuite() {
    runs_.clear();
    data_.reset();
    dir_.reset();
  }

  void SetUp() override {
    ASSERT_EQ(sim_.exit_code, 0) << sim_.err;
    for (const auto& [name, r] : runs_) {
      ASSERT_EQ(r.run.exit_code, 0) << name << "\n" << r.run.out << r.run.err;
      const std::string ne = "Warning: Ne is ignored because population imputation is off.\n";
      std::string err = r.run.err;
      if (err.compare(0, ne.size(), ne) == 0) err.erase(0, ne.size());
      ASSERT_EQ(tolvane_test::ErrBesideChangeWarning(tolvane_test::WithoutMismatchWarning(err)),
                tolvane_test::CallsLeftMissingWarningOf(*dir_ / (name + "_output")))
          << name;
      ASSERT_EQ(r.score.exit_code, 0) << name << "\n" << r.score.err;
    }
  }

  static const SimData& D() { return *data_; }
  static const RunAndScore& Run(const char* name) { return runs_.at(name); }

  static std::unique_ptr<TempDir> dir_;
  static RunResult sim_;
  static std::unique_ptr<SimData> data_;
  static std::map<std::string, RunAndScore> runs_;
};
std::unique_ptr<TempDir> SimScoreRun::dir_;
RunResult SimScoreRun::sim_;
std::unique_ptr<SimData> SimScoreRun::data_;
std::map<std::string, RunAndScore> SimScoreRun::runs_;

// Every figure of the scorer, for each group, is what a plain count over the
// run's real output files gives: the scorer reads the real layouts (header,
// padded identifiers, chip column, missing code 5, the sex chromosome's
// hemizygous males, the added animals with chip 0).
TEST_F(SimScoreRun, FiguresAreThoseOfThePlainRecountOfTheOutput) {
  EXPECT_EQ(OutputSnpNames(*dir_ / "all_output"), D().snp);
  const RunAndScore& r = Run("all");
  const std::vector<GroupCount> expected = Recount(D(), r.written);
  const std::map<std::string, std::string> keys = ScoreKeys(r.score.out);
  const char* const key_of[3] = {"hd", "ld", "ungen"};
  const char* const title_of[3] = {"high-density", "low-density", "not genotyped"};
  for (size_t g = 0; g < 3; ++g) {
    const GroupCount& c = expected[g];
    const std::string k = key_of[g];
    EXPECT_EQ(keys.at(k + "_animals"), std::to_string(c.animals)) << k;
    EXPECT_EQ(keys.at(k + "_imputed"), std::to_string(c.written)) << k;
    EXPECT_EQ(keys.at(k + "_concordance"), Share(c.agree, c.called)) << k;
    EXPECT_EQ(keys.at(k + "_missing"), Share(c.missing, c.slots)) << k;
    if (c.r2_snps == 0) {
      EXPECT_EQ(keys.at(k + "_r2"), "na") << k;
    } else {
      EXPECT_NEAR(std::stod(keys.at(k + "_r2")), c.r2_sum / static_cast<double>(c.r2_snps), 2e-6)
          << k;
    }
    EXPECT_EQ(keys.at(k + "_phased"), std::to_string(c.phased)) << k;
    EXPECT_EQ(keys.at(k + "_phase_acc"), Share(c.phase_right, c.phased)) << k;
    const std::vector<std::string> row = RowFromEnd(r.score.out, title_of[g]);
    ASSERT_EQ(row.size() >= 9, true) << r.score.out;
    EXPECT_EQ(row[0], Share(c.phase_right, c.phased)) << k;
    EXPECT_EQ(row[1], std::to_string(c.phased)) << k;
    EXPECT_EQ(row[2], std::to_string(c.r2_snps)) << k;
    EXPECT_EQ(row[6], std::to_string(c.slots)) << k;
  }
  EXPECT_EQ(expected[0].animals + expected[1].animals + expected[2].animals, 300);
  EXPECT_GT(expected[0].r2_snps, 4000);  // nearly every SNP varies among 130 animals
}

// The family steps keep every observed call, or set it missing when the
// checks find it in conflict (a refill may then differ from it; a phased
// heterozygote is the same call), and fill missing calls of the low-density
// and the added animals. The high-density animals' observed calls still
// show the simulated genotyping-error rate against the truth.
TEST_F(SimScoreRun, ObservedCallsAreKeptOrSetMissing) {
  const RunAndScore& r = Run("all");
  const int added = AddedAnimals(r.run.out);
  ASSERT_GT(added, 0) << "the data set should have ungenotyped parents to add";
  long written_added = 0;
  long changed = 0;
  for (const auto& [id, calls] : r.written) {
    const auto obs = D().observed.find(id);
    if (obs == D().observed.end()) {
      ++written_added;
      continue;
    }
    ASSERT_EQ(calls.size(), obs->second.size()) << id;
    for (size_t s = 0; s < calls.size(); ++s) {
      const char o = obs->second[s];
      const char v = calls[s] == '3' || calls[s] == '4' ? '1' : calls[s];
      changed += o != '5' && v != '5' && v != o;
    }
  }
  const std::string removed = "Genotypes updated to missing        : ";
  const size_t at = r.run.out.find(removed);
  ASSERT_NE(at, std::string::npos);
  const size_t open = r.run.out.find('(', at);
  EXPECT_LE(changed, std::stol(r.run.out.substr(open + 1)));
  EXPECT_EQ(written_added, added);
  EXPECT_EQ(r.written.size(), D().observed.size() + static_cast<size_t>(added));

  const std::map<std::string, std::string> keys = ScoreKeys(r.score.out);
  EXPECT_EQ(keys.at("ungen_imputed"), std::to_string(added));
  for (const char* k : {"ld", "ungen"}) {
    EXPECT_LT(std::stod(keys.at(std::string(k) + "_missing")), 1.0) << k;
    EXPECT_NE(keys.at(std::string(k) + "_concordance"), "na") << k;
  }
  long called = 0, wrong = 0;
  for (const auto& [id, calls] : D().observed) {
    if (D().chip.at(id) != 1) continue;
    for (size_t s = 0; s < calls.size(); ++s) {
      if (calls[s] == '5') continue;
      ++called;
      wrong += calls[s] - '0' != TrueDosage(D().truth.at(id)[s]);
    }
  }
  const double error_share = static_cast<double>(wrong) / static_cast<double>(called);
  EXPECT_GT(error_share, kErrorRate / 2);
  EXPECT_LT(error_share, kErrorRate * 2);
  // The checks remove more wrong calls than right ones.
  EXPECT_GT(std::stod(keys.at("hd_concordance")), 1.0 - error_share);
}

// The added animals count the same whether the run writes them among the
// others or, with /save_sep, to a file of their own.
TEST_F(SimScoreRun, AddedAnimalsScoreTheSameInEitherFile) {
  EXPECT_FALSE(FileExists(*dir_ / "all_output/genotypes_imp_chip0.txt"));
  ASSERT_TRUE(FileExists(*dir_ / "sep_output/genotypes_imp_chip0.txt"));
  EXPECT_EQ(Run("sep").written, Run("all").written);
  EXPECT_EQ(Run("sep").score.out, Run("all").score.out);
}

// `make demo` runs the program on the bundled example from its folder; the
// run completes and scores against the example's truth.
TEST(SimExampleRun, BundledExampleRunsAndScores) {
  TempDir dir;
  const std::string examples = std::string(TOLVANE_SOURCE_DIR) + "/examples";
  for (const char* name : {"demo.ctr", "pedigree.txt", "snp_map.txt", "genotypes_chip1.txt",
                           "genotypes_chip2.txt", "truth_pedigree.txt", "truth_haplotypes.txt"}) {
    tolvane_test::WriteFile(dir / name, ReadFile(examples + "/" + name));
  }
  const RunResult run = tolvane_test::RunTolvane({"demo.ctr", "-o"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  // The added ungenotyped animal keeps one call missing, which the run says
  // at its end.
  EXPECT_EQ(tolvane_test::ErrBesideChangeWarning(tolvane_test::WithoutMismatchWarning(run.err)),
            tolvane_test::CallsLeftMissingWarning(1, 265500));
  EXPECT_EQ(tolvane_test::CallsLeftMissingWarningOf(dir / "demo_output"),
            tolvane_test::CallsLeftMissingWarning(1, 265500));
  EXPECT_NE(run.out.find("Completed.\n"), std::string::npos);
  const RunResult score = RunProgram(kScoreTool, {"demo_output", "."}, dir.path());
  ASSERT_EQ(score.exit_code, 0) << score.err;
  const std::map<std::string, std::string> keys = ScoreKeys(score.out);
  EXPECT_EQ(keys.at("hd_imputed"), keys.at("hd_animals"));
  EXPECT_EQ(keys.at("ld_imputed"), keys.at("ld_animals"));
}

}  // namespace
