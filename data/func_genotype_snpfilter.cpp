// The SNP filters: the user's chromosome and SNP exclusions, and the SNPs that
// no chip with genotyped animals carries. Excluded SNPs are listed in
// "excluded_snp_list.txt", which remains only when it lists at least one SNP.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "data/func_genotype.h"
#include "support/func_utilities.h"

namespace {

constexpr char kExcludedListName[] = "excluded_snp_list.txt";
constexpr char kAllExcluded[] = "All SNPs are excluded!\n";

void WriteExcludedHeader(FILE* f, int no_chip) {
  fprintf(f, "%-50s %-3s %-8s", "SNPID", "Chr", "Pos");
  for (int c = 1; c <= no_chip; ++c) fprintf(f, " Chip %-2d", c);
  fprintf(f, "\n");
}

void WriteExcludedLine(FILE* f, const SSNPInfo& snp, int chr_no, int no_chip) {
  fprintf(f, "%-50s %-3d %-8d", snp.Name, chr_no, snp.Pos);
  for (int c = 1; c <= no_chip; ++c) fprintf(f, " %-7d", snp.ChipOrder[c]);
  fprintf(f, "\n");
}

// Closes the list; removes it while it lists no SNP (no_snp still equal to
// the SNP info file's count); stops the run when no SNP is left.
void CloseExcludedList(FILE* f, const std::string& path, int no_snp, int no_snp_file) {
  MyfcloseWritten(f, path.c_str());
  if (no_snp == no_snp_file) remove(path.c_str());
  if (no_snp == 0) Abort(kAllExcluded);
}

bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Next white-space separated word of f into word; false at end of file.
bool ReadWord(FILE* f, std::string& word) {
  word.clear();
  int c = fgetc(f);
  while (c != EOF && IsBlank(c)) c = fgetc(f);
  while (c != EOF && !IsBlank(c)) {
    word.push_back(static_cast<char>(c));
    c = fgetc(f);
  }
  if (ferror(f)) Abort("fread: Error reading from file.\n");
  return !word.empty();
}

// A chromosome that exclude_chr names but the map does not have excludes
// nothing: most likely a typing error, so it is said.
// exclude_chr is indexed by chromosome number, chr_no[1..no_chr] by index.
void WarnExcludedChrNotInMap(const bool* exclude_chr, const int* chr_no, int no_chr) {
  const int* const first = chr_no + 1;
  const int* const last = first + no_chr;
  for (int c = 1; c <= kMaxChrNo; ++c)
    if (exclude_chr[c] && std::find(first, last, c) == last)
      Warn("Warning: Chromosome %d of \"exclude_chr\" is not in the SNP info file.\n", c);
}

}  // namespace

// Closes up SNPMap[0..NoSNP-1] in place, keeping the order, without the
// entries flagged in drop (indexed by snp_idx); NoSNP becomes the rest.
void CGenotype::RemoveFromMap(const std::vector<char>& drop) {
  int kept = 0;
  for (int i = 0; i < NoSNP; ++i)
    if (drop[static_cast<size_t>(i)] == 0)
      SNPMap[static_cast<size_t>(kept++)] = SNPMap[static_cast<size_t>(i)];
  NoSNP = kept;
}

// SNPList.NoSNPChip[0..NoChip] from the SNPs in use.
void CGenotype::RecountNoSNPChip() {
  for (int c = 0; c <= SNPList.NoChip; ++c) SNPList.NoSNPChip[c] = 0;
  for (int i = 0; i < NoSNP; ++i) {
    const SSNPInfo* snp = SNPMap[static_cast<size_t>(i)];
    for (int c = 1; c <= SNPList.NoChip; ++c)
      if (snp->ChipOrder[c] > 0) ++SNPList.NoSNPChip[c];
  }
}

void CGenotype::FilterSNPByUser() {
  const std::string list_path = Opt->OutputFolder + kExcludedListName;
  const int no_chip = SNPList.NoChip;
  FILE* list = Myfopen(list_path.c_str(), "w");
  WriteExcludedHeader(list, no_chip);

  if (Opt->NoExcludeChr > 0) {
    WarnExcludedChrNotInMap(Opt->ExcludeChr, ChrNo, NoChr);
    std::vector<char> drop(static_cast<size_t>(NoSNP), 0);
    for (int i = 0; i < NoSNP; ++i) {
      const SSNPInfo* snp = SNPMap[static_cast<size_t>(i)];
      const int chr_no = ChrNo[snp->Chr];
      if (!Opt->ExcludeChr[chr_no]) continue;
      WriteExcludedLine(list, *snp, chr_no, no_chip);
      drop[static_cast<size_t>(i)] = 1;
    }
    RemoveFromMap(drop);
  }

  if (Opt->ExcludeSNPOn) {
    for (int i = 0; i < NoSNP; ++i) SNPNameIdx[static_cast<size_t>(i)] = i;
    SortSNPID_Idx(0, NoSNP - 1);
    std::vector<char> drop(static_cast<size_t>(NoSNP), 0);
    FILE* names = Myfopen(Opt->ExcludeSNP.c_str(), "r");
    std::string word;
    while (ReadWord(names, word)) {
      const int snp_idx = BinarySearchSNPID_Idx(word.c_str());
      if (snp_idx < 0 || drop[static_cast<size_t>(snp_idx)] != 0) continue;
      const SSNPInfo* snp = SNPMap[static_cast<size_t>(snp_idx)];
      WriteExcludedLine(list, *snp, ChrNo[snp->Chr], no_chip);
      drop[static_cast<size_t>(snp_idx)] = 1;
    }
    fclose(names);
    RemoveFromMap(drop);
  }

  CloseExcludedList(list, list_path, NoSNP, NoSNPFile);
  RecountNoSNPChip();
  if (NoSNP < NoSNPFile) RecodeChr();
}

void CGenotype::FilterSNP() {
  const std::string list_path = Opt->OutputFolder + kExcludedListName;
  const int no_chip = SNPList.NoChip;
  const int no_chr_before = NoChr;
  const int no_snp_before = NoSNP;

  FILE* list = Myfopen(list_path.c_str(), "a");
  if (NoSNP == NoSNPFile) WriteExcludedHeader(list, no_chip);
  std::vector<char> drop(static_cast<size_t>(NoSNP), 0);
  for (int i = 0; i < NoSNP; ++i) {
    const SSNPInfo* snp = SNPMap[static_cast<size_t>(i)];
    bool carried = false;
    for (int c = 1; c <= no_chip && !carried; ++c)
      carried = snp->ChipOrder[c] >= 1 && SNPList.ChipGtyp[c] != 0;
    if (carried) continue;
    WriteExcludedLine(list, *snp, ChrNo[snp->Chr], no_chip);
    drop[static_cast<size_t>(i)] = 1;
  }
  RemoveFromMap(drop);
  CloseExcludedList(list, list_path, NoSNP, NoSNPFile);
  const bool excluded_here = NoSNP < no_snp_before;
  if (excluded_here) RecountNoSNPChip();

  ChooseHDChip();
  PrintSNPBlock(no_chr_before);
  if (excluded_here && NoSNP < NoSNPFile) RecodeChr();
}

// The chip with genotyped animals that carries the most SNPs of the map; a tie
// keeps the lower chip number.
void CGenotype::ChooseHDChip() {
  HDChip = 0;
  for (int c = 1; c <= SNPList.NoChip && HDChip == 0; ++c)
    if (SNPList.ChipGtyp[c] != 0) HDChip = c;
  if (HDChip == 0) Abort(kAllExcluded);
  for (int c = 1; c <= SNPList.NoChip; ++c)
    if (SNPList.ChipGtyp[c] != 0 && SNPList.NoSNPChip[c] > SNPList.NoSNPChip[HDChip]) HDChip = c;
}

// Lower triangle of SNPs shared by chips l and m (m <= l) among the SNPs in
// use, indexed [l][m]; one pass over the map through per-SNP chip masks.
std::vector<std::vector<int>> CGenotype::CountSharedSNP() const {
  const int no_chip = SNPList.NoChip;
  std::vector<int> per_mask(static_cast<size_t>(1) << no_chip, 0);
  for (int i = 0; i < NoSNP; ++i) {
    const SSNPInfo* snp = SNPMap[static_cast<size_t>(i)];
    unsigned mask = 0;
    for (int c = 1; c <= no_chip; ++c)
      if (snp->ChipOrder[c] > 0) mask |= 1u << (c - 1);
    ++per_mask[mask];
  }
  std::vector<std::vector<int>> shared(static_cast<size_t>(no_chip) + 1,
                                       std::vector<int>(static_cast<size_t>(no_chip) + 1, 0));
  for (unsigned mask = 1; mask < per_mask.size(); ++mask) {
    if (per_mask[mask] == 0) continue;
    for (int l = 1; l <= no_chip; ++l) {
      if ((mask & (1u << (l - 1))) == 0) continue;
      for (int m = 1; m <= l; ++m)
        if ((mask & (1u << (m - 1))) != 0)
          shared[static_cast<size_t>(l)][static_cast<size_t>(m)] += per_mask[mask];
    }
  }
  return shared;
}

void CGenotype::PrintSNPBlock(int no_chr) const {
  const int no_chip = SNPList.NoChip;
  PrintLineText(kReportWidth, '-', stdout, rptfp, "SNP");
  Info("No. chromosomes                               : %d\n", no_chr);
  Info("No. SNP in total                              : %d\n", NoSNPFile);
  Info("No. SNP excluded                              : %d\n", NoSNPFile - NoSNP);
  Info("No. SNP considered                            : %d\n", NoSNP);
  Info("No. chip(s)                                   : %d\n", no_chip);
  Info("HD chip                                       : chip %d\n", HDChip);
  Info("\n");

  Info("No. SNP on chip (off diags are SNP in common)\n");
  Info("        ");
  for (int c = 1; c <= no_chip; ++c) Info("     Chip %-2d", c);
  Info("\n");
  const std::vector<std::vector<int>> shared = CountSharedSNP();
  for (int l = 1; l <= no_chip; ++l) {
    Info("Chip %-2d", l);
    for (int m = 1; m <= l; ++m)
      Info("    %8d", shared[static_cast<size_t>(l)][static_cast<size_t>(m)]);
    Info("\n");
  }

  bool any_dropped = false;
  for (int c = 1; c <= no_chip; ++c) any_dropped = any_dropped || SNPList.NoSNPDropped[c] > 0;
  if (any_dropped) {
    Info("\n");
    for (int f = 1; f <= no_chip; ++f) {
      if (SNPList.NoSNPDropped[f] <= 0) continue;
      Info("Warning: %6d SNP had no genotype in panel %-2d", SNPList.NoSNPDropped[f], f);
      if (f == HDChip) {
        Info(" (They were excluded from all panels).\n");
      } else {
        Info(" (They were excluded from panel %d).\n", f);
      }
    }
  }
  PrintLine(kReportWidth, '-', stdout, rptfp);
  Info("\n");
}
