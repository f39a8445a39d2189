// Windows and segments of population imputation: the per-chromosome window
// plan of every chip, the cutting of a window into overlapping segments and
// the trimming rule that decides which part of a segment a fill may write.
#include <algorithm>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "impute/func_impute.h"
#include "support/func_geno_codes.h"
#include "support/func_utilities.h"

namespace {

constexpr int kMaxPlannedWindows = 400;
constexpr int kDefaultLargest = 1000;
constexpr int kDefaultSmallest = 2;
constexpr int kMaxSegments = 80000;
constexpr int kMaxTrim = 20;
constexpr int kDefaultSubsegm = 10;

// Window sizes from smallest to largest: each grows by shrink, by at least 1
// for the first six windows and 2 from the seventh.
std::vector<int> PlanSizes(int smallest, int largest, double shrink) {
  std::vector<int> sizes;
  int s = smallest;
  int prev = -1000000;
  for (int j = 0; j < kMaxPlannedWindows; ++j) {
    const int least_step = j <= 5 ? 1 : 2;
    if (s < prev + least_step) s = prev + least_step;
    const int size = std::min(s, largest);
    sizes.push_back(size);
    if (size >= largest) break;
    prev = s;
    s = size + MyRound(shrink * size);
  }
  return sizes;
}

// Overlap of a planned window: windows that would need more than 1000
// segments get a smaller overlap. Every reduced value is below 0.8 x ov for
// ov < 1, so the floor makes it 0.8 x ov in effect.
double PlanOverlap(int n, int size, double ov) {
  const double m = Divide(n, (1.0 - ov) * size);
  double v = ov;
  if (m > 1000 && m < 1500)
    v = ov - 0.2;
  else if (m >= 1500 && m < 2000)
    v = ov - 0.3;
  else if (m >= 2000 && m < 2500)
    v = ov - 0.4;
  else if (m >= 2500 && m < 3000)
    v = ov - 0.5;
  else if (m >= 3000)
    v = 0.1;
  return std::max(v, 0.8 * ov);
}

// Start and end places (in the chip list of q entries) of every segment of a
// window of size over q chip SNPs; stops counting at kMaxSegments.
void CutPlaces(int q, int size, double overlap, std::vector<int>& starts, std::vector<int>& ends) {
  starts.clear();
  ends.clear();
  const double step = size * (1.0 - overlap);
  int prev = -1;
  for (int k = 0; static_cast<int>(starts.size()) < kMaxSegments; ++k) {
    int st = MyRound(k * step);
    if (k > 0 && st <= prev) st = prev + 1;
    int en = st + size - 1;
    const bool last = en >= q - 1;
    if (last) {
      en = q - 1;
      if (k > 0) st = q - size;
    }
    starts.push_back(st);
    ends.push_back(en);
    prev = st;
    if (last) break;
  }
}

}  // namespace

void CImpute::SplitChr2Segm() {
  const CMO& opt = *Opt;
  const SChrInfo& chr = Chr[CurChr];
  for (int c = 1; c <= kMaxChip; ++c) {
    std::vector<SSegmInfo>& list = Pop.ChrSw[c];
    list.clear();
    if (!SNPList->ChipGtyp[c]) continue;
    const int n = chr.NoSNPChip[c];
    if (opt.SwFromCtr[c]) {
      list.assign(opt.Sw[c].begin(), opt.Sw[c].begin() + opt.NoSw[c]);
    } else {
      int largest = opt.SwMaxSize[c] > 0 ? opt.SwMaxSize[c] : std::min(kDefaultLargest, n);
      largest = std::min(largest, n);
      const int smallest = opt.SwMinSize[c] > 0 ? opt.SwMinSize[c] : kDefaultSmallest;
      for (int size : PlanSizes(smallest, largest, opt.SwShrinkFactor[c])) {
        SSegmInfo w;
        w.NoSNP = size;
        w.Similarity = opt.SwSimilarity[c];
        w.Overlap = PlanOverlap(n, size, opt.SwOverlap[c]);
        list.push_back(w);
      }
      std::reverse(list.begin(), list.end());
    }
    for (SSegmInfo& w : list) {
      w.SegmChip = c;
      w.StartSNP = 0;
      w.EndSNP = NoSNPChr - 1;
      w.NoChipSNP = n;
      w.NoSegm = 0;
      w.SegmData.clear();
    }
    if (Subsegm[c] <= 0) Subsegm[c] = kDefaultSubsegm;
  }
}

void CImpute::GetSegmData(SSegmInfo* window) {
  SSegmInfo& w = *window;
  w.NoSegm = 0;
  w.SegmData.clear();
  const int first_snp = Chr[CurChr].FirstSNP;
  std::vector<int> list;
  for (int k = w.StartSNP; k <= w.EndSNP; ++k)
    if (SNPMap[first_snp + k]->ChipOrder[w.SegmChip] > 0) list.push_back(k);
  const int q = static_cast<int>(list.size());
  if (q == 0 || w.NoSNP < 1) return;
  list.front() = w.StartSNP;
  list.back() = w.EndSNP;

  std::vector<int> starts;
  std::vector<int> ends;
  CutPlaces(q, w.NoSNP, w.Overlap, starts, ends);
  if (static_cast<int>(starts.size()) >= kMaxSegments) {
    Info("SegmInfo->NoSNP : %d\n", w.NoSNP);
    return;
  }
  w.SegmData.resize(starts.size());
  for (size_t i = 0; i < starts.size(); ++i) {
    SSegmData& s = w.SegmData[i];
    s.StartInChip = starts[i];
    s.EndInChip = ends[i];
    s.NoChipSNP = ends[i] - starts[i] + 1;
    s.StartSNP = list[static_cast<size_t>(starts[i])];
    s.EndSNP = list[static_cast<size_t>(ends[i])];
    s.ChipIdx.reserve(static_cast<size_t>(s.NoChipSNP));
    for (int k = s.StartSNP; k <= s.EndSNP; ++k)
      if (SNPMap[first_snp + k]->ChipOrder[w.SegmChip] > 0) s.ChipIdx.push_back(k - s.StartSNP);
    if (static_cast<int>(s.ChipIdx.size()) != s.NoChipSNP) Abort("ErrCode 112\n");
    s.NoSNPAll = s.EndSNP - s.StartSNP + 1;
    s.SegmChip = w.SegmChip;
    s.Length = MapPos[static_cast<size_t>(s.EndSNP)] - MapPos[static_cast<size_t>(s.StartSNP)];
    s.Density = s.NoChipSNP / s.Length;
  }
  w.NoSegm = static_cast<int>(w.SegmData.size());
}

SSpan CImpute::TrimSegm(const char* hap, const SSegmData& segm, double overlap, double share,
                        const unsigned char* calls, HapLibKind form) const {
  const int q = segm.NoChipSNP;
  const std::vector<int>& idx = segm.ChipIdx;
  auto known = [&](int p) {
    const int o = idx[static_cast<size_t>(p)];
    return calls[o] != geno::kMissing && hap[o] != 0;
  };
  int s = q;
  for (int p = 0; p < q; ++p)
    if (known(p)) {
      s = p;
      break;
    }
  s = std::min(s, q - 1);
  int e = -1;
  for (int p = q - 1; p >= 0; --p)
    if (known(p)) {
      e = p;
      break;
    }
  e = std::max(e, 0);
  const double sh = TrimSegmPop >= 0.0 ? TrimSegmPop : share;
  const int t = std::clamp(MyRound(std::min(overlap, sh) * (e - s + 1)), 0, kMaxTrim);
  const bool at_start = segm.StartSNP == 0;
  const bool at_end = segm.StartSNP + segm.NoSNPAll >= NoSNPChr;
  if (form == HapLibKind::kChip) return {at_start ? 0 : s + t, at_end ? q - 1 : e - t};
  return {at_start ? 0 : idx[static_cast<size_t>(std::min(q - 1, s + t))],
          at_end ? segm.NoSNPAll - 1 : idx[static_cast<size_t>(std::max(0, e - t))]};
}

void CImpute::WarnIdleSwChips() const {
  for (int c = 1; c <= kMaxChip; ++c)
    if (Opt->SwFromCtr[c] && !SNPList->ChipGtyp[c])
      Warn(
          "Warning: \"sw\" windows of chip %d are ignored: no individuals are genotyped on that "
          "chip.\n",
          c);
}
