// The Beagle exchange with the stand-in tests/data/outside/beagle.jar, run
// through "sh": the three files handed over byte for byte, the phased codes
// read back, the results removed, and every faulty result refused with its
// message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/unit/outside_support.h"

namespace {

using outside_test::Chr2Codes;
using outside_test::Exchange;
using outside_test::ExpectCallsBackJudged;
using outside_test::ExpectFaultStops;
using outside_test::ExpectReadBack;
using outside_test::Fmt;

std::string MarkerLine(const char* name, int pos) { return Fmt("%-50s %10d 1 2\n", name, pos); }
std::string SNPLine(const char* name, const char* pairs) {
  return Fmt("%-5s %-50s%s\n", "M", name, pairs);
}

std::string WorkingDirectory() {
  char buf[4096];
  return getcwd(buf, sizeof buf) != nullptr ? buf : "";
}

// Chromosome 2: both genotype files hold every SNP, c too, where no study
// animal is called (off their chip); phased heterozygotes go as "1 2", the
// half-known 6 as "5 5"; the HD animal that is no reference (H) is in
// neither file.
TEST(BeagleExchange, WritesTheThreeFilesAndReadsThePhaseBack) {
  Exchange ex;
  ex.Load(2, Chr2Codes());
  ex.PlaceProgram("beagle.jar");
  const std::string start = WorkingDirectory();
  ex.Imp().RunBeagle();

  EXPECT_EQ(ex.Out("marker_chr02.txt"),
            MarkerLine("c", 100) + MarkerLine("d", 200) + MarkerLine("e", 300));
  EXPECT_EQ(ex.Out("genotypes_ref_chr02.txt"),
            "I     id       D1 D1 S1 S1\n" + SNPLine("c", " 1 2 1 1") + SNPLine("d", " 5 5 1 2") +
                SNPLine("e", " 1 2 2 2"));
  EXPECT_EQ(ex.Out("genotypes_ld_chr02.txt"),
            "I     id       K1 K1 K2 K2\n" + SNPLine("c", " 5 5 5 5") + SNPLine("d", " 1 2 5 5") +
                SNPLine("e", " 5 5 1 1"));
  // Heterozygotes come back phased 1|2; what is returned missing stays missing.
  EXPECT_EQ(ex.Rows(),
            (std::map<std::string, std::string>{
                {"S1", "032"}, {"D1", "353"}, {"H", "222"}, {"K1", "535"}, {"K2", "550"}}));
  EXPECT_FALSE(ex.Exists("Tolvane.genotypes_ref_chr02.txt.phased"));
  EXPECT_FALSE(ex.Exists("Tolvane.genotypes_ld_chr02.txt.phased"));
  EXPECT_TRUE(ex.Exists("Tolvane.genotypes_ref_chr02.txt.phased.gz"));
  EXPECT_TRUE(ex.Exists("Tolvane.genotypes_ld_chr02.txt.phased.gz"));
  EXPECT_TRUE(ex.Exists("report_chr02.txt"));
  EXPECT_EQ(WorkingDirectory(), start);
}

// What the program returns decides the codes at every SNP: calls filled
// (at c too, off the study animals' chip, so that no study call is left
// missing) and the other phase.
TEST(BeagleExchange, ReadsBackWhatTheProgramReturns) {
  struct Case {
    const char* options;
    const char* k1;
    const char* k2;
  };
  const Case cases[] = {
      {"fault=fill", "030", "000"},
      {"fault=swap", "545", "550"},
  };
  for (const Case& c : cases) {
    ExpectReadBack("beagle.jar", &CImpute::RunBeagle, c.options, c.k1, c.k2);
  }
}

// Every faulty study result stops the run with its message; none hangs.
// Alleles in another coding, and SNP lines out of the order sent (the SNP
// lines are c, d, e), name the file and the line (the head line is line 1).
TEST(BeagleExchange, FaultyResultsStopTheRun) {
  struct Case {
    const char* options;
    const char* message;  // %1: the study result's path
  };
  const Case cases[] = {
      {"fault=id_pair", "Incorrect format: \"%1\"\n"},
      {"fault=long_id", "Incorrect format: \"%1\"\n"},
      {"fault=id_order", "Incorrect ID order: \"%1\"\n"},
      {"fault=foreign=a", "SNP \"a\" not found!\n"},
      {"fault=foreign=zz", "SNP \"zz\" not found!\n"},
      {"fault=no_result", "Could not open [%1]; No such file or directory\n"},
      {"fault=no_newline", "Last line of file \"%1\" ends without a newline.\n"},
      {"fault=truncate", "Incomplete result: \"%1\" holds 2 of the 3 SNP lines sent.\n"},
      {"fault=acgt",
       "Line 3 of result file \"%1\" holds allele \"A\"; only 1, 2 and the missing 5 were sent.\n"},
      {"fault=zero_one",
       "Line 3 of result file \"%1\" holds allele \"0\"; only 1, 2 and the missing 5 were sent.\n"},
      {"fault=dup", "Line 4 of result file \"%1\" names SNP \"d\"; the SNP sent there is \"e\".\n"},
      {"fault=order",
       "Line 2 of result file \"%1\" names SNP \"d\"; the SNP sent there is \"c\".\n"},
      {"fault=extra", "Line 5 of result file \"%1\" names SNP \"e\" after the last SNP sent.\n"},
      // gunzip's own complaint comes first.
      {"fault=corrupt", "Result file \"%1.gz\" is not gzip: gunzip could not unpack it.\n"},
  };
  for (const Case& c : cases) {
    ExpectFaultStops("beagle.jar", &CImpute::RunBeagle, c.options,
                     "Tolvane.genotypes_ld_chr02.txt.phased", c.message);
  }
}

// The calls sent on chromosome 2 are S1's three and D1's two (the
// references), K1's 1 at d and K2's 0 at e: seven. Those that come back
// missing or as another genotype are counted in a warning; a new phase, or a
// call filled where none was sent, is no change. More than half lost stops
// the run.
TEST(BeagleExchange, CallsThatComeBackLostAreCounted) {
  ExpectCallsBackJudged(
      "beagle.jar", &CImpute::RunBeagle,
      {{"niterations=1", ""},
       {"fault=swap", ""},
       {"fault=fill", ""},
       {"fault=blank",
        "Warning: 2 of the 7 calls sent to Beagle on chromosome 2 came back missing (2) or as "
        "another genotype (0).\n"},
       {"fault=flip ref_fault=flip",
        "Warning: 3 of the 7 calls sent to Beagle on chromosome 2 came back missing (0) or as "
        "another genotype (3).\n"}},
      "fault=blank ref_fault=blank",
      "7 of the 7 calls sent to Beagle on chromosome 2 came back missing (7) or as another "
      "genotype (0): more than half; the result is refused.\n");
}

// Without a study animal nothing is handed over; a line says so.
TEST(BeagleExchange, ChromosomeWithoutStudyAnimalsIsSkipped) {
  Exchange ex;
  ex.SetRole("K1", 0);
  ex.SetRole("K2", 0);
  ex.Load(2, Chr2Codes());
  impute_test::ReportCapture report;
  ex.Imp().RunBeagle();
  EXPECT_EQ(report.Text(), "Chromosome  2: no study individuals; Beagle is not run.\n");
  EXPECT_FALSE(ex.Exists("marker_chr02.txt"));
  EXPECT_EQ(ex.Row("K1"), "516");
}

}  // namespace
