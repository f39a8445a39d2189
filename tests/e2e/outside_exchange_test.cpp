// What the Beagle and IMPUTE2 exchanges hand over and take back, seen from a
// run of the program with the stand-ins of tests/data/outside on two chips:
// chip 2 (the study animals K1 and K2) lacks SNPs a and c, which only the
// dense chip's animals carry. Every SNP reaches the study animals, and a
// result the exchange did not write stops the run naming its file and line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>

#include "tests/support/abort_text_support.h"
#include "tests/support/missing_warning_support.h"
#include "tests/support/outside_two_chip_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::ReadFile;
using tolvane_test::RunResult;
using tolvane_test::RunTolvane;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

// genotypes of RunOnTwoChips: the two-chip set's, read as /phased, or the
// caller's g.txt, read as it is.
enum EGenotypes { kTwoChipPhased, kKeepGenotypes };

// A run of the stand-in `program` with the control statements given; a
// stays off chip 2 on chromosome 1, c on chromosome 2.
RunResult RunOnTwoChips(const TempDir& dir, const std::string& program,
                        const std::string& statements, EGenotypes genotypes = kTwoChipPhased) {
  WriteFile(dir / "snp.txt", tolvane_test::kTwoChipSnpInfo);
  if (genotypes == kTwoChipPhased) WriteFile(dir / "g.txt", tolvane_test::kTwoChipGenotypes);
  WriteFile(dir / program,
            ReadFile(std::string(TOLVANE_SOURCE_DIR) + "/tests/data/outside/" + program));
  chmod((dir / program).c_str(), 0755);
  WriteFile(dir / "run.ctr", std::string("genotype_file = \"g.txt\"") +
                                 (genotypes == kTwoChipPhased ? " /phased" : "") +
                                 ";\nsnp_info_file = \"snp.txt\";\noutput_folder = \"out\";\n" +
                                 statements + "\n");
  return RunTolvane({"run.ctr"}, dir.path());
}

std::string BeagleStatements(const std::string& options) {
  return "run_beagle; java_options = \"sh\"; beagle_options = \"" + options + "\";";
}

// The stand-in fills every call handed over as missing: the study animals
// come back with a call at every SNP, a and c too (before, the study file
// left those SNPs out and K1 and K2 kept them missing).
TEST(OutsideExchangeRun, BeagleImputesStudyAnimalsAtSNPsOffTheirChip) {
  TempDir dir;
  const RunResult r = RunOnTwoChips(dir, "beagle.jar", BeagleStatements("fault=fill"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "out/genotypes_imp.txt"),
            "ID                             Chip Calls...\n"
            "S1                                1 03032\n"
            "D1                                1 23353\n"
            "H                                 1 22222\n"
            "K1                                2 00030\n"
            "K2                                2 00000\n");
  EXPECT_EQ(ReadFile(dir / "out/genotypes_ld_chr01.txt"),
            "I     id       K1 K1 K2 K2\n"
            "M     a                                                  5 5 5 5\n"
            "M     b                                                  1 1 1 1\n");
}

std::string Impute2Statements(const std::string& options) {
  return "run_impute2; impute2_options = \"" + options + "\";";
}

std::string PedImputeStatements(const std::string& options) {
  return "run_pedimpute; pedimpute_options = \"" + options + "\";";
}

// Results the exchange did not write stop the run with exit status 1 and a
// message naming the file and the line: alleles in another coding, a SNP
// line out of the order sent, an IMPUTE2 line naming no SNP, probabilities
// outside 0..1, an IMPUTE2 SNP named twice (d in place of e on chromosome 2),
// haplotypes coded 0/2, and a PedImpute call
// string longer than the chromosome's SNPs (S1's, first, on chromosome 1).
TEST(OutsideExchangeRun, ForeignResultsStopTheRun) {
  struct Case {
    const char* program;
    std::string statements;
    const char* message;
  };
  const Case cases[] = {
      {"beagle.jar", BeagleStatements("fault=zero_one"),
       "Line 3 of result file \"out/Tolvane.genotypes_ld_chr01.txt.phased\" holds allele \"0\"; "
       "only 1, 2 and the missing 5 were sent.\n"},
      {"beagle.jar", BeagleStatements("fault=order"),
       "Line 2 of result file \"out/Tolvane.genotypes_ld_chr01.txt.phased\" names SNP \"b\"; the "
       "SNP sent there is \"a\".\n"},
      {"impute2", Impute2Statements("fault=rs=---"),
       "Line 1 of result file \"out/chr01_study.imp\" names no SNP of chromosome 1: \"--- "
       "---\".\n"},
      {"impute2", Impute2Statements("fault=triple=-1"),
       "Incorrect format: \"out/chr01_study.imp\"\n"},
      {"impute2", Impute2Statements("fault=dup"),
       "Line 3 of result file \"out/chr02_study.imp\" names SNP \"d\" a second time.\n"},
      {"impute2", Impute2Statements("fault=zero_two"),
       "Line 1 of result file \"out/chr01_study.imp_haps\" holds haplotype allele \"2\"; only 0 "
       "and 1 are expected.\n"},
      {"pedimpute", PedImputeStatements("fault=long"),
       "Line 1 of \"out/geno_filled.01\": animal \"S1\" has 3 calls for the 2 SNPs sent.\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const RunResult r = RunOnTwoChips(dir, c.program, c.statements);
    EXPECT_EQ(r.exit_code, 1) << c.statements;
    EXPECT_EQ(r.err, tolvane_test::AbortOutput(c.message)) << c.statements;
  }
}

// A Beagle result that is not gzip: after gunzip's own complaint, the run
// says so, naming the packed file (it used to call the unpacked one empty).
TEST(OutsideExchangeRun, BeagleResultThatIsNotGzipStopsTheRun) {
  TempDir dir;
  const RunResult r = RunOnTwoChips(dir, "beagle.jar", BeagleStatements("fault=corrupt"));
  EXPECT_EQ(r.exit_code, 1);
  const std::string message = tolvane_test::AbortOutput(
      "Result file \"out/Tolvane.genotypes_ld_chr01.txt.phased.gz\" is not gzip: gunzip could not "
      "unpack it.\n");
  ASSERT_GE(r.err.size(), message.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - message.size()), message);
  EXPECT_EQ(r.err.find("empty"), std::string::npos) << r.err;
}

// Calls handed over that come back missing or as another genotype: counted
// in a warning per chromosome and program while they are at most half of
// the calls sent (chromosome 1 sends 8 calls: S1, D1, H at a and b, K1 and
// K2 at b; chromosome 2 sends 10 to Beagle, whose study file holds K1's d
// and K2's e, and both files every SNP); beyond half the run stops at the
// first chromosome, naming the program, and writes no genotypes.
TEST(OutsideExchangeRun, ResultsThatLoseCallsAreCountedOrRefused) {
  struct Case {
    const char* program;
    std::string statements;
    std::string err;
    const char* calls;  // S1 D1 H K1 K2 in genotypes_imp.txt; null: none written
  };
  const auto lost = [](const std::string& program, int chr, int n, int sent, int missing) {
    using std::to_string;
    return tolvane_test::AbortOutput(to_string(n) + " of the " + to_string(sent) +
                                     " calls sent to " + program + " on chromosome " +
                                     to_string(chr) + " came back missing (" + to_string(missing) +
                                     ") or as another genotype (" + to_string(n - missing) +
                                     "): more than half; the result is refused.\n");
  };
  const Case cases[] = {
      {"beagle.jar", BeagleStatements("fault=blank"),
       "Warning: 2 of the 8 calls sent to Beagle on chromosome 1 came back missing (2) or as "
       "another genotype (0).\n"
       "Warning: 2 of the 10 calls sent to Beagle on chromosome 2 came back missing (2) or as "
       "another genotype (0).\n" +
           tolvane_test::CallsLeftMissingWarning(11, 25),
       "03032 23353 22222 55555 55555"},
      {"beagle.jar", BeagleStatements("fault=blank ref_fault=blank"), lost("Beagle", 1, 8, 8, 8),
       nullptr},
      {"beagle.jar", BeagleStatements("fault=flip ref_fault=flip"), lost("Beagle", 1, 6, 8, 0),
       nullptr},
      {"impute2", Impute2Statements("fault=all=1"), lost("IMPUTE2", 1, 2, 2, 2), nullptr},
      {"impute2", Impute2Statements("fault=flip"), lost("IMPUTE2", 1, 2, 2, 0), nullptr},
      {"pedimpute", PedImputeStatements("fault=blank"), lost("PedImpute", 1, 8, 8, 8), nullptr},
      {"pedimpute", PedImputeStatements("fault=flip"), lost("PedImpute", 1, 6, 8, 0), nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const RunResult r = RunOnTwoChips(dir, c.program, c.statements);
    EXPECT_EQ(r.exit_code, c.calls != nullptr ? 0 : 1) << c.statements;
    EXPECT_EQ(r.err, c.err) << c.statements;
    if (c.calls == nullptr) {
      EXPECT_FALSE(tolvane_test::FileExists(dir / "out/genotypes_imp.txt")) << c.statements;
      continue;
    }
    std::string calls;
    std::istringstream lines(ReadFile(dir / "out/genotypes_imp.txt"));
    std::string id, chip, row;
    std::getline(lines, row);
    while (lines >> id >> chip >> row) calls += (calls.empty() ? "" : " ") + row;
    EXPECT_EQ(calls, c.calls) << c.statements;
  }
}

// With a pedigree and one reference animal (S1, the sire of both progeny),
// D1 and H stay on the dense chip without being handed to PedImpute. A
// program that returns every pedigree animal it was not given them as well:
// their records are skipped, one warning per chromosome counts them, and
// every output is that of the run whose program returned only what it got
// (the run used to stop: animal "D1" was not sent).
TEST(OutsideExchangeRun, PedImputeRecordsOfAnimalsNotSentAreSkipped) {
  RunResult runs[2];
  std::string imputed[2];
  const char* options[2] = {"10 50 20 5 100 20 1", "fault=whole"};
  for (int i = 0; i < 2; ++i) {
    TempDir dir;
    WriteFile(dir / "ped.txt",
              "ID SIRE DAM SEX\nS1 0 0 M\nD1 0 0 F\nH 0 0 F\nK1 S1 D1 M\nK2 S1 H F\n");
    WriteFile(dir / "g.txt",
              "ID Chip Calls\nS1 1 01012\nD1 1 21151\nH 1 22222\nK1 2 015\nK2 2 152\n");
    runs[i] = RunOnTwoChips(dir, "pedimpute",
                            "ped_file = \"ped.txt\";\nref = 1;\n" + PedImputeStatements(options[i]),
                            kKeepGenotypes);
    ASSERT_EQ(runs[i].exit_code, 0) << options[i] << "\n" << runs[i].err;
    imputed[i] = ReadFile(dir / "out/genotypes_imp.txt");
    EXPECT_EQ(ReadFile(dir / "out/geno_filled.01").substr(0, 14),
              i == 0 ? "3          1 0" : "1 1 00\n2 1 00\n")
        << options[i];
  }
  EXPECT_EQ(imputed[1], imputed[0]);
  // 4 of the 25 calls stay missing, which the run says at its end.
  const std::string left = tolvane_test::CallsLeftMissingWarning(4, 25);
  EXPECT_EQ(runs[0].err, left);
  EXPECT_EQ(runs[1].err,
            "Warning: PedImpute returned 2 animal(s) that were not sent on chromosome 1; their "
            "records are skipped.\n"
            "Warning: PedImpute returned 2 animal(s) that were not sent on chromosome 2; their "
            "records are skipped.\n" +
                left);
}

}  // namespace
