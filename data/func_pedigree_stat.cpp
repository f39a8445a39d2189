// The "Pedigree" block of the report: counts over the recoded records.
#include "data/func_pedigree.h"
#include "support/func_utilities.h"

namespace {

// Tallies for the report; every count is over records 1..NoAnim, and the four parent classes
// (both, only sire, only dam, founder) split them with no overlap.
struct SPedCounts {
  int NoSire = 0;
  int NoDam = 0;
  int NoWithPrg = 0;
  int NoOnlySire = 0;
  int NoOnlyDam = 0;
  int NoBothParents = 0;
  int NoFounder = 0;
  int NoFounderNoPrg = 0;
};

}  // namespace

// Records 1..NoAnim linked to their parents; record 0 is not counted.
void CPed::PrintPedStat() const {
  // has_prg[k] is set when record k is some record's sire or dam, found by its place, the pointer
  // difference from Rec.
  std::vector<char> has_prg(static_cast<size_t>(NoAnim) + 1, 0);
  for (int k = 1; k <= NoAnim; ++k) {
    // An unknown parent links to record 0, so has_prg[0] may be set, but the counting loop never
    // reads it.
    has_prg[static_cast<size_t>(Rec[k].Sire - Rec)] = 1;
    has_prg[static_cast<size_t>(Rec[k].Dam - Rec)] = 1;
  }
  SPedCounts c;
  for (int k = 1; k <= NoAnim; ++k) {
    const SRecord& rec = Rec[k];
    const bool prg = has_prg[static_cast<size_t>(k)] != 0;
    const bool sire_known = rec.Sire->Code > 0;
    const bool dam_known = rec.Dam->Code > 0;
    if (prg) {
      ++c.NoWithPrg;
      // Any parent whose sex is not 'm' is counted as a dam.
      ++(rec.Sex == 'm' ? c.NoSire : c.NoDam);
    }
    if (sire_known && dam_known) {
      ++c.NoBothParents;
    } else if (sire_known) {
      ++c.NoOnlySire;
    } else if (dam_known) {
      ++c.NoOnlyDam;
    } else {
      // A founder here is a record with neither parent's code positive, counted whether or not it
      // has progeny.
      ++c.NoFounder;
      if (!prg) ++c.NoFounderNoPrg;
    }
  }
  PrintLineText(kReportWidth, '-', stdout, rptfp, "Pedigree");
  Info("No. individuals in pedigree                   : %d\n", NoAnim);
  Info("No. sires                                     : %d\n", c.NoSire);
  Info("No. dams                                      : %d\n", c.NoDam);
  Info("No. individuals with progeny                  : %d\n", c.NoWithPrg);
  Info("No. individuals with no progeny               : %d\n", NoAnim - c.NoWithPrg);
  Info("No. individuals with only known sire          : %d\n", c.NoOnlySire);
  Info("No. individuals with only known dam           : %d\n", c.NoOnlyDam);
  Info("No. individuals with known sire and dam       : %d\n", c.NoBothParents);
  Info("No. founders                                  : %d\n", c.NoFounder);
  if (c.NoFounderNoPrg > 0)
    Info("No. founders with no progeny                  : %d\n", c.NoFounderNoPrg);
  PrintLineTime(kReportWidth, '-', stdout, rptfp, Timer.GetText());
  Info("\n");
}
