// The exchanges in their place in the chromosome step: with run_beagle,
// run_impute2 or run_pedimpute every chromosome hands its animals to the
// stand-in program, the progress line names the program, and the imputed
// genotypes show what came back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/outside_support.h"

namespace {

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
// IMPUTE2 changes study animals only; the PedImpute copy drops phase and
// half-known calls. H, on the dense chip but no reference, never changes.
const Program kPrograms[] = {
    {"beagle.jar", "beagle", &CMO::RunBeagleOn, "03032", "23353", "50535", "50550"},
    {"impute2", "impute2", &CMO::RunImpute2On, "01032", "21154", "50535", "50550"},
    {"pedimpute", "pedimpute", &CMO::RunPedImputeOn, "01012", "21151", "50515", "50550"},
};

TEST(OutsideChromosomeStep, EveryChromosomeGoesThroughTheProgram) {
  for (const Program& p : kPrograms) {
    Exchange ex;
    CMO& mo = ex.run.mo;
    mo.PopImpOn = true;
    mo.*(p.flag) = true;
    ex.PlaceProgram(p.file);
    impute_test::ReportCapture report;
    ex.run.RunChromosomes();
    ex.Imp().ReadChrStat();
    const std::string text = report.Text();
    for (int chr = 1; chr <= 2; ++chr)
      EXPECT_NE(text.find(Fmt("Chromosome %2d done. (%s)\n", chr, p.word)), std::string::npos)
          << p.word;
    EXPECT_EQ(ex.Out("genotypes_imp.txt"), "ID                             Chip Calls...\n" +
                                               GenoLine("S1", 1, p.s1) + GenoLine("D1", 1, p.d1) +
                                               GenoLine("H", 1, "22222") + GenoLine("K1", 2, p.k1) +
                                               GenoLine("K2", 2, p.k2))
        << p.word;
  }
}

}  // namespace
