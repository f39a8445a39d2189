// Map order (chromosome, then position), the check for two SNPs at one
// position, and the name index with its binary search.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/func_genotype.h"
#include "support/func_sort.h"
#include "support/func_utilities.h"

// Orders the SNPMap pointers in places lo..hi (inclusive) by chromosome number ChrNo[Chr], not by
// the Chr index itself; positions within a chromosome are left for QSortBPPos.
void CGenotype::QSortChr(int lo, int hi) {
  if (lo >= hi) return;
  sorting::SortItems(SNPMap.data(), lo, hi, [this](const SSNPInfo* a, const SSNPInfo* b) {
    return ChrNo[a->Chr] < ChrNo[b->Chr];
  });
}

// Compares Pos alone, so callers pass a range holding one chromosome's SNPs.
void CGenotype::QSortBPPos(int lo, int hi) {
  if (lo >= hi) return;
  sorting::SortItems(SNPMap.data(), lo, hi,
                     [](const SSNPInfo* a, const SSNPInfo* b) { return a->Pos < b->Pos; });
}

// Sorts the entries lo..hi of SNPNameIdx, which are SNPMap indexes, by the name each one points
// at; SNPMap is not moved, so the index has to be rebuilt after any reordering of the map.
void CGenotype::SortSNPID_Idx(int lo, int hi) {
  if (lo >= hi) return;
  const std::vector<SSNPInfo*>& map = SNPMap;
  sorting::SortIndex(
      lo, hi, SNPNameIdx.data(),
      [&map](int snp_idx) {
        return static_cast<const char*>(map[static_cast<size_t>(snp_idx)]->Name);
      },
      sorting::TextBefore);
}

int CGenotype::BinarySearchSNPID_Idx(const char* name) const {
  // The result is a place in the name-sorted SNPNameIdx, valid only after SortSNPID_Idx; a
  // negative result means no match, and a hit is turned into the SNP's SNPMap index.
  const int place = sorting::SearchText(0, NoSNP - 1, name, [this](int k) {
    return SNPMap[static_cast<size_t>(SNPNameIdx[static_cast<size_t>(k)])]->Name;
  });
  return place < 0 ? -1 : SNPNameIdx[static_cast<size_t>(place)];
}

bool CGenotype::IsMapInOrder() const {
  for (int i = 1; i < NoSNP; ++i) {
    const SSNPInfo* prev = SNPMap[static_cast<size_t>(i - 1)];
    const SSNPInfo* cur = SNPMap[static_cast<size_t>(i)];
    const int prev_no = ChrNo[prev->Chr];
    const int cur_no = ChrNo[cur->Chr];
    // Chromosome numbers 1,1,2 with positions 500,400,100 fail at i=1, because 400 < 500 on the
    // same chromosome.
    if (prev_no > cur_no || (prev_no == cur_no && cur->Pos < prev->Pos)) return false;
  }
  return true;
}

// Lists every group of neighbours sharing chromosome and position, in map
// order, each SNP of a group with its name and line (file order), then ends
// the process; the listing goes through Warn, not Abort.
void CGenotype::ReportSamePositions() const {
  Warn("Error - SNPs with the same physical position found:\n");
  int i = 0;
  while (i < NoSNP) {
    const SSNPInfo* first = SNPMap[static_cast<size_t>(i)];
    int end = i + 1;
    // Compares Chr directly; equal Chr values give equal chromosome numbers, so a group is one
    // chromosome's run of equal Pos.
    while (end < NoSNP && SNPMap[static_cast<size_t>(end)]->Chr == first->Chr &&
           SNPMap[static_cast<size_t>(end)]->Pos == first->Pos)
      ++end;
    if (end - i > 1) {
      Warn("%d SNPs at position %9d Chromosome %02d\n", end - i, first->Pos, ChrNo[first->Chr]);
      // The group's SNPs in file order, as the user finds them.
      std::vector<const SSNPInfo*> group(SNPMap.begin() + i, SNPMap.begin() + end);
      std::sort(group.begin(), group.end(),
                [](const SSNPInfo* a, const SSNPInfo* b) { return a->InfoLine < b->InfoLine; });
      for (const SSNPInfo* snp : group) {
        Warn("  %s in SNP info file (\"%s\"), line %d\n", snp->Name, Opt->SNPInfoFile.c_str(),
             snp->InfoLine);
      }
    }
    // Skips past the whole group, so each SNP is listed at most once.
    i = end;
  }
  Warn("Aborted.\n");
  StopRun(1);
}

void CGenotype::SortSNPChrPos() {
  if (!IsMapInOrder()) {
    Warn("Remark: SNPs are not sorted based on chromosome number and position!\nSorting SNPs... ");
    QSortChr(0, NoSNP - 1);
    int run_start = 0;
    // The loop runs to i == NoSNP so the last run is sorted too; a run ends where the chromosome
    // number rises: numbers 1,1,2,2 sort places 0..1 at i=2 and 2..3 at i=4.
    for (int i = 1; i <= NoSNP; ++i) {
      if (i < NoSNP && ChrNo[SNPMap[static_cast<size_t>(i)]->Chr] <=
                           ChrNo[SNPMap[static_cast<size_t>(run_start)]->Chr])
        continue;
      QSortBPPos(run_start, i - 1);
      run_start = i;
    }
    Warn("done.\n");
  }

  for (int i = 1; i < NoSNP; ++i) {
    const SSNPInfo* prev = SNPMap[static_cast<size_t>(i - 1)];
    const SSNPInfo* cur = SNPMap[static_cast<size_t>(i)];
    // ReportSamePositions stops the run, so the first neighbouring pair on one chromosome and
    // position ends the scan.
    if (prev->Chr == cur->Chr && prev->Pos == cur->Pos) ReportSamePositions();
  }

  // The identity order is the input that SortSNPID_Idx reorders by name.
  for (int i = 0; i < NoSNP; ++i) SNPNameIdx[static_cast<size_t>(i)] = i;
  SortSNPID_Idx(0, NoSNP - 1);
}
