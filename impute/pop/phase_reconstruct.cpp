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
#include "impute/pop/lib_rows.h"
#include "support/func_geno_codes.h"
#include "support/func_utilities.h"

namespace {

// A library match scoring at least this much is written alone, without sub-segment support.
constexpr int kMinScore = 150;
// Share of the segment's SNPs that supported sub-segment matches must cover before a short match
// is written.
constexpr double kMinSupport = 0.9;
constexpr double kTrimShare = 0.1;

}  // namespace

// Least library count a sub-segment match needs at this score, capped at 4 and falling as the
// score grows: a score of 50 gives int((3^(1/50) - 1) * 100) = int(2.22) = 2, 100 gives 1 and 150
// gives 0.
int SupportCount(int score) {
  return std::min(4, static_cast<int>((std::pow(3.0, 1.0 / score) - 1.0) * 100.0));
}

void CImpute::WriteReconstructed(const SSegmData& s, double overlap, const SAnimalInSegm& a,
                                 const SPhaseWrite& w) {
  const bool chip_lib = w.Lib == HapLibKind::kChip;
  const bool second = w.Side == HapSide::kSecond;
  unsigned char* work = a.Work;
  // Only positions inside the trimmed span are written; TrimSegm gets the work row and library
  // kind along with the overlap and trim share.
  const SSpan span = TrimSegm(w.Hap, s, overlap, kTrimShare, work, w.Lib);
  unsigned char* g = Gtyp[a.Animal] + s.StartSNP;
  for (int k = span.First; k <= span.Last; ++k) {
    // A chip library row is indexed by chip SNP, so k maps through ChipIdx to the segment position
    // p that work, marks and g use.
    const int p = chip_lib ? s.ChipIdx[static_cast<size_t>(k)] : k;
    const char allele = w.Row[k];
    if (w.Marks != nullptr && w.Marks[p] == 0) continue;
    // Only unphased heterozygotes change, and only where the library row knows the allele.
    if (work[p] != geno::kHet || allele == 0) continue;
    const bool allele1 = allele == 1;
    // On the first side allele 1 gives Code1; on the second side allele 2 gives Code1, as the
    // first haplotype then holds allele 1.
    const unsigned char code = (allele1 != second) ? w.Code1 : w.Code2;
    work[p] = code;
    g[p] = code;
    // Tells the window step that this animal's packed blocks are out of date.
    Pop.RowWritten = true;
  }
}

void CImpute::ReconstructHaplo_Pop(const SSegmStep& step, const SAnimalInSegm& a, char** haps,
                                   int phased) {
  SSegmData& s = *step.Segm;
  const double overlap = step.Run->Overlap;
  const HapLibKind kind = step.Run->SegmChip != HDChip ? HapLibKind::kChip : HapLibKind::kSpan;
  const bool chip_lib = kind == HapLibKind::kChip;
  const SHapData& lib = chip_lib ? s.HapLibChip : s.HapLib;
  unsigned char* work = a.Work;
  char* buf = Pop.Scratch.data();
  SHapSearch set;
  set.Mode = PopMode;
  set.Similarity = step.Run->Similarity;
  set.Lib = kind;
  set.Few = a.Few;
  set.UnphasedOnly = false;
  SPhaseWrite w;
  w.Lib = kind;
  SSearchResult r1 = SearchHap(haps[0], s, set, Pop.HitsA);
  SSearchResult r2;
  bool swapped = false;
  // With no match for the first haplotype, the second is tried; when it matches, the haplotypes
  // and hit lists are swapped so haps[0] holds the matched one.
  if (r1.Out == -1) {
    if (phased <= 0) return;
    r2 = SearchHap(haps[1], s, set, Pop.HitsB);
    if (r2.Out < 0) return;
    const size_t len = static_cast<size_t>(s.NoSNPAll);
    memcpy(buf, haps[0], len);
    memcpy(haps[0], haps[1], len);
    memcpy(haps[1], buf, len);
    std::swap(Pop.HitsA, Pop.HitsB);
    r1 = r2;
    r2 = SSearchResult();
    // haps[0] is now the animal's second haplotype, so the phased codes are written the other way
    // round.
    w.Code1 = geno::kPhased21;
    w.Code2 = geno::kPhased12;
    swapped = true;
  }
  // The second haplotype takes the allele opposite to the first match at
  // every unphased heterozygote.
  char* row1 = Pop.LibRowA.data();
  UnpackHapRow(lib.Row(r1.Out), row1);
  if (chip_lib) {
    for (int k = 0; k < s.NoChipSNP; ++k) {
      const int p = s.ChipIdx[static_cast<size_t>(k)];
      // Alleles 1 and 2 become 2 and 1.
      if (work[p] == geno::kHet && row1[k] != 0) haps[1][p] = static_cast<char>(3 - row1[k]);
    }
  } else {
    for (int p = 0; p < s.NoSNPAll; ++p)
      if (work[p] == geno::kHet && row1[p] != 0) haps[1][p] = static_cast<char>(3 - row1[p]);
  }
  if (!swapped) r2 = SearchHap(haps[1], s, set, Pop.HitsB);
  w.Hap = haps[0];
  w.Row = row1;
  w.Side = HapSide::kFirst;
  if (r1.Out >= 0 && r2.Out >= 0) {
    // Of two matches, the one whose library haplotype is counted more often is written; on a tie
    // the first is kept.
    if (lib.Count[static_cast<size_t>(r1.Out)] < lib.Count[static_cast<size_t>(r2.Out)]) {
      w.Hap = haps[1];
      UnpackHapRow(lib.Row(r2.Out), Pop.LibRowB.data());
      w.Row = Pop.LibRowB.data();
      w.Side = HapSide::kSecond;
    }
    WriteReconstructed(s, overlap, a, w);
    return;
  }
  // Reached with only r1 found; Scores is indexed by library row.
  const int score = Pop.HitsA.Scores[static_cast<size_t>(r1.Out)];
  if (score >= kMinScore && PopMode != 2) {
    WriteReconstructed(s, overlap, a, w);
    return;
  }
  if (!step.Subsegm || score >= kMinScore || PopMode >= 2) return;
  // Sub-segment support: the second haplotype's matches in the sub-segments
  // mark the stretches they cover.
  char* marks = buf;
  memset(marks, 0, static_cast<size_t>(s.NoSNPAll));
  int marked = 0;
  for (int l = 0; l < step.Levels->NoLevel; ++l) {
    for (size_t u = 0; u < step.Levels->Level[l].SegmData.size(); ++u) {
      const SSegmData& sub = EnsureSubLib(*step.Levels, l, u, kind);
      const int d = sub.StartSNP - s.StartSNP;
      const SSearchResult r3 = SearchHap(haps[1] + d, sub, set, Pop.HitsB);
      if (r3.Out < 0) continue;
      const SHapData& sub_lib = chip_lib ? sub.HapLibChip : sub.HapLib;
      const int c = sub_lib.Count[static_cast<size_t>(r3.Out)];
      const int sc = Pop.HitsB.Scores[static_cast<size_t>(r3.Out)];
      // A match is dropped only when its count is below both the score's SupportCount and 2 /
      // Density.
      if (c < SupportCount(sc) && c < 2.0 / sub.Density) continue;
      for (int p = d; p < d + sub.NoSNPAll; ++p)
        if (marks[p] == 0) {
          marks[p] = 1;
          ++marked;
        }
    }
  }
  // Unless at least 90% of the segment's SNPs are covered, nothing is written.
  if (Divide(marked, s.NoSNPAll) < kMinSupport) return;
  w.Marks = marks;
  WriteReconstructed(s, overlap, a, w);
}
