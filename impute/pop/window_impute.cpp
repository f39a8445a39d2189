// Window imputation (PopImpute): one window of one chip on the chromosome.
// Every segment gets its haplotype libraries; every target animal of the
// chip has its haplotypes phased from the library where needed, searched in
// it, and filled from the two matches; an animal whose second haplotype
// finds no match over the segment may be filled piece by piece from the
// sub-segments. On request a summary of the window's segments is written.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_haplib_section.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "impute/pop/code_split.h"
#include "support/func_utilities.h"

namespace {

constexpr int kMaxHits = 5;
constexpr int kMaxSubLevel = 2;
constexpr double kKnown = 0.99;
constexpr double kUnphasedRatio = 0.03;
constexpr int kMinChipSNPToPhase = 10;
constexpr int kMinSpanMode1 = 10;
constexpr int kMinChipSNPOwnLib = 12;
constexpr int kFewChipSNP = 10;
constexpr double kTrimShare = 0.05;

// Alleles of one code into the two haplotypes, with the heterozygote counts.
void ReadCode(unsigned char c, char& first, char& second, int& phased, int& unphased,
              bool read_first, bool read_second) {
  const bool known = c < 10;
  if (read_first) first = known ? kFirstAllele[c] : 0;
  if (read_second) second = known ? kSecondAllele[c] : 0;
  if (read_first && read_second) {
    if (c == 3 || c == 4) ++phased;
    if (c == 1) ++unphased;
  }
}

void CountKnown(const char* first, const char* second, int size, int& k1, int& k2) {
  k1 = size;
  k2 = size;
  for (int p = 0; p < size; ++p) {
    k1 -= first[p] == 0;
    k2 -= second[p] == 0;
  }
}

// Opposite allele (1 <-> 2) of a known allele.
char Opposite(char a) { return static_cast<char>(3 - a); }

// Summary file of a window's segments.
FILE* OpenSummary(const std::string& name, bool first_window, const SSegmInfo& run) {
  FILE* f = Myfopen(name.c_str(), first_window ? "w" : "a");
  fprintf(f, "No. SNP in segment : %d\n", run.NoSNP);
  fprintf(f, "Overlap            : %g (No. SNP: %d)\n", run.Overlap,
          static_cast<int>(run.NoSNP * run.Overlap));
  fprintf(f, "Similarity thresh  : %g (No. SNP: %d)\n", run.Similarity,
          static_cast<int>(run.NoSNP * run.Similarity));
  fprintf(f, "No. segment        : %d\n", run.NoSegm);
  fprintf(f,
          "Length (first line), no. SNP (second line) and no. haplotypes (third line) for each "
          "segment:\n");
  for (const SSegmData& s : run.SegmData) fprintf(f, "  %6.2f", s.Length);
  fprintf(f, "\n");
  for (const SSegmData& s : run.SegmData) fprintf(f, "  %6d", s.NoSNPAll);
  fprintf(f, "\n");
  fflush(f);
  return f;
}

}  // namespace

void CImpute::Get2Hap(int n, const int* chip_idx, const unsigned char* codes, char* first,
                      char* second, int size, int& known_first, int& known_second, int& phased,
                      int& unphased) {
  if (n <= 0) {
    const SCodeSplit split = SplitCodeRow(codes, size, first, second);
    known_first = split.KnownFirst;
    known_second = split.KnownSecond;
    phased = split.Phased;
    unphased = split.Unphased;
    return;
  }
  phased = 0;
  unphased = 0;
  memset(first, 0, static_cast<size_t>(size));
  memset(second, 0, static_cast<size_t>(size));
  for (int k = 0; k < n; ++k) {
    const int p = chip_idx[k];
    ReadCode(codes[p], first[p], second[p], phased, unphased, true, true);
  }
  CountKnown(first, second, size, known_first, known_second);
}

void CImpute::Get2Hap_HD_LD(int which, const unsigned char* on_chip, const unsigned char* codes,
                            char* first, char* second, int size, int& known_first,
                            int& known_second, int& phased, int& unphased) {
  phased = 0;
  unphased = 0;
  memset(first, 0, static_cast<size_t>(size));
  memset(second, 0, static_cast<size_t>(size));
  for (int p = 0; p < size; ++p) {
    const bool chip = on_chip[p] != 0;
    ReadCode(codes[p], first[p], second[p], phased, unphased, which == 1 || chip,
             which == 2 || chip);
  }
  CountKnown(first, second, size, known_first, known_second);
}

void CImpute::EnsurePopWork() {
  const size_t n = static_cast<size_t>(NoSNPChr) + 1;
  for (auto* v : {&Pop.WorkCodes, &Pop.FillBuf, &Pop.SaveCodes, &Pop.SaveGP})
    if (v->size() < n) v->resize(n);
  for (auto* v : {&Pop.HapFirst, &Pop.HapSecond, &Pop.Scratch, &Pop.Expected, &Pop.QueryAllele})
    if (v->size() < n) v->resize(n);
  if (Pop.QueryPos.size() < n) Pop.QueryPos.resize(n);
}

// Sub-segment levels of segment s (at most two), cut and given libraries.
void CImpute::MakeSubLevels(SSegmData& s, const SSegmInfo& run, int mode, double cut_all,
                            double cut_chip, SSegmInfo* levels) {
  Pop.NoSubLevel = 0;
  const int n = s.NoChipSNP;
  const double ov = std::min(0.65, n / 120.0 * 0.6 + 0.4);
  const double base = std::max(0.3, 0.7 - 0.4 * n / 200.0);
  const double step = std::max(0.05, 0.2 - 0.1 * n / 200.0);
  int r = n;
  for (int a = 0; a < kMaxSubLevel; ++a) {
    const int y = MyRound(n * (base - a * step));
    if (r - y > 2 && y > 3) {
      SSegmInfo& l = levels[Pop.NoSubLevel];
      l = SSegmInfo();
      l.StartSNP = s.StartSNP;
      l.EndSNP = s.EndSNP;
      l.NoChipSNP = s.NoChipSNP;
      l.NoSNP = y;
      l.SegmChip = run.SegmChip;
      l.Overlap = ov - Pop.NoSubLevel * 0.1 * ov;
      l.Similarity = run.Similarity;
      ++Pop.NoSubLevel;
    } else {
      r = y;
    }
    if (r > 200) break;
  }
  for (int i = 0; i < Pop.NoSubLevel; ++i) {
    GetSegmData(&levels[i]);
    for (SSegmData& sub : levels[i].SegmData) {
      if (mode < 2) GetSubHapLib(s, sub, false, cut_all);
      if (mode > 0 && run.SegmChip != HDChip) GetSubHapLib(s, sub, true, cut_chip);
    }
  }
}

// The animal's two haplotypes over the segment from its work copy, by the
// rule of the known shares k1 and k2.
void CImpute::MakeAnimalHaps(int i, const SSegmData& s, double k1, double k2, int& phased,
                             int& unphased) {
  int kf = 0;
  int ks = 0;
  const int size = s.NoSNPAll;
  if (Pop.ChipPosOnly && (k2 > kKnown || k1 > kKnown)) {
    const unsigned char* on_chip =
        ChipSNP[static_cast<size_t>(LGI[i].Rec->Chip)].data() + s.StartSNP;
    Get2Hap_HD_LD(k2 > kKnown ? 2 : 1, on_chip, Pop.WorkCodes.data(), Pop.HapFirst.data(),
                  Pop.HapSecond.data(), size, kf, ks, phased, unphased);
  } else {
    Get2Hap(Pop.ChipPosOnly ? s.NoChipSNP : 0, s.ChipIdx.data(), Pop.WorkCodes.data(),
            Pop.HapFirst.data(), Pop.HapSecond.data(), size, kf, ks, phased, unphased);
  }
}

void CImpute::PopImpute(SSegmInfo* run, SSegmInfo* chip, bool subsegm, bool chip_pos) {
  Pop.WorkSimilarity = run->Similarity;
  GetSegmData(run);
  if (run->NoSegm == 0) return;
  const int chip_no = chip->SegmChip;
  bool any = false;
  for (int i = 1; i <= NoLGI && !any; ++i)
    any = (LGI[i].PopRole & 2) != 0 && LGI[i].Rec->Chip == chip_no;
  if (!any) {
    run->SegmData.clear();
    run->NoSegm = 0;
    return;
  }
  EnsurePopWork();
  const size_t no_hit = 2 * static_cast<size_t>(std::max(NoRef, Pop.NoChipTgt + LibMat.NoRow)) + 1;
  Pop.HitListA.assign(no_hit, 0);
  Pop.HitListB.assign(no_hit, 0);
  Pop.HitScoreA.assign(no_hit, 0);
  Pop.HitScoreB.assign(no_hit, 0);
  FILE* summary = nullptr;
  if (Opt->SaveHapInfoSegm) {
    char name[64];
    snprintf(name, sizeof name, "segm_info_chip%02d_chr%02d.txt", run->SegmChip,
             Opt->Genotype->ChrNo[CurChr]);
    const std::vector<SSegmInfo>& list = Pop.ChrSw[chip_no];
    const bool first_window = !list.empty() && run == &list.front();
    summary = OpenSummary(Opt->OutputFolder + name, first_window, *run);
  }
  std::vector<int> no_cand(static_cast<size_t>(run->NoSegm), 0);
  std::vector<int> no_hap(static_cast<size_t>(run->NoSegm), 0);
  SSegmInfo levels[kMaxSubLevel];
  for (int seg = 0; seg < run->NoSegm; ++seg) {
    ChrProgress.Tick();
    SSegmData& s = run->SegmData[static_cast<size_t>(seg)];
    const int mode = (PopMode == 1 && s.NoSNPAll < kMinSpanMode1) ? 0 : PopMode;
    double cut_all = 0.5;
    double cut_chip = 0.5;
    if (mode < 2) {
      const bool use_ref = run->SegmChip == HDChip || s.NoChipSNP < kMinChipSNPOwnLib;
      GetHapLib(s, use_ref, false, cut_all);
      if (s.HapLib.NoHap == 0) {
        FreeHapData(s.HapLib);
        continue;
      }
    }
    if (mode > 0 && run->SegmChip != HDChip) GetHapLib(s, false, true, cut_chip);
    if (mode < 2) {
      no_cand[static_cast<size_t>(seg)] = s.HapLib.NoCand;
      no_hap[static_cast<size_t>(seg)] = s.HapLib.NoHap;
    }
    Pop.NoSubLevel = 0;
    if (subsegm) MakeSubLevels(s, *run, mode, cut_all, cut_chip, levels);
    for (int i = 1; i <= NoLGI; ++i) {
      const SRecord& rec = *LGI[i].Rec;
      if ((LGI[i].PopRole & 2) == 0) continue;
      if (rec.Chip != 0 && rec.Chip != chip_no) continue;
      if (SkipChip[static_cast<int>(rec.Chip)]) continue;
      ImputeAnimalInSegm(i, run, *chip, seg, mode, subsegm, chip_pos, levels);
    }
    FreeHapData(s.HapLib);
    FreeHapData(s.HapLibChip);
    for (int l = 0; l < Pop.NoSubLevel; ++l) levels[l].SegmData.clear();
    Pop.NoSubLevel = 0;
  }
  if (summary != nullptr) {
    for (int v : no_cand) fprintf(summary, "  %6d", v);
    fprintf(summary, "\n");
    for (int v : no_hap) fprintf(summary, "  %6d", v);
    fprintf(summary, "\n\n\n");
    fclose(summary);
  }
  run->SegmData.clear();
  run->NoSegm = 0;
}

void CImpute::ImputeAnimalInSegm(int i, SSegmInfo* run, const SSegmInfo& chip, int seg, int mode,
                                 bool subsegm, bool chip_pos, SSegmInfo* levels) {
  (void)chip;
  SSegmData& s = run->SegmData[static_cast<size_t>(seg)];
  const SRecord& rec = *LGI[i].Rec;
  const int ac = rec.Chip;
  const int size = s.NoSNPAll;
  const bool few = Chr[CurChr].NoSNPChip[ac == 0 ? HDChip : ac] < kFewChipSNP;
  Pop.ChipPosOnly = chip_pos && ac != 0 && ac != HDChip;
  const double g = SegmQuality(s);
  const int threshold = static_cast<int>(254 * g * g);
  unsigned char* work = Pop.WorkCodes.data();
  const unsigned char* row = Gtyp[i] + s.StartSNP;
  const unsigned char* gp = GP[i] + s.StartSNP;
  int unknown1 = 0;
  int unknown2 = 0;
  for (int p = 0; p < size; ++p) {
    const unsigned char c = (row[p] < 5 && gp[p] < threshold) ? 5 : row[p];
    work[p] = c;
    unknown1 += c == 5 || c == 8 || c == 9;
    unknown2 += c == 5 || c == 6 || c == 7;
  }
  const double k1 = 1.0 - Divide(unknown1, size);
  const double k2 = 1.0 - Divide(unknown2, size);
  int phased = 0;
  int unphased = 0;
  MakeAnimalHaps(i, s, k1, k2, phased, unphased);
  const bool both_known = k1 > kKnown && k2 > kKnown;
  if (Divide(unphased, phased + 1) > kUnphasedRatio && s.NoChipSNP > kMinChipSNPToPhase &&
      (mode > 0 || run->SegmChip == HDChip)) {
    char* haps[2] = {Pop.HapFirst.data(), Pop.HapSecond.data()};
    ReconstructHaplo_Pop(seg, run, levels, subsegm, haps, phased, few, i, work, Pop.Scratch.data());
    if (mode != 2 && !both_known) MakeAnimalHaps(i, s, k1, k2, phased, unphased);
  }
  if (mode == 2 || both_known) return;

  Pop.UnphasedOnly = unphased > 0 && phased == 0 && !IsXMale(rec.Sex);
  Pop.WritePhased = true;
  int r1 = k1 > kKnown ? -2 : -1;
  int r2 = k2 > kKnown ? -2 : -1;
  int n_a = 0;
  int n_b = 0;
  char swap = 0;
  char* hap_a = Pop.HapFirst.data();
  char* hap_b = Pop.HapSecond.data();
  const SHapData& lib = s.HapLib;
  if (r1 == -1) {
    SearchHap(hap_a, Pop.HitListA.data(), Pop.HitScoreA.data(), r1, &s, n_a, kMaxHits, few, false,
              true);
    if (Pop.UnphasedOnly && n_a > 1)
      SearchHapUnPh(work, 0, n_a, n_a, &s, &s, Pop.HitListA.data(), Pop.HitListA.data(), r1, r2,
                    few);
    if (r1 == -1) {
      if (phased + unphased == 0 || Pop.UnphasedOnly) return;
      int m = -1;
      SearchHap(hap_b, Pop.HitListB.data(), Pop.HitScoreB.data(), m, &s, n_b, kMaxHits, few, false,
                true);
      if (m < 0) return;
      std::swap(hap_a, hap_b);
      std::swap(Pop.HitListA, Pop.HitListB);
      std::swap(Pop.HitScoreA, Pop.HitScoreB);
      std::swap(n_a, n_b);
      swap = 1;
      r1 = m;
      r2 = -1;
    }
  }
  if (r2 == -1 && !Pop.UnphasedOnly) {
    if (unphased > 0) {
      const char* src = r1 == -2 ? hap_a : lib.Row(r1);
      const unsigned char* on_chip =
          Pop.ChipPosOnly ? ChipSNP[static_cast<size_t>(ac)].data() + s.StartSNP : nullptr;
      for (int p = 0; p < size; ++p)
        if (work[p] == 1 && src[p] != 0 && (on_chip == nullptr || on_chip[p] != 0))
          hap_b[p] = Opposite(src[p]);
    }
    if (swap == 0)
      SearchHap(hap_b, Pop.HitListB.data(), Pop.HitScoreB.data(), r2, &s, n_b, kMaxHits, few, false,
                true);
  }
  if (r2 == -1) {
    if (subsegm && r1 >= 0) SubSegmentPath(i, *run, s, levels, r1, n_a, hap_a, hap_b, swap, few, g);
    return;
  }
  if (r1 == -2 && r2 == -2) return;
  const char* fill_a = r1 == -2 ? hap_a : lib.Row(r1);
  const char* fill_b = r2 == -2 ? hap_b : lib.Row(r2);
  const double q1 = r1 == -2 ? g
                             : MatchQuality(Pop.HitScoreA[static_cast<size_t>(r1)], s.Length,
                                            lib.Count[static_cast<size_t>(r1)]);
  const int score_b = r2 == -2           ? 0
                      : Pop.UnphasedOnly ? Pop.HitScoreA[static_cast<size_t>(r2)]
                                         : Pop.HitScoreB[static_cast<size_t>(r2)];
  const double q2 =
      r2 == -2 ? g : MatchQuality(score_b, s.Length, lib.Count[static_cast<size_t>(r2)]);
  PopFillIn(i, fill_a, fill_b, s, run->Overlap, Pop.FillBuf.data(), work, swap, q1 * q2);
}

// The second haplotype searched sub-segment by sub-segment: each match
// fills its stretch with the first haplotype's segment match e; what lies
// outside the trimmed span is restored at the end.
void CImpute::SubSegmentPath(int i, const SSegmInfo& run, SSegmData& s, SSegmInfo* levels, int e,
                             int n_a, char* hap_a, char* hap_b, char swap, bool few, double g) {
  const int size = s.NoSNPAll;
  unsigned char* work = Pop.WorkCodes.data();
  unsigned char* row = Gtyp[i] + s.StartSNP;
  unsigned char* gp = GP[i] + s.StartSNP;
  memcpy(Pop.SaveCodes.data(), row, static_cast<size_t>(size));
  memcpy(Pop.SaveGP.data(), gp, static_cast<size_t>(size));
  int first = 0;
  int last = -1;
  TrimSegm(first, last, hap_a, s, run.Overlap, kTrimShare, work, false);
  const SRecord& rec = *LGI[i].Rec;
  const bool male_x = IsXMale(rec.Sex);
  const unsigned char* on_chip =
      Pop.ChipPosOnly ? ChipSNP[static_cast<size_t>(rec.Chip)].data() + s.StartSNP : nullptr;
  int first_fill = -1;
  for (int l = 0; l < Pop.NoSubLevel; ++l) {
    for (SSegmData& sub : levels[l].SegmData) {
      const int d = sub.StartSNP - s.StartSNP;
      const int len = sub.NoSNPAll;
      const double gs = SegmQuality(sub);
      const int threshold = static_cast<int>(254 * g * gs);
      int unknown1 = 0;
      int unknown2 = 0;
      int phased = 0;
      int unphased = 0;
      for (int p = d; p < d + len; ++p) {
        if (work[p] < 5 && gp[p] < threshold) work[p] = 5;
        const unsigned char c = work[p];
        unknown1 += c == 5 || c == 8 || c == 9;
        unknown2 += c == 5 || c == 6 || c == 7;
        phased += c == 3 || c == 4;
        unphased += c == 1;
      }
      if (1.0 - Divide(unknown1, len) > kKnown && 1.0 - Divide(unknown2, len) > kKnown) continue;
      const bool kept = Pop.UnphasedOnly;
      Pop.WritePhased = true;
      int m1 = e;
      if (unphased > 0 && phased == 0 && !male_x) {
        Pop.UnphasedOnly = true;
      } else {
        Pop.UnphasedOnly = false;
        if (unphased > 0) {
          const char* src = s.HapLib.Row(e);
          for (int p = d; p < d + len; ++p)
            if (work[p] == 1 && src[p] != 0 && (on_chip == nullptr || on_chip[p] != 0))
              hap_b[p] = Opposite(src[p]);
        }
      }
      int m2 = -1;
      int n_b = 0;
      SearchHap(hap_b + d, Pop.HitListB.data(), Pop.HitScoreB.data(), m2, &sub, n_b, kMaxHits, few,
                false, true);
      if (Pop.UnphasedOnly && n_b > 0)
        SearchHapUnPh(work + d, d, n_a, n_b, &s, &sub, Pop.HitListA.data(), Pop.HitListB.data(), m1,
                      m2, few);
      const bool fill = m2 >= 0 && phased + unphased > 0;
      if (fill) {
        const char* ca = s.HapLib.Row(m1) + d;
        const char* cb = sub.HapLib.Row(m2);
        const bool differ = memcmp(ca, cb, static_cast<size_t>(len)) != 0;
        if (differ && (first_fill < 0 || first_fill == m1)) {
          first_fill = m1;
          const int score = Pop.HitScoreB[static_cast<size_t>(m2)];
          const int c = sub.HapLib.Count[static_cast<size_t>(m2)];
          if (c < SupportCount(score) && c < 2.0 / sub.Density) Pop.WritePhased = false;
          const double q = MatchQuality(score, sub.Length, c);
          PopFillIn(i, ca, cb, sub, run.Overlap, Pop.FillBuf.data(), work + d, swap, q * q);
          Pop.WritePhased = true;
        }
      }
      Pop.UnphasedOnly = kept;
    }
  }
  for (int p = 0; p < size; ++p) {
    if (p >= first && p <= last) continue;
    row[p] = Pop.SaveCodes[static_cast<size_t>(p)];
    gp[p] = Pop.SaveGP[static_cast<size_t>(p)];
    work[p] = Pop.SaveCodes[static_cast<size_t>(p)];
  }
}
