// Population imputation on the simulator's small preset: invariants of the
// random fill and of the confidence mask, checked against a run that
// imputes nothing (its genotypes are the observed calls in map order).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::ReadFile;
using tolvane_test::RunProgram;
using tolvane_test::RunResult;
using tolvane_test::RunTolvane;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

// Fewer windows than the plan, for runs whose checks do not need them all.
constexpr const char* kFewWindows =
    "sw = 1 [100 0.5 0.9995] [20 0.5 0.9995];\nsw = 2 [20 0.5 0.9995];\n";

const std::string kSimTool = std::string(TOLVANE_TOOLS_DIR) + "/tolvane_sim";

struct ImpRow {
  int Chip = 0;
  std::string Calls;
};

// Parses genotypes_imp.txt after its header, one row per whitespace-separated "ID chip calls"
// line; a repeated ID keeps its last row.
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

// A trailing line feed gives no empty last element, so a file ending in "\n" yields only its real
// lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Calls without their phase: 3 and 4 read as 1.
std::string Unphased(std::string calls) {
  for (char& c : calls)
    if (c == '3' || c == '4') c = '1';
  return calls;
}

// The simulator runs once per suite, and two baseline runs share its folder: observed_ imputes
// nothing, and family_ has only the family steps. Each test compares its own run against these. If
// the simulator fails, the baselines stay empty and SetUp stops every test with the simulator's
// stderr.
class PopSim : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    // The fixed seed makes the simulated population, and so the expected counts below, the same on
    // every run.
    sim_ = RunProgram(kSimTool, {"--preset", "small", "--seed", "3", "--out", "."}, dir_->path());
    // Without a simulated run.ctr the baseline runs could not start, so they are skipped and SetUp
    // reports the failure.
    if (sim_.exit_code != 0) return;
    observed_ = Run("observed", "turnoff_fam;\nturnoff_pop;\n");
    family_ = Run("family", "turnoff_pop;\n");
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // Runs the simulator's control file with more statements into out_<name>.
  static std::map<std::string, ImpRow> Run(const std::string& name, const std::string& more,
                                           RunResult* result = nullptr) {
    // The simulator's control file must contain "\"run_output\"" (12 characters with its quotes).
    // Replacing it gives each run its own folder; for example, name "rf" writes into "out_rf", so
    // runs in the shared folder never overwrite each other.
    std::string text = ReadFile(*dir_ / "run.ctr");
    const size_t out = text.find("\"run_output\"");
    text.replace(out, 12, "\"out_" + name + "\"");
    // The extra statements go after the simulator's own, in a control file named after the run.
    WriteFile(*dir_ / (name + ".ctr"), text + more);
    const RunResult r = RunTolvane({name + ".ctr", "-o"}, dir_->path());
    if (result != nullptr) *result = r;
    // A failed run is recorded here but the imputed file is still read, so the caller's checks
    // fail visibly instead of stopping inside a static helper.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return ReadImp(*dir_ / ("out_" + name + "/genotypes_imp.txt"));
  }
  static std::string Path(const std::string& name) { return *dir_ / name; }

  void SetUp() override { ASSERT_EQ(sim_.exit_code, 0) << sim_.err; }

  static std::unique_ptr<TempDir> dir_;
  static RunResult sim_;
  static std::map<std::string, ImpRow> observed_;
  static std::map<std::string, ImpRow> family_;  // family imputation only
};

// Static members of the fixture need these definitions outside the class.
std::unique_ptr<TempDir> PopSim::dir_;
RunResult PopSim::sim_;
std::map<std::string, ImpRow> PopSim::observed_;
std::map<std::string, ImpRow> PopSim::family_;

TEST_F(PopSim, RandomFillCompletesTargetsAtReferenceSNPsAndLeavesOthersAlone) {
  RunResult r;
  // ref = 30 picks 30 reference animals; target = 2 makes the chip-2 animals targets, along with
  // the references.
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
  // The header line of ref_pop.txt also entered the map under "ID"; removing it leaves exactly the
  // reference animals.
  is_ref.erase("ID");
  ASSERT_EQ(is_ref.size(), 30u);
  // random_fill drops the pedigree: the fill starts from the observed calls.
  const size_t n = observed_.begin()->second.Calls.size();
  // SNPs where a reference animal has a call, and those where every
  // reference call is homozygous for allele 1.
  std::vector<bool> ref_called(n, false);
  std::vector<bool> all_allele1(n, true);
  for (const auto& [id, row] : observed_) {
    if (!is_ref.count(id)) continue;
    for (size_t k = 0; k < n; ++k) {
      // Call 5 is missing and takes no part in the reference frequencies.
      if (row.Calls[k] == '5') continue;
      ref_called[k] = true;
      if (row.Calls[k] != '0') all_allele1[k] = false;
    }
  }
  int targets = 0;
  for (const auto& [id, row] : filled) {
    const ImpRow& obs = observed_.at(id);
    // Targets are the reference animals plus every chip-2 animal; other genotyped animals must
    // come out exactly as observed.
    const bool target = is_ref.count(id) || row.Chip == 2;
    if (row.Chip == 0) continue;
    if (!target) {
      EXPECT_EQ(row.Calls, obs.Calls) << "non-target " << id;
      continue;
    }
    ++targets;
    for (size_t k = 0; k < n; ++k) {
      // Observed calls are never overwritten by the fill.
      if (obs.Calls[k] != '5') {
        ASSERT_EQ(row.Calls[k], obs.Calls[k]) << id << " SNP " << k;
        continue;
      }
      // With no reference call at the SNP there is no frequency to draw from, so the call may stay
      // missing.
      if (!ref_called[k]) continue;
      ASSERT_NE(row.Calls[k], '5') << id << " SNP " << k;
      ASSERT_TRUE(row.Calls[k] == '0' || row.Calls[k] == '1' || row.Calls[k] == '2');
      // When every reference call is 0, allele 1 has frequency one, so every draw must give 0.
      if (all_allele1[k]) {
        ASSERT_EQ(row.Calls[k], '0') << id << " SNP " << k;
      }
    }
  }
  // More than the 30 references shows that chip-2 animals were filled as well.
  EXPECT_GT(targets, 30);
}

// Two chromosomes with njob 8: each job builds its libraries on the cores
// the other leaves (as many as the machine has, up to four); with njob 2 on
// one thread each. The calls are the same (the clock-drawn fill hidden).
TEST_F(PopSim, LibrariesBuiltOnSpareCoresChangeNoCall) {
  // Per the test's comment, gp_thresh = 0.001 hides the clock-drawn fill, so only the
  // deterministic window fills are compared. The short window plan keeps both runs quick.
  const std::string more = "gp_thresh = 0.001;\n" + std::string(kFewWindows);
  const auto one_thread = Run("njob2", "njob = 2;\n" + more);
  const auto spare_cores = Run("njob8", "njob = 8;\n" + more);
  ASSERT_EQ(one_thread.size(), spare_cores.size());
  for (const auto& [id, row] : one_thread) EXPECT_EQ(row.Calls, spare_cores.at(id).Calls) << id;
}

TEST_F(PopSim, ConfidenceMaskOfOneHidesEveryCallThatWasNotObserved) {
  const auto masked = Run("gp", "gp_thresh = 1.0;\n" + std::string(kFewWindows));
  for (const auto& [id, row] : masked) {
    const ImpRow& obs = observed_.at(id);
    ASSERT_EQ(row.Calls.size(), obs.Calls.size());
    for (size_t k = 0; k < row.Calls.size(); ++k) {
      const char o = obs.Calls[k];
      const char c = row.Calls[k];
      // At threshold 1.0, only observed calls may appear: missing stays missing, a heterozygote
      // may be phased (3 or 4) or hidden, and a homozygote is kept or hidden.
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

// Observed calls keep their genotype: 0 and 2 as they are, 1 as 1, 3 or 4;
// calls that the Mendelian checks set missing are those the family-only run
// does not show.
void ExpectObservedKept(const std::map<std::string, ImpRow>& out,
                        const std::map<std::string, ImpRow>& observed,
                        const std::map<std::string, ImpRow>& family) {
  for (const auto& [id, row] : out) {
    if (observed.count(id) == 0) continue;  // added ungenotyped
    const std::string obs = observed.at(id).Calls;
    const std::string fam = Unphased(family.at(id).Calls);
    for (size_t k = 0; k < row.Calls.size(); ++k) {
      const char o = obs[k];
      const char c = row.Calls[k];
      // Calls that were missing, or that the family-only run changed (Mendelian checks), are not
      // checked. Comparing against the unphased family call lets a phased 3 or 4 match an observed
      // 1.
      if (o == '5' || fam[k] != o) continue;
      if (o == '0' || o == '2') {
        ASSERT_EQ(c, o) << id << " SNP " << k;
      }
      if (o == '1') {
        ASSERT_TRUE(c == '1' || c == '3' || c == '4') << id << " SNP " << k << " " << c;
      }
    }
  }
}

TEST_F(PopSim, WholePipelineKeepsObservedCallsAndCompletesTargetsAtReferenceSNPs) {
  const auto out = Run("both", "");
  ExpectObservedKept(out, observed_, family_);
  const size_t n = family_.begin()->second.Calls.size();
  std::vector<bool> ref_called(n, false);
  // SNPs called in any chip-1 animal of the family run are the ones the windows must complete in
  // every genotyped animal.
  for (const auto& [id, row] : family_)
    if (row.Chip == 1)
      for (size_t k = 0; k < n; ++k) ref_called[k] = ref_called[k] || row.Calls[k] != '5';
  long phased = 0;
  for (const auto& [id, row] : out) {
    if (row.Chip == 0) continue;
    for (size_t k = 0; k < n; ++k) {
      if (ref_called[k]) {
        ASSERT_NE(row.Calls[k], '5') << id << " SNP " << k;
      }
      // At least one phased call shows that the pipeline phased as well as filled.
      phased += row.Calls[k] == '3' || row.Calls[k] == '4';
    }
  }
  EXPECT_GT(phased, 0);
}

TEST_F(PopSim, NonTargetsAndSkippedChipsAreNotFilledByTheWindows) {
  // gp_thresh hides the allele-frequency fill (confidence 0) and nothing else
  // of the windows' fills (confidence 1 or more).
  const auto out = Run("skip", "ref = 30;\ntarget = 2;\nskip_chip = 2;\ngp_thresh = 0.001;\n" +
                                   std::string(kFewWindows));
  std::map<std::string, bool> is_ref;
  // The key is the text before the first space, so ref_pop.txt's header also adds "ID".
  for (const std::string& line : Lines(ReadFile(Path("out_skip/ref_pop.txt"))))
    is_ref[line.substr(0, line.find(' '))] = true;
  for (const auto& [id, row] : out) {
    // Reference animals and Chip 0 rows are passed over; any other animal must match the
    // family-only run apart from phase.
    if (row.Chip == 0 || is_ref.count(id)) continue;
    // Targets of chip 2 may lose their family phase, nothing else.
    EXPECT_EQ(Unphased(row.Calls), Unphased(family_.at(id).Calls)) << id << " on chip " << row.Chip;
  }
}

TEST_F(PopSim, WindowsAboveFifteenHundredSNPsPhaseButFillNothing) {
  RunResult r;
  const auto out = Run("mode2",
                       "sw = 1 [1600 0.5 0.9995];\nsw = 2 [1600 0.5 0.9995];\n"
                       "save_hap_info_segm;\ngp_thresh = 0.001;\n",
                       &r);
  long phased = 0;
  for (const auto& [id, row] : out) {
    const std::string fam = family_.at(id).Calls;
    // A window asked for 1600 SNPs runs with 1500, as the segment file's first line shows. It
    // changes no genotype, only the phase.
    ASSERT_EQ(Unphased(row.Calls), Unphased(fam)) << id;
    for (size_t k = 0; k < row.Calls.size(); ++k)
      phased += fam[k] == '1' && (row.Calls[k] == '3' || row.Calls[k] == '4');
  }
  EXPECT_GT(phased, 0) << "heterozygotes the family steps left unphased";
  const std::vector<std::string> lines =
      Lines(ReadFile(Path("out_mode2/segm_info_chip00_chr01.txt")));
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[0], "No. SNP in segment : 1500");
  EXPECT_EQ(lines[7].find_first_not_of(" 0"), std::string::npos) << "NoCand: " << lines[7];
  EXPECT_EQ(lines[8].find_first_not_of(" 0"), std::string::npos) << "NoHap: " << lines[8];
}

// The segment table of a window as the map predicts it: per segment the
// span's length ("%6.2f") and SNP count.
struct SNPLine {
  int Chr = 0;
  long Pos = 0;
  // A rank above 0 means the SNP is on that chip.
  std::vector<int> Rank;  // per chip
};

// The chip's SNPs on chr set the window ranks; its first and last entries are widened to the
// chromosome's ends. Windows start every size*(1-overlap) ranks, and the last is pinned to end at
// rank q-1. For example, size 40, overlap 0.5 and q = 100 give start ranks 0, 20, 40 and 60; the
// last runs 60-99. Lengths are in Mb, and counts include SNPs of every chip. The chip needs at
// least one SNP on chr.
std::vector<std::string> PredictSegments(const std::vector<SNPLine>& map, int chr, int chip,
                                         int size, double overlap) {
  std::vector<const SNPLine*> snps;
  for (const SNPLine& s : map)
    if (s.Chr == chr) snps.push_back(&s);
  std::vector<int> list;
  for (size_t k = 0; k < snps.size(); ++k)
    if (snps[k]->Rank[static_cast<size_t>(chip - 1)] > 0) list.push_back(static_cast<int>(k));
  const int q = static_cast<int>(list.size());
  list.front() = 0;
  list.back() = static_cast<int>(snps.size()) - 1;
  std::string lengths, counts;
  const double step = size * (1.0 - overlap);
  int prev = -1;
  for (int k = 0;; ++k) {
    int st = static_cast<int>(k * step + 0.5);
    // Rounding can repeat a start: for size 2 and overlap 0.65 the step is 0.7, so k = 1 and k = 2
    // both round to 1; the second start moves to 2.
    if (k > 0 && st <= prev) st = prev + 1;
    int en = st + size - 1;
    const bool last = en >= q - 1;
    if (last) {
      en = q - 1;
      // A single window (q <= size) keeps start 0 instead of going negative.
      if (k > 0) st = q - size;
    }
    const int a = list[static_cast<size_t>(st)];
    const int b = list[static_cast<size_t>(en)];
    char buf[32];
    snprintf(buf, sizeof buf, "  %6.2f",
             (snps[static_cast<size_t>(b)]->Pos - snps[static_cast<size_t>(a)]->Pos) / 1e6);
    lengths += buf;
    snprintf(buf, sizeof buf, "  %6d", b - a + 1);
    counts += buf;
    prev = st;
    if (last) break;
  }
  return {lengths, counts};
}

TEST_F(PopSim, SegmentSummaryFilesHoldTheTablesTheMapPredicts) {
  Run("segm",
      "save_hap_info_segm;\nsw = 1 [40 0.5 0.9995] [15 0.65 0.999];\nsw = 2 [10 0.5 0.9995];\n");
  std::vector<SNPLine> map;
  // The observed run's snp_info.txt gives the map; the header fails the numeric parse and is
  // skipped.
  for (const std::string& line : Lines(ReadFile(Path("out_observed/snp_info.txt")))) {
    std::istringstream f(line);
    std::string name;
    SNPLine s;
    int r = 0;
    if (!(f >> name >> s.Chr >> s.Pos)) continue;
    while (f >> r) s.Rank.push_back(r);
    // Only lines with a rank for both chips enter the map.
    if (s.Rank.size() == 2) map.push_back(s);
  }
  ASSERT_FALSE(map.empty());
  struct Window {
    int chip, size;
    double overlap;
    const char* similarity;
  };
  // The reported No. SNP is one less than the window size.
  const std::vector<Window> windows = {{1, 40, 0.5, "0.9995 (No. SNP: 39)"},
                                       {1, 15, 0.65, "0.999 (No. SNP: 14)"},
                                       {2, 10, 0.5, "0.9995 (No. SNP: 9)"}};
  for (int chr = 1; chr <= 2; ++chr) {
    for (int chip = 1; chip <= 2; ++chip) {
      char name[64];
      snprintf(name, sizeof name, "out_segm/segm_info_chip%02d_chr%02d.txt", chip, chr);
      const std::vector<std::string> lines = Lines(ReadFile(Path(name)));
      size_t at = 0;
      for (const Window& w : windows) {
        if (w.chip != chip) continue;
        const std::vector<std::string> want = PredictSegments(map, chr, chip, w.size, w.overlap);
        // Each window's block takes 11 lines: size at 0, similarity at 2, lengths at 5, SNP counts
        // at 6, candidates at 7 and distinct haplotypes at 8.
        ASSERT_LT(at + 8, lines.size()) << name;
        EXPECT_EQ(lines[at], "No. SNP in segment : " + std::to_string(w.size)) << name;
        EXPECT_EQ(lines[at + 2], std::string("Similarity thresh  : ") + w.similarity) << name;
        EXPECT_EQ(lines[at + 5], want[0]) << name << " window " << w.size;
        EXPECT_EQ(lines[at + 6], want[1]) << name << " window " << w.size;
        // Distinct haplotypes never outnumber the candidates.
        std::istringstream cand(lines[at + 7]);
        std::istringstream hap(lines[at + 8]);
        int c = 0, h = 0;
        while (cand >> c && hap >> h) EXPECT_LE(h, c) << name;
        at += 11;
      }
      // A file holds exactly its chip's windows, in the order of the sw statement.
      EXPECT_EQ(at, lines.size()) << name;
    }
  }
}

}  // namespace
