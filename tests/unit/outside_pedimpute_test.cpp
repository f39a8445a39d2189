// The PedImpute exchange with the stand-in tests/data/outside/pedimpute, run
// as "./pedimpute" in the output folder: the pedigree, marker, genotype and
// parameter files byte for byte, the filled genotypes read back, and every
// faulty result refused with its message (none hangs).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/unit/outside_support.h"

namespace {

using outside_test::Chr2Codes;
using outside_test::Exchange;
using outside_test::ExpectCallsBackJudged;
using outside_test::ExpectFaultStops;
using outside_test::ExpectReadBack;

// Chromosome 2: every pedigree record with its current parents (X has no
// genotypes), markers numbered by map index, references then study animals
// with phased heterozygotes as '1' and the half-known 6 as '5'. The copy
// returned gives back 3 and 4 as 1 and the 6 as 5.
TEST(PedImputeExchange, WritesTheFourFilesAndReadsTheCallsBack) {
  Exchange ex;
  ex.run.mo.ToolOptions = "10 50 20 5 100 20 1";
  ex.Load(2, Chr2Codes());
  ex.PlaceProgram("pedimpute");
  ex.Imp().RunPedImpute();

  EXPECT_EQ(ex.Out("ped.02"),
            "1 0 0 f 20020202 D1\n"
            "2 0 0 f 20020202 H\n"
            "3 0 0 m 20020202 S1\n"
            "4 0 0 f 20020202 X\n"
            "5 3 1 m 20020202 K1\n"
            "6 3 4 f 20020202 K2\n");
  EXPECT_EQ(ex.Out("markers.02"), "M0000003\nM0000004\nM0000005\n");
  EXPECT_EQ(ex.Out("genotypes.02"),
            "1          1 151\n"
            "3          1 012\n"
            "5          2 515\n"
            "6          2 550\n");
  EXPECT_EQ(ex.Out("param.02"),
            "# maxIter iniLength endLength nStep maxHaps minMatch misMatch\n"
            "10 50 20 5 100 20 1\n"
            "ped.02\nmarkers.02\ngenotypes.02\ngeno_errors.02\ngeno_filled.02\n"
            "haps_pop.02\nhaps_ani.02\nxtra_log.02\n");
  EXPECT_EQ(ex.Rows(),
            (std::map<std::string, std::string>{
                {"S1", "012"}, {"D1", "151"}, {"H", "222"}, {"K1", "515"}, {"K2", "550"}}));
  EXPECT_TRUE(ex.Exists("geno_filled.02"));
  EXPECT_TRUE(ex.Exists("report.02"));
}

// Characters 7, 8 and 9 read as 0, 1 and 2; a record of a pedigree animal
// without genotypes changes nothing.
TEST(PedImputeExchange, ReadsBackWhatTheProgramReturns) {
  struct Case {
    const char* options;
    const char* k1;
    const char* k2;
  };
  const Case cases[] = {{"fault=fill", "010", "000"}, {"fault=extra=4", "515", "550"}};
  for (const Case& c : cases) {
    ExpectReadBack("pedimpute", &CImpute::RunPedImpute, c.options, c.k1, c.k2);
  }
}

TEST(PedImputeExchange, FaultyResultsStopTheRun) {
  struct Case {
    const char* options;
    const char* message;  // %1: the path of geno_filled.02
  };
  const Case cases[] = {
      {"fault=header", "Incorrect format: \"%1\"\n"},
      {"fault=stranger", "Incorrect format: \"%1\"\n"},
      {"fault=extra=0", "Incorrect format: \"%1\"\n"},
      {"fault=no_result", "Could not open [%1]; No such file or directory\n"},
      {"fault=no_newline", "Last line of file \"%1\" ends without a newline.\n"},
      {"fault=truncate", "Incomplete result: \"%1\" holds 3 of the 4 animals sent.\n"},
      // D1's string, first, one character shorter or longer than the three SNPs.
      {"fault=short", "Line 1 of \"%1\": animal \"D1\" has 2 calls for the 3 SNPs sent.\n"},
      {"fault=long", "Line 1 of \"%1\": animal \"D1\" has 4 calls for the 3 SNPs sent.\n"},
      // A second line of one animal would replace its calls.
      {"fault=dup", "Line 5 of \"%1\": animal \"D1\" was returned twice.\n"},
      // A heterozygote returned as 3; the blank first line counts.
      {"fault=call3",
       "Line 3 of \"%1\": animal \"S1\" has the call \"3\" at SNP \"d\"; 0, 1, 2, 5, 7, 8 or 9 "
       "expected.\n"},
  };
  for (const Case& c : cases) {
    ExpectFaultStops("pedimpute", &CImpute::RunPedImpute, c.options, "geno_filled.02", c.message);
  }
}

// Records of animals that were not sent are skipped: H has a genotype row
// but was neither a reference nor a study animal, and keeps its calls; one
// warning counts such animals. X has no genotype row and is not counted.
// ("whole": every pedigree animal not sent, H and X, returned all 0.)
TEST(PedImputeExchange, RecordsOfAnimalsNotSentAreSkipped) {
  for (const char* options : {"fault=extra=2", "fault=whole"}) {
    Exchange ex("pedimpute", options);
    testing::internal::CaptureStderr();
    ex.Imp().RunPedImpute();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: PedImpute returned 1 animal(s) that were not sent on chromosome 2; their "
              "records are skipped.\n")
        << options;
    EXPECT_EQ(ex.Rows(),
              (std::map<std::string, std::string>{
                  {"S1", "012"}, {"D1", "151"}, {"H", "222"}, {"K1", "515"}, {"K2", "550"}}))
        << options;
  }
  // Returned twice, an animal not sent is refused as any other.
  ExpectFaultStops("pedimpute", &CImpute::RunPedImpute, "fault=whole_twice", "geno_filled.02",
                   "Line 3 of \"%1\": animal \"H\" was returned twice.\n");
}

// The calls sent are D1's two, S1's three, K1's and K2's one each: seven.
// 0 and 2 exchanged turn S1's and K2's homozygotes into the other one (three
// of seven, a warning); every call returned as 5 stops the run.
TEST(PedImputeExchange, CallsThatComeBackLostAreCounted) {
  ExpectCallsBackJudged(
      "pedimpute", &CImpute::RunPedImpute,
      {{"10 50 20 5 100 20 1", ""},
       {"fault=fill", ""},
       {"fault=flip",
        "Warning: 3 of the 7 calls sent to PedImpute on chromosome 2 came back missing (0) or as "
        "another genotype (3).\n"}},
      "fault=blank",
      "7 of the 7 calls sent to PedImpute on chromosome 2 came back missing (7) or as another "
      "genotype (0): more than half; the result is refused.\n");
}

}  // namespace
