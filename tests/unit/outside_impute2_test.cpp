// The IMPUTE2 exchange with the stand-in tests/data/outside/impute2, run as
// "./impute2" in the output folder: the map and the two genotype files byte
// for byte, the most probable genotypes and the phase read back into the
// study animals, and every faulty result refused with its message.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/unit/outside_support.h"

namespace {

using outside_test::Chr2Codes;
using outside_test::EndsWithAbort;
using outside_test::Exchange;
using outside_test::ExpectCallsBackJudged;
using outside_test::ExpectFaultStops;
using outside_test::ExpectReadBack;

// Chromosome 2: the map's last line has 0 in its middle column; the study
// file leaves out c, where no study animal is called; the half-known 6 goes
// as "0 0 0". Missing study calls stay 5 (no strict maximum), the
// heterozygote takes the phase 0 1 (code 3), and the reference animals are
// not read back. c comes back on lines whose first token is "---" (named by
// its "rs3"), and the study animals get its imputed call (2).
TEST(Impute2Exchange, WritesTheThreeFilesAndReadsTheCallsBack) {
  Exchange ex;
  ex.Load(2, Chr2Codes());
  ex.PlaceProgram("impute2");
  ex.Imp().RunImpute2();

  EXPECT_EQ(ex.Out("chr02.map"),
            "Position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n"
            "100         0.0001000000   0.0001000000\n"
            "200         0.0001000000   0.0002000000\n"
            "300         0.0000000000   0.0003000000\n");
  EXPECT_EQ(ex.Out("chr02_ref.gens"),
            "c rs3 100 C T 0 1 0 1 0 0\n"
            "d rs4 200 C T 0 0 0 0 1 0\n"
            "e rs5 300 C T 0 1 0 0 0 1\n");
  EXPECT_EQ(ex.Out("chr02_study.gens"),
            "d rs4 200 C T 0 1 0 0 0 0\n"
            "e rs5 300 C T 0 0 0 1 0 0\n");
  EXPECT_EQ(ex.Rows(),
            (std::map<std::string, std::string>{
                {"S1", "032"}, {"D1", "154"}, {"H", "222"}, {"K1", "235"}, {"K2", "250"}}));
  EXPECT_TRUE(ex.Exists("chr02_study.imp"));
  EXPECT_TRUE(ex.Exists("chr02_study.imp_haps"));
  EXPECT_TRUE(ex.Exists("report_chr02.txt"));
}

// Probabilities 0.5 0.5 0 give no call; haplotypes 1 0 give code 4.
TEST(Impute2Exchange, ReadsBackWhatTheProgramReturns) {
  struct Case {
    const char* options;
    const char* k1;
  };
  const Case cases[] = {{"fault=half", "255"}, {"fault=swap", "245"}};
  for (const Case& c : cases) {
    ExpectReadBack("impute2", &CImpute::RunImpute2, c.options, c.k1, "250");
  }
}

// The phase goes to every study animal at the SNP its line names, whatever
// the chip of the study animals: a is not on chip 2, yet K1's heterozygote
// there (filled before the exchange) is phased as the one at b is.
TEST(Impute2Exchange, PhaseFollowsTheSNPOfTheLineForEveryStudyAnimal) {
  Exchange ex;
  ex.Load(1, {{"S1", "01"}, {"D1", "21"}, {"K1", "11"}, {"K2", "50"}});
  ex.PlaceProgram("impute2");
  ex.Imp().RunImpute2();
  EXPECT_EQ(ex.Row("K1"), "33");
  EXPECT_EQ(ex.Row("K2"), "50");
}

// A line is named by its "rs" token (c is rs3, d rs4, e rs5; a, rs1, is on
// chromosome 1) where the first token is "---", and by its first token
// otherwise, which must then be the SNP its "rs" token names.
TEST(Impute2Exchange, FaultyResultsStopTheRun) {
  struct Case {
    const char* options;
    const char* file;
    const char* message;  // %1: the path of file
  };
  const Case cases[] = {
      {"fault=foreign=a", "", "SNP \"a\" not found!\n"},
      {"fault=foreign=zz", "", "SNP \"zz\" not found!\n"},
      {"fault=short", "chr02_study.imp", "Incorrect format: \"%1\"\n"},
      {"fault=rs=rs99", "chr02_study.imp",
       "Line 1 of result file \"%1\" names no SNP of chromosome 2: \"--- rs99\".\n"},
      {"fault=rs=rs1", "chr02_study.imp",
       "Line 1 of result file \"%1\" names no SNP of chromosome 2: \"--- rs1\".\n"},
      {"fault=rs=rs0", "chr02_study.imp",
       "Line 1 of result file \"%1\" names no SNP of chromosome 2: \"--- rs0\".\n"},
      {"fault=rs=c", "chr02_study.imp",
       "Line 1 of result file \"%1\" names no SNP of chromosome 2: \"--- c\".\n"},
      {"fault=mismatch", "chr02_study.imp",
       "Line 2 of result file \"%1\" names SNP \"d\" and \"rs5\", which is SNP \"e\".\n"},
      {"fault=no_haps", "chr02_study.imp_haps", "Could not open [%1]; No such file or directory\n"},
      {"fault=no_newline", "chr02_study.imp", "Last line of file \"%1\" ends without a newline.\n"},
      {"fault=truncate", "chr02_study.imp",
       "Incomplete result: \"%1\" holds 1 of the 2 SNP lines sent.\n"},
      // d in place of e: as many lines as sent, but one SNP twice.
      {"fault=dup", "chr02_study.imp",
       "Line 3 of result file \"%1\" names SNP \"d\" a second time.\n"},
      // A line after one for each SNP names one of them again.
      {"fault=extra", "chr02_study.imp",
       "Line 4 of result file \"%1\" names SNP \"e\" a second time.\n"},
      // Haplotypes coded 0 and 2 (c's line first: the study animals' "0 0 1").
      {"fault=zero_two", "chr02_study.imp_haps",
       "Line 1 of result file \"%1\" holds haplotype allele \"2\"; only 0 and 1 are expected.\n"},
  };
  for (const Case& c : cases) {
    ExpectFaultStops("impute2", &CImpute::RunImpute2, c.options, c.file, c.message);
  }
}

// The calls sent are K1's 1 at d and K2's 0 at e. No strict maximum
// (0.5 0.5 0) leaves K1's call missing, the triple reversed turns K2's 0
// into a 2: one of two, a warning. Probabilities 1 1 1 everywhere leave both
// missing: more than half, the run stops.
TEST(Impute2Exchange, CallsThatComeBackLostAreCounted) {
  ExpectCallsBackJudged(
      "impute2", &CImpute::RunImpute2,
      {{"-phase", ""},
       {"fault=swap", ""},
       {"fault=half",
        "Warning: 1 of the 2 calls sent to IMPUTE2 on chromosome 2 came back missing (1) or as "
        "another genotype (0).\n"},
       {"fault=flip",
        "Warning: 1 of the 2 calls sent to IMPUTE2 on chromosome 2 came back missing (0) or as "
        "another genotype (1).\n"}},
      "fault=all=1",
      "2 of the 2 calls sent to IMPUTE2 on chromosome 2 came back missing (2) or as another "
      "genotype (0): more than half; the result is refused.\n");
}

// A probability outside 0..1 is refused as nan is (chromosome 1: both SNPs
// are sent, so every line names its SNP by its first token).
TEST(Impute2Exchange, ProbabilitiesOutsideZeroToOneStopTheRun) {
  for (const char* options : {"fault=triple=-1", "fault=triple=1.5", "fault=triple=nan"}) {
    Exchange ex;
    ex.run.mo.ToolOptions = options;
    ex.Load(1, {{"S1", "01"}, {"D1", "21"}, {"K1", "11"}, {"K2", "50"}});
    ex.PlaceProgram("impute2");
    const std::string message = "Incorrect format: \"" + ex.run.OutPath("chr01_study.imp") + "\"\n";
    EXPECT_EXIT(ex.Imp().RunImpute2(), testing::ExitedWithCode(1), EndsWithAbort(message))
        << options;
  }
}

// Without the copied program the shell finds nothing to run (a program of
// that name elsewhere on the search path is never used), and the missing
// result stops the run.
TEST(Impute2Exchange, RunsOnlyTheCopyInTheOutputFolder) {
  Exchange ex;
  ex.Load(2, Chr2Codes());
  const std::string message =
      "Could not open [" + ex.run.OutPath("chr02_study.imp") + "]; No such file or directory\n";
  EXPECT_EXIT(ex.Imp().RunImpute2(), testing::ExitedWithCode(1), EndsWithAbort(message));
}

}  // namespace
