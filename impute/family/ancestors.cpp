// Imputation from ancestors (ImputeFromAnc): each side of an animal's
// genotype is copied from the phased haplotypes of its parent and of older
// ancestors on that side. GetHapAnc finds, along the chromosome, which of an
// ancestor's two haplotypes the animal's haplotype descends from (with the
// crossovers between them), keeps long and well supported stretches and
// copies the ancestor's alleles there into the side row; TraceAnc climbs the
// pedigree to the nearest ancestors genotyped on a chip. FillIn then writes
// both sides into the genotype row.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "impute/family/family.h"
#include "impute/func_impute.h"
#include "support/func_utilities.h"

namespace {

using family::kConsistent;
using family::kInconsistent;
using family::kInformative;

constexpr int kParentQuality = 10000000;  // quality of an allele copied from a parent
constexpr double kFirstPassFactor = 1.2;  // longer segments in the first pass
constexpr int kMinInf = 11;               // informative SNPs of a segment, at least
constexpr int kMaxInf = 120;              // ... and at most
constexpr double kClusterCap = 5.0;       // crossovers of a parent this close form a cluster
constexpr double kClusterShare = 0.9;
constexpr double kMidTolerance = 1e-12;

// Margin around a cluster of crossovers of a parent in the final pass, by
// the cluster's span.
double ClusterMargin(double span) {
  if (span > 15.0) return 4.0;
  if (span > 6.0) return 10.0;
  if (span > 4.5) return 1.0;
  if (span > 3.0) return 0.7;
  if (span > 2.0) return 0.6;
  return 0.4;
}

}  // namespace

namespace {

// Mark and origin of one SNP by the animal's code and the source's code.
struct SMark {
  unsigned char Mark;
  char Source;
};

// The marks of MarkAlleles for every pair of codes (0..15; codes above 9
// never occur), by hemizygous source and side.
struct SMarkTable {
  SMark Entry[2][2][256] = {};
  constexpr SMarkTable() {
    for (int hemi = 0; hemi < 2; ++hemi)
      for (int side = 0; side < 2; ++side)
        for (int a = 0; a < 16; ++a)
          for (int g = 0; g < 16; ++g) Entry[hemi][side][a * 16 + g] = Of(hemi != 0, side, a, g);
  }
  static constexpr SMark Of(bool hemi, int side, int a, int g) {
    const int allele = family::AlleleOf(a, side + 1);
    if (allele == 0) return {0, 0};
    if (g == 3 || g == 4)
      return {kInformative, static_cast<char>(allele == (g == 3 ? 1 : 2) ? 1 : 2)};
    if (g != 0 && g != 2) return {0, 0};
    if (allele != (g == 0 ? 1 : 2)) return {kInconsistent, 0};
    return hemi ? SMark{kInformative, 1} : SMark{kConsistent, 0};
  }
};
constexpr SMarkTable kMarkTable;

}  // namespace

int family::MarkAlleles(CImpute& imp, int src, int animal, int side, bool hemi) {
  const int n = imp.NoSNPChr;
  const unsigned char* arow = imp.Gtyp[animal];
  const unsigned char* srow = imp.Gtyp[src];
  unsigned char* mark = imp.Fam.MarkRow.data();
  char* source = imp.Fam.SourceRow.data();
  const SMark* table = kMarkTable.Entry[hemi ? 1 : 0][side];
  int informative = 0;
  for (int k = 0; k < n; ++k) {
    const SMark e = table[(arow[k] & 15) * 16 + (srow[k] & 15)];
    mark[k] = e.Mark;
    source[k] = e.Source;
    informative += e.Mark == kInformative;
  }
  return informative;
}

namespace {

// Clears source and marks over [from, to]; counts cleared positive marks and
// stops after `limit` of them when limit >= 0. Returns the last SNP cleared.
int ClearStretch(CImpute& imp, int from, int to, int step, int limit, int& cleared) {
  int k = from;
  for (;; k += step) {
    const bool positive = imp.Fam.MarkRow[static_cast<size_t>(k)] == kInformative ||
                          imp.Fam.MarkRow[static_cast<size_t>(k)] == kConsistent;
    imp.Fam.SourceRow[static_cast<size_t>(k)] = 0;
    imp.Fam.MarkRow[static_cast<size_t>(k)] = 0;
    cleared += positive;
    if (k == to || (limit >= 0 && positive && cleared >= limit)) break;
  }
  return k;
}

// One segment [start, end] holding `count` positive marks.
void JudgeSegment(CImpute& imp, int start, int end, int count, int min_inf, double min_len) {
  if (end < start) return;
  const int last = imp.NoSNPChr - 1;
  int cleared = 0;
  if (count < min_inf ||
      imp.MapPos[static_cast<size_t>(end)] - imp.MapPos[static_cast<size_t>(start)] < min_len) {
    ClearStretch(imp, start, end, 1, -1, cleared);
    return;
  }
  const int trim = std::min(MyRound(count * imp.Fam.Trim.Share), imp.Fam.Trim.MaxSNP);
  int from = start;
  int to = end;
  if (trim > 0 && start != 0) {
    cleared = 0;
    from = ClearStretch(imp, start, end, 1, trim, cleared) + 1;
    count -= cleared;
  }
  if (trim > 0 && end != last && from <= to) {
    cleared = 0;
    to = ClearStretch(imp, end, from, -1, trim, cleared) - 1;
    count -= cleared;
  }
  for (int k = from; k <= to; ++k) imp.Fam.SupportRow[static_cast<size_t>(k)] = count;
}

}  // namespace

// Inconsistent marks end a segment at its last positive mark; the next one
// starts at the first positive mark after them, and the source between the
// two is cleared.
void family::AcceptSegments(CImpute& imp, int min_inf, double min_len) {
  const int n = imp.NoSNPChr;
  const unsigned char* mark = imp.Fam.MarkRow.data();
  std::fill(imp.Fam.SupportRow.begin(), imp.Fam.SupportRow.end(), 0);
  int start = 0;
  int last_pos = -1;
  int count = 0;
  int k = 0;
  while (k < n) {
    if (mark[k] == kInformative || mark[k] == kConsistent) {
      ++count;
      last_pos = k;
      ++k;
      continue;
    }
    if (mark[k] != kInconsistent) {
      ++k;
      continue;
    }
    JudgeSegment(imp, start, last_pos, count, min_inf, min_len);
    int next = k + 1;
    while (next < n && mark[next] != kInformative && mark[next] != kConsistent) ++next;
    for (int j = std::max(last_pos + 1, start); j < next; ++j)
      imp.Fam.SourceRow[static_cast<size_t>(j)] = 0;
    start = next;
    last_pos = -1;
    count = 0;
    k = next;
  }
  if (start < n) JudgeSegment(imp, start, n - 1, count, min_inf, min_len);
}

namespace {

// Fills Fam.SourceRow along the informative SNPs: the origin of each holds up to
// the next; at a change, the crossover's midpoint splits the SNPs between.
// Without any informative SNP no source is known. The list has room for a
// crossover between every two SNPs, so it never runs out.
void WalkSource(CImpute& imp, const SRecord& animal, const SRecord& anc) {
  const int n = imp.NoSNPChr;
  char* source = imp.Fam.SourceRow.data();
  const unsigned char* mark = imp.Fam.MarkRow.data();
  imp.Fam.CrossOver.clear();
  int prev = -1;
  char cur = 0;
  for (int k = 0; k < n; ++k) {
    if (mark[k] != kInformative) continue;
    const char o = source[k];
    if (prev < 0) {
      cur = o;
      std::fill(source, source + k + 1, cur);
    } else if (o == cur) {
      std::fill(source + prev + 1, source + k + 1, cur);
    } else {
      const double mid =
          (imp.MapPos[static_cast<size_t>(prev)] + imp.MapPos[static_cast<size_t>(k)]) / 2;
      if (static_cast<int>(imp.Fam.CrossOver.size()) >= n)
        Abort("Too many crossovers! %-20s %-20s\n", animal.ID, anc.ID);
      imp.Fam.CrossOver.push_back(
          {prev, k, imp.MapPos[static_cast<size_t>(k)] - imp.MapPos[static_cast<size_t>(prev)],
           mid});
      for (int j = prev + 1; j <= k; ++j)
        source[j] = imp.MapPos[static_cast<size_t>(j)] >= mid - kMidTolerance ? o : cur;
      cur = o;
    }
    prev = k;
  }
  if (prev >= 0) std::fill(source + prev + 1, source + n, cur);
}

// Clusters of close crossovers lose the source between their ends (beyond
// a margin in the final pass for a genotyped parent); deeper ancestors get
// an inconsistent mark in a cluster's middle.
void ClearClusters(CImpute& imp, int depth, bool anc_on_chip) {
  const auto& co = imp.Fam.CrossOver;
  const double gap = depth == 1 ? kClusterShare * std::min(imp.Fam.SegmMinLen, kClusterCap)
                                : kClusterShare * imp.Fam.SegmMinLen;
  const int nco = static_cast<int>(co.size());
  const double* pos = imp.MapPos.data();
  for (int i = 0; i < nco;) {
    int j = i;
    while (j + 1 < nco &&
           co[static_cast<size_t>(j + 1)].Mid - co[static_cast<size_t>(j)].Mid <= gap)
      ++j;
    const int s = co[static_cast<size_t>(i)].Start;
    const int e = co[static_cast<size_t>(j)].End;
    const int g = j - i + 1;
    const double m =
        !imp.Fam.FirstPass && depth == 1 && anc_on_chip ? ClusterMargin(pos[e] - pos[s]) : 0.0;
    for (int k = s + 1; k < e; ++k) {
      if (pos[k] - pos[s] <= m || pos[e] - pos[k] <= m) continue;
      imp.Fam.SourceRow[static_cast<size_t>(k)] = 0;
      if (imp.Fam.MarkRow[static_cast<size_t>(k)] != kInconsistent)
        imp.Fam.MarkRow[static_cast<size_t>(k)] = 0;
    }
    const bool cut = depth >= 3 || (depth == 2 && ((g % 2 == 1 && g >= 3) || g >= 6));
    if (cut) imp.Fam.MarkRow[static_cast<size_t>((s + e) / 2)] = kInconsistent;
    i = j + 1;
  }
}

}  // namespace

namespace {

// Minimum length and informative SNPs of an ancestor's segments for animal
// at depth; a chip without SNPs here or a chromosome of length 0 has no
// density: no length is asked, the count takes its lower bound.
void AncThresholds(CImpute& imp, int animal, int depth) {
  const SRecord& rec = *imp.LGI[animal].Rec;
  const int chip = rec.Chip == 0 ? imp.HDChip : rec.Chip;
  const double len = imp.ChrLengthMap;
  const int count = imp.Chr[imp.CurChr].NoSNPChip[chip];
  const double density = len > 0.0 && count > 0 ? count / len : 0.0;
  double t = 0.0;
  if (density > 0.0) {
    t = (depth >= 3 ? (depth - 2) / density : 0.0) + imp.MinSegmLenChr[chip];
    if (imp.Fam.FirstPass) t *= kFirstPassFactor;
    if (t > len - 0.001) t = 0.99 * len;
  }
  int n = density > 0.0 ? std::clamp(MyRound(density * t), kMinInf, kMaxInf) : kMinInf;
  if (count < n) n = count - 3;
  imp.Fam.SegmMinLen = t;
  imp.Fam.SegmMinInf = std::max(1, n);
}

}  // namespace

void CImpute::GetHapAnc(int ancestor, int animal, int depth, int side) {
  const SRecord& arec = *LGI[animal].Rec;
  const SRecord& anc = *LGI[ancestor].Rec;
  if (side == 0 && depth == 1 && IsXMale(arec.Sex)) return;
  const bool hemi = IsXMale(anc.Sex);
  AncThresholds(*this, animal, depth);
  family::MarkAlleles(*this, ancestor, animal, side, hemi);
  WalkSource(*this, arec, anc);
  ClearClusters(*this, depth, anc.Chip > 0);
  if (depth >= 2 || anc.Chip == 0) {
    family::AcceptSegments(*this, Fam.SegmMinInf, Fam.SegmMinLen);
  } else {
    std::fill(Fam.SupportRow.begin(), Fam.SupportRow.end(), 0);
  }

  char* side_row = Fam.AlleleRow[static_cast<size_t>(side)].data();
  int* quality = Fam.Quality[static_cast<size_t>(side)].data();
  const unsigned char* arow = Gtyp[ancestor];
  for (int k = 0; k < NoSNPChr; ++k) {
    if (depth == 1) {
      if (side_row[k] != 0) continue;
      quality[k] = kParentQuality;
      side_row[k] = family::AlleleOf(arow[k], Fam.SourceRow[static_cast<size_t>(k)]);
      continue;
    }
    const int support = Fam.SupportRow[static_cast<size_t>(k)];
    const int src = Fam.SourceRow[static_cast<size_t>(k)];
    if (support < Fam.SegmMinInf || src == 0) continue;
    if (side_row[k] != 0 && quality[k] >= support) continue;
    const char allele = family::AlleleOf(arow[k], src);
    if (allele == 0) continue;
    quality[k] = support;
    side_row[k] = allele;
  }
}

namespace {

// Phased well enough to give or take haplotypes (a male's sex chromosome
// needs no phase).
bool PhasedForAnc(const CImpute& imp, int idx) {
  return imp.EHI[static_cast<size_t>(idx)].HapAccuracy > imp.MinHapAccAnc ||
         imp.IsXMale(imp.LGI[idx].Rec->Sex);
}

// Usable as an ancestor: not too many calls missing, and phased well enough.
bool UsableAnc(const CImpute& imp, int idx) {
  return imp.EHI[static_cast<size_t>(idx)].MissFam < imp.MaxMissSource && PhasedForAnc(imp, idx);
}

}  // namespace

void CImpute::TraceAnc(const SRecord* record, int animal, int side, int chip) {
  if (record == nullptr || record->Code == 0 || Fam.AncDepth > PedDepth) return;
  ++Fam.AncDepth;
  bool use = record->Chip == chip;
  if (Fam.AncDepth == 1 && record->Chip == HDChip && chip != HDChip) {
    --Fam.AncDepth;
    return;
  }
  const int idx = record->LGIIdx;
  if (use && idx > 0 && UsableAnc(*this, idx)) {
    std::uint64_t& done = Fam.AncDone[static_cast<size_t>(idx)];
    const std::uint64_t bit = std::uint64_t{1} << Fam.AncDepth;
    if ((done >> 32) != Fam.AncTrace) done = static_cast<std::uint64_t>(Fam.AncTrace) << 32;
    // A repeat at the same depth would write nothing new.
    if ((done & bit) == 0) {
      done |= bit;
      GetHapAnc(idx, animal, Fam.AncDepth, side);
    }
  } else {
    if (!IsChrX || record->Sex == 'f') TraceAnc(record->Sire, animal, side, chip);
    TraceAnc(record->Dam, animal, side, chip);
  }
  --Fam.AncDepth;
}

namespace {

// Clears both sides' allele and quality rows of one animal.
void ClearSides(CImpute& imp) {
  for (int s = 0; s < 2; ++s) {
    std::fill(imp.Fam.AlleleRow[s].begin(), imp.Fam.AlleleRow[s].end(), 0);
    std::fill(imp.Fam.Quality[s].begin(), imp.Fam.Quality[s].end(), 0);
  }
}

// FillIn of animal a from both sides; a male's sex chromosome has the
// maternal side twice.
void FillFromSides(CImpute& imp, int a, bool half_calls) {
  const bool male = family::IsMale(*imp.LGI[a].Rec);
  if (imp.IsChrX && male) imp.Fam.AlleleRow[0] = imp.Fam.AlleleRow[1];
  imp.FillIn(a, male, imp.Fam.AlleleRow[0].data(), imp.Fam.AlleleRow[1].data(),
             CImpute::kPhaseFills, half_calls);
  imp.EHI[static_cast<size_t>(a)].MissFam = family::MissShare(imp.Gtyp[a], imp.NoSNPChr);
}

void ParentPass(CImpute& imp) {
  for (int a = imp.NoLGI; a >= 1; --a) {
    const SRecord& rec = *imp.LGI[a].Rec;
    const bool x_male = imp.IsXMale(rec.Sex);
    const bool phased = PhasedForAnc(imp, a);
    ClearSides(imp);
    for (int side = x_male ? 1 : 0; side < 2; ++side) {
      const SRecord* parent = side == 0 ? rec.Sire : rec.Dam;
      const int idx = parent != nullptr ? parent->LGIIdx : 0;
      if (idx <= 0 || !phased || parent->Chip == 0) continue;
      if (PhasedForAnc(imp, idx)) imp.GetHapAnc(idx, a, 1, side);
    }
    FillFromSides(imp, a, false);
  }
}

}  // namespace

void CImpute::ImputeFromAnc(bool first) { ImputeFromAnc(first, {TrimSegmFam, MaxTrimSNP}); }

void CImpute::ImputeFromAnc(bool first, SSegmTrim trim) {
  FitFamilyWork();
  Fam.FirstPass = first;
  Fam.Trim = trim;
  Fam.CrossOver.reserve(static_cast<size_t>(NoSNPChr));
  const int no_chip = SNPList->NoChip;
  std::vector<int> chips(static_cast<size_t>(no_chip) + 1);
  for (int c = 0; c <= no_chip; ++c) chips[static_cast<size_t>(c)] = c;
  QSort_Idx_d(1, no_chip, SNPList->NoSNPChip, chips.data());

  ParentPass(*this);
  for (int a = 1; a <= NoLGI; ++a) {
    const SRecord& rec = *LGI[a].Rec;
    const bool x_male = IsXMale(rec.Sex);
    const bool phased = PhasedForAnc(*this, a);
    ClearSides(*this);
    for (int side = x_male ? 1 : 0; side < 2; ++side) {
      const SRecord* parent = side == 0 ? rec.Sire : rec.Dam;
      if (!phased || parent == nullptr || parent->Code <= 0) continue;
      for (int i = 1; i <= no_chip; ++i) {
        const int chip = chips[static_cast<size_t>(i)];
        if (!SNPList->ChipGtyp[chip]) continue;
        ++Fam.AncTrace;
        Fam.AncDepth = 0;
        TraceAnc(parent, a, side, chip);
      }
      if (Opt->AddUngen && parent->Chip == 0 && parent->LGIIdx > 0 &&
          UsableAnc(*this, parent->LGIIdx))
        GetHapAnc(parent->LGIIdx, a, 1, side);
      family::SibStep(*this, a, side);
    }
    FillFromSides(*this, a, !first);
  }
  std::vector<SFamilyWork::SCrossOver>().swap(Fam.CrossOver);
}
