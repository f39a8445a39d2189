// The accuracy scorer on hand-made truths and outputs whose figures are
// known: perfect imputation, known numbers of wrong and missing calls, a
// known dosage r2, and the refusal of outputs that do not fit the truth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/run_binary_support.h"
#include "tools/score_run.h"

namespace {

using tolvane_test::TempDir;
using tolvane_test::WriteFile;

// Four SNPs a..d; chip 2 carries b and d. H1, H2 on chip 1, L1 on chip 2,
// U1 and U2 not genotyped.
const char kMap[] =
    "SNP_Name Chr Position chip_1 chip_2\n"
    "a 1 100 1 0\n"
    "b 1 200 2 1\n"
    "c 1 300 3 0\n"
    "d 1 400 4 2\n";
const char kPedigree[] =
    "ID Sex Cohort Sire Dam RecordedSire RecordedDam Chip\n"
    "H1 M 0 0 0 0 0 1\n"
    "H2 F 0 0 0 0 0 1\n"
    "L1 F 1 H1 H2 H1 H2 2\n"
    "U1 M 1 H1 H2 H1 H2 0\n"
    "U2 F 1 H1 H2 H1 H2 0\n";
// Dosages a..d: H1 0 1 1 2, H2 2 1 0 1, L1 1 0 2 1, U1 0 2 1 1, U2 2 2 1 0.
const char kHaplotypes[] =
    "ID Haplotypes\n"
    "H1 0342\n"
    "H2 2304\n"
    "L1 3024\n"
    "U1 0234\n"
    "U2 4420\n";
// The program's output lists the SNPs in another order: d c b a.
const char kOutputSnps[] =
    "SNPID                                              Chr      BPPos  chip_1  chip_2\n"
    "d                                                    1        400       4       2\n"
    "c                                                    1        300       3       0\n"
    "b                                                    1        200       2       1\n"
    "a                                                    1        100       1       0\n";

struct Folders {
  TempDir truth, output;
};

// Calls are given per animal in the output's SNP order (d c b a).
void WriteCase(const Folders& f, const std::vector<std::pair<std::string, std::string>>& calls) {
  WriteFile(f.truth / "snp_map.txt", kMap);
  WriteFile(f.truth / "truth_pedigree.txt", kPedigree);
  WriteFile(f.truth / "truth_haplotypes.txt", kHaplotypes);
  WriteFile(f.output / "snp_info.txt", kOutputSnps);
  std::string text = "ID                              Chip Calls...\n";
  for (const auto& [id, line] : calls) {
    const int chip = id[0] == 'H' ? 1 : id[0] == 'L' ? 2 : 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%-30s %4d ", id.c_str(), chip);
    text += buf + line + "\n";
  }
  WriteFile(f.output / "genotypes_imp.txt", text);
}

// Perfect calls in output order, U2 absent.
std::vector<std::pair<std::string, std::string>> PerfectCalls() {
  return {{"H1", "2110"}, {"H2", "1012"}, {"L1", "1201"}, {"U1", "1120"}};
}

// The perfect calls with one animal's line replaced.
std::vector<std::pair<std::string, std::string>> PerfectCallsBut(const std::string& animal,
                                                                 const std::string& line) {
  std::vector<std::pair<std::string, std::string>> calls = PerfectCalls();
  for (auto& [id, calls_of_id] : calls) {
    if (id == animal) calls_of_id = line;
  }
  return calls;
}

TEST(ScoreGroups, KnownCallsGiveKnownFigures) {
  struct Case {
    const char* what;
    const char* animal;
    const char* line;  // replaces the animal's perfect line
    int group;
    double concordance, missing;
  };
  const Case cases[] = {
      {"perfect", "H1", "2110", score::kGroupHd, 1.0, 0.0},
      {"one wrong call of eight", "H1", "2100", score::kGroupHd, 7.0 / 8.0, 0.0},
      {"one missing call of eight", "H2", "1015", score::kGroupHd, 1.0, 1.0 / 8.0},
      {"a half-known call is missing", "H2", "1019", score::kGroupHd, 1.0, 1.0 / 8.0},
      {"phased heterozygotes count as 1", "H1", "2340", score::kGroupHd, 1.0, 0.0},
      {"a wrong call on the animal's own chip is not scored", "L1", "2221", score::kGroupLd, 1.0,
       0.0},
      {"one wrong call of two off the chip", "L1", "1001", score::kGroupLd, 0.5, 0.0},
      {"an absent animal is missing throughout", "U1", "1120", score::kGroupUngenotyped, 1.0, 0.5},
  };
  for (const Case& c : cases) {
    Folders f;
    WriteCase(f, PerfectCallsBut(c.animal, c.line));
    const std::vector<score::GroupScore> s =
        score::ScoreRun(f.output.path(), f.truth.path()).groups;
    const score::GroupScore& g = s[static_cast<size_t>(c.group)];
    EXPECT_DOUBLE_EQ(g.concordance, c.concordance) << c.what;
    EXPECT_DOUBLE_EQ(g.missing_share, c.missing) << c.what;
  }
}

TEST(ScoreGroups, PerfectImputationScoresOne) {
  Folders f;
  WriteCase(f, PerfectCalls());
  const std::vector<score::GroupScore> s = score::ScoreRun(f.output.path(), f.truth.path()).groups;
  EXPECT_EQ(s[score::kGroupHd].truth_animal_ct, 2u);
  EXPECT_EQ(s[score::kGroupHd].slot_ct, 8u);
  EXPECT_DOUBLE_EQ(s[score::kGroupHd].mean_r2, 1.0);
  EXPECT_EQ(s[score::kGroupHd].r2_snp_ct, 3u);          // b is 1 in both animals
  EXPECT_EQ(s[score::kGroupLd].slot_ct, 2u);            // a and c
  EXPECT_TRUE(std::isnan(s[score::kGroupLd].mean_r2));  // one animal: no r2
  EXPECT_EQ(s[score::kGroupUngenotyped].truth_animal_ct, 2u);
  EXPECT_EQ(s[score::kGroupUngenotyped].imputed_animal_ct, 1u);
  EXPECT_EQ(s[score::kGroupUngenotyped].slot_ct, 8u);
  EXPECT_EQ(s[score::kGroupUngenotyped].missing_ct, 4u);
}

// Phase accuracy: the share of output 3/4 calls whose paternal allele is the
// true one, per group, and for the animals whose recorded parents are both
// genotyped (L1 and U1 here, not H1 or H2).
TEST(ScoreGroups, PhaseAccuracyComparesPaternalAlleles) {
  struct Case {
    const char* what;
    const char* animal;
    const char* line;
    int group;
    uint64_t phased;
    double accuracy;
    uint64_t parents_typed_phased;
  };
  const Case cases[] = {
      {"both phased hets right", "H1", "2431", score::kGroupHd, 2, 1.0, 0},
      {"both phased hets swapped", "H1", "2341", score::kGroupHd, 2, 0.0, 0},
      {"one of two right, parents typed", "L1", "4204", score::kGroupLd, 2, 0.5, 2},
      {"a phased call on a het of the other phase", "H2", "3012", score::kGroupHd, 1, 0.0, 0},
      {"phased where the truth is homozygous", "U1", "1123", score::kGroupUngenotyped, 1, 1.0, 1},
  };
  for (const Case& c : cases) {
    Folders f;
    WriteCase(f, PerfectCallsBut(c.animal, c.line));
    const score::RunScores s = score::ScoreRun(f.output.path(), f.truth.path());
    const score::PhaseTally& g = s.groups[static_cast<size_t>(c.group)].phase;
    EXPECT_EQ(g.phased_ct, c.phased) << c.what;
    EXPECT_DOUBLE_EQ(g.Accuracy(), c.accuracy) << c.what;
    EXPECT_EQ(s.both_parents_typed.phased_ct, c.parents_typed_phased) << c.what;
  }
}

// With add_ungen /save_sep the program writes the added animals to a file of
// their own (same layout); they are scored like the others, and an animal in
// both files is refused.
TEST(ScoreGroups, AddedAnimalsOfTheirOwnFileAreScored) {
  Folders f;
  WriteCase(f, PerfectCalls());
  const std::string added_file = f.output / "genotypes_imp_chip0.txt";
  WriteFile(added_file,
            "ID                              Chip Calls...\n"
            "U2                                 0 0512\n");  // truly 0 1 2 2 in output order
  const std::vector<score::GroupScore> s = score::ScoreRun(f.output.path(), f.truth.path()).groups;
  const score::GroupScore& u = s[score::kGroupUngenotyped];
  EXPECT_EQ(u.imputed_animal_ct, 2u);
  EXPECT_EQ(u.slot_ct, 8u);
  EXPECT_EQ(u.missing_ct, 1u);
  EXPECT_EQ(u.called_ct, 7u);
  EXPECT_EQ(u.concordant_ct, 6u);  // U2's call 1 at b, truly 2

  WriteFile(added_file,
            "ID                              Chip Calls...\n"
            "U1                                 0 1120\n");
  EXPECT_THROW(score::ScoreRun(f.output.path(), f.truth.path()), std::runtime_error);
}

// One SNP, three animals with true dosages 0, 1 and 2.
TEST(ScoreGroups, DosageR2HasItsKnownValue) {
  struct Case {
    const char* imputed;  // calls of A, B, C
    double r2, concordance;
  };
  for (const Case& c : {Case{"012", 1.0, 1.0}, Case{"022", 0.75, 2.0 / 3.0},
                        Case{"111", 0.0, 1.0 / 3.0}, Case{"210", 1.0, 1.0 / 3.0}}) {
    Folders f;
    WriteFile(f.truth / "snp_map.txt", "SNP_Name Chr Position chip_1\ns 1 5 1\n");
    WriteFile(
        f.truth / "truth_pedigree.txt",
        "ID Sex Cohort Sire Dam RecordedSire RecordedDam Chip\nA M 0 0 0 0 0 1\nB M 0 0 0 0 0 1\n"
        "C F 0 0 0 0 0 1\n");
    WriteFile(f.truth / "truth_haplotypes.txt", "ID Haplotypes\nA 0\nB 4\nC 2\n");
    WriteFile(f.output / "snp_info.txt", "SNPID Chr BPPos chip_1\ns 1 5 1\n");
    WriteFile(f.output / "genotypes_imp.txt", std::string("ID Chip Calls...\nA 1 ") + c.imputed[0] +
                                                  "\nB 1 " + c.imputed[1] + "\nC 1 " +
                                                  c.imputed[2] + "\n");
    const score::GroupScore g =
        score::ScoreRun(f.output.path(), f.truth.path()).groups[score::kGroupHd];
    EXPECT_DOUBLE_EQ(g.mean_r2, c.r2) << c.imputed;
    EXPECT_DOUBLE_EQ(g.concordance, c.concordance) << c.imputed;
  }
}

TEST(ScoreGroups, OutputsThatDoNotFitTheTruthAreRefused) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> calls;
    const char* snps;  // null: the usual SNP file
  };
  const Case cases[] = {
      {"animal not in the truth", {{"H1", "2110"}, {"X9", "2110"}}, nullptr},
      {"animal twice", {{"H1", "2110"}, {"H1", "2110"}}, nullptr},
      {"too few calls", {{"H1", "211"}}, nullptr},
      {"unknown call", {{"H1", "21x0"}}, nullptr},
      {"SNP not in the truth", {{"H1", "2110"}}, "SNPID Chr BPPos chip_1\nzz 1 1 1\n"},
      {"SNP twice",
       {{"H1", "2111"}},
       "SNPID Chr BPPos chip_1\nd 1 4 4\nc 1 3 3\nb 1 2 2\nb 1 2 2\n"},
  };
  for (const Case& c : cases) {
    Folders f;
    WriteCase(f, c.calls);
    if (c.snps != nullptr) WriteFile(f.output / "snp_info.txt", c.snps);
    EXPECT_THROW(score::ScoreRun(f.output.path(), f.truth.path()), std::runtime_error) << c.what;
  }
}

TEST(ScoreTool, LastLineIsKeyValue) {
  Folders f;
  WriteCase(f, PerfectCalls());
  const std::string tool = std::string(TOLVANE_TOOLS_DIR) + "/tolvane_score";
  const tolvane_test::RunResult r =
      tolvane_test::RunProgram(tool, {f.output.path(), f.truth.path()}, f.truth.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_FALSE(r.out.empty());
  const size_t cut = r.out.rfind('\n', r.out.size() - 2);
  EXPECT_EQ(r.out.substr(cut + 1),
            "hd_animals=2 hd_imputed=2 hd_concordance=1.000000 hd_missing=0.000000 hd_r2=1.000000 "
            "hd_phased=0 hd_phase_acc=na "
            "ld_animals=1 ld_imputed=1 ld_concordance=1.000000 ld_missing=0.000000 ld_r2=na "
            "ld_phased=0 ld_phase_acc=na "
            "ungen_animals=2 ungen_imputed=1 ungen_concordance=1.000000 ungen_missing=0.500000 "
            "ungen_r2=na ungen_phased=0 ungen_phase_acc=na "
            "parents_typed_phased=0 parents_typed_phase_acc=na\n");
  EXPECT_EQ(tolvane_test::RunProgram(tool, {f.output.path()}, f.truth.path()).exit_code, 1);
  const tolvane_test::RunResult missing =
      tolvane_test::RunProgram(tool, {f.output.path(), "/nonexistent"}, "/");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("cannot open /nonexistent/snp_map.txt"), std::string::npos)
      << missing.err;
}

}  // namespace
