// Phase reconstruction from library haplotypes: before an animal's
// haplotypes are searched for filling, its unphased heterozygotes are phased
// from the segment's library haplotype that matches one of its haplotypes,
// or, for short matches, from matches supported by the sub-segments. Only
// codes 1 change, to 3 or 4, in the work copy and the genotype row.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "impute/func_impute.h"
#include "support/func_utilities.h"

namespace {

constexpr int kMaxHits = 5;
constexpr int kMinScore = 150;
constexpr double kMinSupport = 0.9;
constexpr double kTrimShare = 0.1;

}  // namespace

int SupportCount(int score) {
  return std::min(4, static_cast<int>((std::pow(3.0, 1.0 / score) - 1.0) * 100.0));
}

void CImpute::WriteReconstructed(const SSegmData& s, const SSegmInfo& run, const char* hap,
                                 const char* row, bool second, bool chip_lib, const char* marks,
                                 int animal, unsigned char* work, int c1, int c2) {
  int first = 0;
  int last = -1;
  TrimSegm(first, last, hap, s, run.Overlap, kTrimShare, work, chip_lib);
  unsigned char* g = Gtyp[animal] + s.StartSNP;
  for (int k = first; k <= last; ++k) {
    const int p = chip_lib ? s.ChipIdx[static_cast<size_t>(k)] : k;
    const char a = row[k];
    if (marks != nullptr && marks[p] == 0) continue;
    if (work[p] != 1 || a == 0) continue;
    const bool allele1 = a == 1;
    const int code = (allele1 != second) ? c1 : c2;
    work[p] = static_cast<unsigned char>(code);
    g[p] = static_cast<unsigned char>(code);
  }
}

void CImpute::ReconstructHaplo_Pop(int segm, SSegmInfo* run, SSegmInfo* levels, bool subsegm,
                                   char** haps, int phased, bool few, int animal,
                                   unsigned char* work, char* buf) {
  SSegmData& s = run->SegmData[static_cast<size_t>(segm)];
  const bool chip_lib = run->SegmChip != HDChip;
  const SHapData& lib = chip_lib ? s.HapLibChip : s.HapLib;
  Pop.UnphasedOnly = false;
  int c1 = 3;
  int c2 = 4;
  int r1 = -1;
  int r2 = -1;
  int n1 = 0;
  int n2 = 0;
  bool swapped = false;
  SearchHap(haps[0], Pop.HitListA.data(), Pop.HitScoreA.data(), r1, &s, n1, kMaxHits, few, chip_lib,
            true);
  if (r1 == -1) {
    if (phased <= 0) return;
    SearchHap(haps[1], Pop.HitListB.data(), Pop.HitScoreB.data(), r2, &s, n2, kMaxHits, few,
              chip_lib, true);
    if (r2 < 0) return;
    const size_t len = static_cast<size_t>(s.NoSNPAll);
    memcpy(buf, haps[0], len);
    memcpy(haps[0], haps[1], len);
    memcpy(haps[1], buf, len);
    std::swap(Pop.HitListA, Pop.HitListB);
    std::swap(Pop.HitScoreA, Pop.HitScoreB);
    r1 = r2;
    r2 = -1;
    c1 = 4;
    c2 = 3;
    swapped = true;
  }
  // The second haplotype takes the allele opposite to the first match at
  // every unphased heterozygote.
  const char* row1 = lib.Row(r1);
  if (chip_lib) {
    for (int k = 0; k < s.NoChipSNP; ++k) {
      const int p = s.ChipIdx[static_cast<size_t>(k)];
      if (work[p] == 1 && row1[k] != 0) haps[1][p] = static_cast<char>(3 - row1[k]);
    }
  } else {
    for (int p = 0; p < s.NoSNPAll; ++p)
      if (work[p] == 1 && row1[p] != 0) haps[1][p] = static_cast<char>(3 - row1[p]);
  }
  if (!swapped)
    SearchHap(haps[1], Pop.HitListB.data(), Pop.HitScoreB.data(), r2, &s, n2, kMaxHits, few,
              chip_lib, true);
  if (r1 >= 0 && r2 >= 0) {
    if (lib.Count[static_cast<size_t>(r1)] >= lib.Count[static_cast<size_t>(r2)])
      WriteReconstructed(s, *run, haps[0], row1, false, chip_lib, nullptr, animal, work, c1, c2);
    else
      WriteReconstructed(s, *run, haps[1], lib.Row(r2), true, chip_lib, nullptr, animal, work, c1,
                         c2);
    return;
  }
  const int score = Pop.HitScoreA[static_cast<size_t>(r1)];
  if (score >= kMinScore && PopMode != 2) {
    WriteReconstructed(s, *run, haps[0], row1, false, chip_lib, nullptr, animal, work, c1, c2);
    return;
  }
  if (!subsegm || score >= kMinScore || PopMode >= 2) return;
  // Sub-segment support: the second haplotype's matches in the sub-segments
  // mark the stretches they cover.
  char* marks = buf;
  memset(marks, 0, static_cast<size_t>(s.NoSNPAll));
  int marked = 0;
  for (int l = 0; l < Pop.NoSubLevel; ++l) {
    for (SSegmData& sub : levels[l].SegmData) {
      const int d = sub.StartSNP - s.StartSNP;
      int r3 = -1;
      int n3 = 0;
      SearchHap(haps[1] + d, Pop.HitListB.data(), Pop.HitScoreB.data(), r3, &sub, n3, kMaxHits, few,
                chip_lib, true);
      if (r3 < 0) continue;
      const SHapData& sub_lib = chip_lib ? sub.HapLibChip : sub.HapLib;
      const int c = sub_lib.Count[static_cast<size_t>(r3)];
      const int sc = Pop.HitScoreB[static_cast<size_t>(r3)];
      if (c < SupportCount(sc) && c < 2.0 / sub.Density) continue;
      for (int p = d; p < d + sub.NoSNPAll; ++p)
        if (marks[p] == 0) {
          marks[p] = 1;
          ++marked;
        }
    }
  }
  if (Divide(marked, s.NoSNPAll) < kMinSupport) return;
  WriteReconstructed(s, *run, haps[0], row1, false, chip_lib, marks, animal, work, c1, c2);
}
