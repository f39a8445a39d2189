// The exchanges in their place in the chromosome step: with run_beagle,
// run_impute2 or run_pedimpute every chromosome hands its animals to the
// stand-in program, the progress line names the program, and the imputed
// genotypes show what came back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/outside_support.h"

namespace {

using outside_test::EndsWithAbort;
using outside_test::Exchange;
using outside_test::Fmt;

std::string GenoLine(const char* id, int chip, const char* calls) {
  return Fmt("%-30s %4d %s\n", id, chip, calls);
}

struct Program {
  const char* file;
  const char* word;
  bool CMO::*flag;
  const char* s1;
  const char* d1;
  const char* k1;
  const char* k2;
};

// Beagle phases every heterozygote it gets (reference and study animals);
// IMPUTE2 changes study animals only, and brings them calls at a and c (off
// their chip); the PedImpute copy drops phase and half-known calls. H, on
// the dense chip but no reference, never changes.
const Program kPrograms[] = {
    {"beagle.jar", "beagle", &CMO::RunBeagleOn, "03032", "23353", "50535", "50550"},
    {"impute2", "impute2", &CMO::RunImpute2On, "01032", "21154", "20235", "20250"},
    {"pedimpute", "pedimpute", &CMO::RunPedImputeOn, "01012", "21151", "50515", "50550"},
};

// The program on one chromosome after the other (njob 1) or in chromosome
// jobs (njob 2) gives the same results.
TEST(OutsideChromosomeStep, EveryChromosomeGoesThroughTheProgram) {
  for (const int njob : {1, 2})
    for (const Program& p : kPrograms) {
      Exchange ex;
      CMO& mo = ex.run.mo;
      mo.PopImpOn = true;
      mo.*(p.flag) = true;
      ex.Imp().NJob = njob;
      ex.PlaceProgram(p.file);
      impute_test::ReportCapture report;
      if (njob == 1) {
        ex.run.RunChromosomes();
      } else {
        ex.Imp().DoParallel();
      }
      ex.Imp().ReadChrStat();
      const std::string text = report.Text();
      for (int chr = 1; chr <= 2; ++chr)
        EXPECT_NE(text.find(Fmt("Chromosome %2d done. (%s)\n", chr, p.word)), std::string::npos)
            << p.word << " njob " << njob;
      EXPECT_EQ(ex.Out("genotypes_imp.txt"), "ID                             Chip Calls...\n" +
                                                 GenoLine("S1", 1, p.s1) + GenoLine("D1", 1, p.d1) +
                                                 GenoLine("H", 1, "22222") +
                                                 GenoLine("K1", 2, p.k1) + GenoLine("K2", 2, p.k2))
          << p.word << " njob " << njob;
    }
}

// A faulty result in a chromosome job ends that job; the merge then stops
// the run naming the first chromosome whose job failed (every chromosome's
// result is faulty here, except where a SNP name of chromosome 1 is
// misplaced on it, or where an IMPUTE2 SNP named twice needs two study SNPs,
// which chromosome 1 lacks). Results that lose more than half of the calls
// sent end the same way.
TEST(OutsideChromosomeStepDeathTest, FaultsInChromosomeJobsEndInTheMerge) {
  struct Case {
    const Program* program;
    const char* options;
    int chromosome;
  };
  const Program* beagle = &kPrograms[0];
  const Program* impute2 = &kPrograms[1];
  const Program* pedimpute = &kPrograms[2];
  const Case cases[] = {
      {beagle, "fault=id_pair", 1},       {beagle, "fault=id_order", 1},
      {beagle, "fault=foreign=a", 2},     {beagle, "fault=no_result", 1},
      {beagle, "fault=no_newline", 1},    {beagle, "fault=truncate", 1},
      {beagle, "fault=corrupt", 1},       {impute2, "fault=foreign=zz", 1},
      {impute2, "fault=no_haps", 1},      {impute2, "fault=no_newline", 1},
      {impute2, "fault=truncate", 1},     {impute2, "fault=short", 1},
      {pedimpute, "fault=header", 1},     {pedimpute, "fault=no_result", 1},
      {pedimpute, "fault=no_newline", 1}, {pedimpute, "fault=truncate", 1},
      {impute2, "fault=all=1", 1},        {impute2, "fault=dup", 2},
      {pedimpute, "fault=blank", 1},
  };
  for (const Case& c : cases) {
    Exchange ex;
    ex.run.mo.PopImpOn = true;
    ex.run.mo.*(c.program->flag) = true;
    ex.run.mo.ToolOptions = c.options;
    ex.Imp().NJob = 2;
    ex.PlaceProgram(c.program->file);
    EXPECT_EXIT(
        {
          ex.Imp().DoParallel();
          ex.Imp().ReadChrStat();
        },
        testing::ExitedWithCode(1),
        EndsWithAbort(
            Fmt("At least one child job finished abnormally. (Chromosome %d)\n", c.chromosome)))
        << c.program->word << " " << c.options;
  }
}

}  // namespace
