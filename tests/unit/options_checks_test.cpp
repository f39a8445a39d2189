// The option checks that need the data: chip numbers against the number of
// chips, chips without individuals, list lengths and the resets of a run
// without pedigree. Each case reads a control file, sets the chip counts the
// data steps would have set, and runs one check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/abort_text_support.h"
#include "tests/support/options_dump_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::AbortOutput;
using tolvane_test::COptionsHarness;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

// Picks which of CheckParam2, CheckParam3 or CheckParam4 RunCheck calls, so one table-driven
// helper serves all three checks.
enum ECheck { kCheck2, kCheck3, kCheck4 };

// One row of a check table: the control-file text, the chip state written after reading to stand
// in for the data steps, and the outcome the check must give.
struct CheckCase {
  std::string statements;  // after a genotype_file line, unless they hold one
  // Written into SNPList.NoChip after reading, and chip numbers are judged against it: with 2
  // chips, chip 3 aborts, while with 3 chips the same statements pass.
  int no_chip;
  // Indexes into ChipGtyp that are set to 1 after reading. Chips not listed keep whatever reading
  // left there, and the cases treat them as having no individuals.
  std::vector<int> chips_with_individuals;
  // Any value of 0 or more means the check must end the process with that code, and the case then
  // runs under EXPECT_EXIT in a child process.
  int exit_code;    // -1: the check returns
  std::string err;  // standard error of the check
};

// Chip fields are written only after Read, so the check sees these values and not what reading
// set; the default genotype_file line is added only when the statements lack one, so cases with
// their own /phased line keep it.
void ReadAndSetChips(COptionsHarness& h, const TempDir& dir, const CheckCase& c) {
  // A plain substring search: any mention of genotype_file, even inside a quoted string,
  // suppresses the default line.
  const bool own_genotype = c.statements.find("genotype_file") != std::string::npos;
  WriteFile(dir / "a.ctr",
            (own_genotype ? "" : "genotype_file = \"g.txt\";\n") + c.statements + "\n");
  h.Read(dir / "a.ctr");
  h.mo.Genotype->SNPList.NoChip = c.no_chip;
  for (int chip : c.chips_with_individuals) h.mo.Genotype->SNPList.ChipGtyp[chip] = 1;
}

// Kept as one call so EXPECT_EXIT can run the whole check as a single statement in its child
// process.
void RunCheck(CMO& mo, ECheck check) {
  switch (check) {
    case kCheck2:
      mo.CheckParam2();
      break;
    case kCheck3:
      mo.CheckParam3();
      break;
    case kCheck4:
      mo.CheckParam4();
      break;
  }
}

// Each case gets a fresh TempDir and harness, so options and chips from one case cannot leak into
// the next; SCOPED_TRACE tags any failure with that case's statements.
void ExpectCheck(ECheck check, const std::vector<CheckCase>& cases) {
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.statements);
    TempDir dir;
    COptionsHarness h;
    ReadAndSetChips(h, dir, c);
    // Aborting cases must match the exit code and the whole standard error text exactly (Eq, not a
    // regex). Returning cases run in this process with stderr captured, so an empty expected
    // string asserts that the check printed nothing.
    if (c.exit_code >= 0) {
      EXPECT_EXIT(RunCheck(h.mo, check), ::testing::ExitedWithCode(c.exit_code),
                  ::testing::Eq(c.err));
    } else {
      ::testing::internal::CaptureStderr();
      RunCheck(h.mo, check);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
    }
  }
}

// NoChip 2 makes chip 3 out of range, while NoChip 3 accepts it in all four commands and returns
// silently. Chip 0 passes the range test even with 1 chip, and its only message is a warning that
// no individuals were marked.
TEST(OptionsCheckParam2, ChipsAboveTheNumberOfChips) {
  const std::string out_of_range = "Chip number is out of range. Check ";
  ExpectCheck(
      kCheck2,
      {
          {"exclude_chip = 3;",
           2,
           {},
           1,
           AbortOutput(out_of_range + "\"exclude_chip\" command.\n")},
          {"ped_file = \"p.txt\" /remove_parent = 0 3;",
           2,
           {},
           1,
           AbortOutput(out_of_range + "\"ped_file\" command.\n")},
          {"target = 3;", 2, {}, 1, AbortOutput(out_of_range + "\"target\" command.\n")},
          {"skip_chip = 0 3;", 2, {}, 1, AbortOutput(out_of_range + "\"skip_chip\" command.\n")},
          {"parentage_test /chip = 3;",
           2,
           {},
           1,
           AbortOutput(out_of_range + "\"parentage_test\" command.\n")},
          // exclude_chip is looked at first.
          {"target = 4; exclude_chip = 3;",
           2,
           {},
           1,
           AbortOutput(out_of_range + "\"exclude_chip\" command.\n")},
          {"exclude_chip = 3; target = 3; skip_chip = 3; parentage_test /chip = 3;", 3, {}, -1, ""},
          // Chip 0 is never out of range, but without add_ungen it has nobody.
          {"target = 0;",
           1,
           {},
           -1,
           "Warning: No individuals for chip 0. Check \"target\" command.\n"},
          {"target = 0; add_ungen;", 1, {}, -1, ""},
          // Reset and parentage target chips are not looked at here.
          {"reset_uhap_before_pop = 5; parentage_test /target = 5; /exit;", 1, {}, -1, ""},
      });
}

// The check aborts on a listed chip whose ChipGtyp entry was never set. Chip 0 in the last case
// passes although it is never marked.
TEST(OptionsCheckParam3, ChipsWithoutIndividuals) {
  ExpectCheck(kCheck3,
              {
                  {"ped_file = \"p.txt\" /remove_parent = 3;",
                   3,
                   {1, 2},
                   1,
                   AbortOutput("No individuals for chip 3. Check \"ped_file\" command.\n")},
                  {"target = 2;",
                   3,
                   {1, 3},
                   1,
                   AbortOutput("No individuals for chip 2. Check \"target\" command.\n")},
                  {"skip_chip = 1;",
                   3,
                   {2, 3},
                   1,
                   AbortOutput("No individuals for chip 1. Check \"skip_chip\" command.\n")},
                  // Chips are visited in order; the lower chip is named first.
                  {"ped_file = \"p.txt\" /remove_parent = 3; target = 2;",
                   3,
                   {1},
                   1,
                   AbortOutput("No individuals for chip 2. Check \"target\" command.\n")},
                  {"ped_file = \"p.txt\" /remove_parent = 0 3; target = 0 2; skip_chip = 0 1;",
                   3,
                   {1, 2, 3},
                   -1,
                   ""},
              });
}

// Each per-chip list must hold as many numbers as NoChip, here 3, and a shorter or longer list
// aborts. The name in the message can differ from the statement: min_segm_len_fam is reported as
// fam_min_segm_len, and subsegm as /subsegm.
TEST(OptionsCheckParam4, ListLengthsAndWindowWarnings) {
  const auto expected = [](const char* name) {
    return AbortOutput(std::string("Check \"") + name +
                       "\" in control file - 3 numbers are expected.\n");
  };
  // With 2 chips, sw windows for 2 and 7 each draw one warning listing sw_min_size and
  // sw_similarity, and 7 is not range-checked here. A lone sw without lists warns nothing.
  // turnoff_pop alone is enough to give the Ne warning.
  ExpectCheck(
      kCheck4,
      {
          {"sw_max_size = 100 200;", 3, {1, 2, 3}, 1, expected("sw_max_size")},
          {"min_segm_len_fam = 1 2 3 4;", 3, {1, 2, 3}, 1, expected("fam_min_segm_len")},
          {"sw_min_size = 2;", 3, {1, 2, 3}, 1, expected("sw_min_size")},
          {"sw_shrink_factor = 0.1;", 3, {1, 2, 3}, 1, expected("sw_shrink_factor")},
          {"sw_overlap = 0.1;", 3, {1, 2, 3}, 1, expected("sw_overlap")},
          {"sw_similarity = 0.9;", 3, {1, 2, 3}, 1, expected("sw_similarity")},
          {"subsegm = 5;", 3, {1, 2, 3}, 1, expected("/subsegm")},
          {"sw_max_size = 100 200 300; subsegm = 4 5 6;", 3, {1, 2, 3}, -1, ""},
          {"sw = 2 [100 0.5];\nsw = 7 [100 0.5];\nsw_similarity = 0.9 0.9; sw_min_size = 2 2;",
           2,
           {1, 2},
           -1,
           "Warning: The following command(s) are ignored for chip  2: \"sw_min_size\" "
           "\"sw_similarity\"\n"
           "Warning: The following command(s) are ignored for chip  7: \"sw_min_size\" "
           "\"sw_similarity\"\n"},
          {"sw = 2 [100 0.5];", 2, {1, 2}, -1, ""},
          {"turnoff_pop;",
           1,
           {1},
           -1,
           "Warning: Ne is ignored because population imputation is off.\n"},
      });
}

// Without ped_file, each pedigree-dependent setting draws its own warning. A ref that has only
// /fam draws none.
TEST(OptionsCheckParam4, RunWithoutPedigree) {
  ExpectCheck(
      kCheck4,
      {
          {"ref = 10 /female /fam; remove_merr; reset_uhap_before_pop = 1;",
           1,
           {1},
           -1,
           "Warning: Options for \"ref\" command are ignored because pedigree file is not "
           "specified.\n"
           "Warning: \"remove_merr\" command is ignored because pedigree file is not specified.\n"
           "Warning: \"reset_uhap_before_pop\" command is ignored because family imputation is "
           "off.\n"},
          {"ref = 10 /parent;",
           1,
           {1},
           -1,
           "Warning: Options for \"ref\" command are ignored because pedigree file is not "
           "specified.\n"},
          {"ref = 10 /fam;", 1, {1}, -1, ""},
      });
  // Read haplotypes need family imputation off; without pedigree it is.
  const std::string phased = "genotype_file = \"g.txt\" /phased;\n";
  // A /phased genotype file passes when family imputation is off, whether through a missing
  // pedigree or through turnoff_fam. It aborts only when a pedigree is given and family imputation
  // stays on.
  ExpectCheck(
      kCheck4,
      {
          {phased, 1, {1}, -1, ""},
          {phased + "ped_file = \"p.txt\"; turnoff_fam;", 1, {1}, -1, ""},
          {phased + "ped_file = \"p.txt\";",
           1,
           {1},
           1,
           AbortOutput(
               "Input haplotypes can only be read in when family phasing and imputation are "
               "turned off.\n Use \"turnoff_fam;\" command or remove \"/phased\" to proceed.\n")},
      });
}

// Checks state rather than text: the pedigree reset clears the family, parent, sex-skip and merr
// options, yet RefFam stays as read.
TEST(OptionsCheckParam4, PedigreeResetsLeaveTheirOptions) {
  TempDir dir;
  COptionsHarness h;
  // /male is read as RefSkipSex 'f', so the 'b' asserted below can only come from the check's
  // reset.
  ReadAndSetChips(h, dir, {"ref = 10 /male /parent /fam; remove_merr;", 1, {1}, -1, ""});
  ::testing::internal::CaptureStderr();
  h.mo.CheckParam4();
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(h.mo.FamImpOn);
  EXPECT_FALSE(h.mo.RefParent);
  EXPECT_EQ(h.mo.RefSkipSex, 'b');
  EXPECT_FALSE(h.mo.RemoveMErrOn);
  EXPECT_TRUE(h.mo.RefFam);
}

}  // namespace
