// The chromosome table over the final map and its "Chromosome" report block.
#include <vector>

#include "data/func_genotype.h"
#include "support/func_utilities.h"

// Precondition: SNPMap[0..NoSNP-1] in map order, every chromosome index
// 1..NoChr holding at least one SNP (so its SNPs are one contiguous run).
void CGenotype::GetChrInfo() {
  const int no_chip = SNPList.NoChip;
  for (SChrInfo& chr : Chr) chr = SChrInfo{};

  int prev_chr = 0;
  for (int i = 0; i < NoSNP; ++i) {
    const SSNPInfo* snp = SNPMap[static_cast<size_t>(i)];
    SChrInfo& entry = Chr[snp->Chr];
    if (snp->Chr != prev_chr) {
      if (prev_chr > 0) Chr[prev_chr].LastSNP = i - 1;
      entry.FirstSNP = i;
      prev_chr = snp->Chr;
    }
    ++entry.NoSNP;
    for (int c = 1; c <= no_chip; ++c)
      if (snp->ChipOrder[c] > 0) ++entry.NoSNPChip[c];
  }
  if (prev_chr > 0) Chr[prev_chr].LastSNP = NoSNP - 1;

  for (int k = 1; k <= NoChr; ++k) {
    SChrInfo& entry = Chr[k];
    const double span = static_cast<double>(SNPMap[static_cast<size_t>(entry.LastSNP)]->Pos) -
                        static_cast<double>(SNPMap[static_cast<size_t>(entry.FirstSNP)]->Pos);
    entry.LengthMb = Divide(span, 1000000.0);
    for (int c = 1; c <= no_chip; ++c) {
      if (entry.NoSNPChip[c] <= 0) continue;
      std::vector<int>& offsets = entry.ChipSNPIdx[c];
      offsets.reserve(static_cast<size_t>(entry.NoSNPChip[c]));
      for (int off = 0; off < entry.NoSNP; ++off)
        if (SNPMap[static_cast<size_t>(entry.FirstSNP + off)]->ChipOrder[c] > 0)
          offsets.push_back(off);
    }
  }
  PrintChrBlock();
}

void CGenotype::PrintChrHead(int k) const {
  Info("%-3d", ChrNo[k]);
  Info("%s", k == ChrX ? " (Sex) " : "       ");
}

// Sexes come from a pedigree file only (also one whose links imputation
// sets aside); without one no animal is taken as hemizygous on the sex
// chromosome, and its rows say so.
const char* CGenotype::SexUnknownNote(int k) const {
  return k == ChrX && ChrX > 0 && !Opt->SexesKnown() ? "  (sexes unknown: no pedigree)" : "";
}

void CGenotype::PrintChrBlock() const {
  const int no_chip = SNPList.NoChip;
  PrintLineText(kReportWidth, '-', stdout, rptfp, "Chromosome");
  Info("%-10s %8s %s\n", "Chr", "Length(MB)", "No. SNP");
  Info("%22s", " ");
  for (int c = 1; c <= no_chip; ++c) Info("    Chip %-2d", c);
  Info("\n");
  double total_mb = 0.0;
  for (int k = 1; k <= NoChr; ++k) {
    PrintChrHead(k);
    Info(" %8.2f", Chr[k].LengthMb);
    for (int c = 1; c <= no_chip; ++c) Info(" %10d", Chr[k].NoSNPChip[c]);
    Info("%s\n", SexUnknownNote(k));
    total_mb += Chr[k].LengthMb;
  }
  Info("%-10s %8.2f", "Overall", total_mb);
  for (int c = 1; c <= no_chip; ++c) Info(" %10d", SNPList.NoSNPChip[c]);
  Info("\n");
  PrintLine(kReportWidth, '-', stdout, rptfp);
  Info("\n");
}
