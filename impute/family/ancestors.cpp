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
#include <cstring>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "impute/family/family.h"
#include "impute/family/lane_scan.h"
#include "impute/func_impute.h"
#include "support/func_bytes16.h"
#include "support/func_utilities.h"

namespace {

using family::kConsistent;
using family::kInconsistent;
using family::kInformative;
using family::LaneBits;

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

// AlleleOf for every code and source byte the rows hold (codes 0..255,
// sources 0..2).
struct SAlleleTable {
  char Entry[256][3] = {};
  constexpr SAlleleTable() {
    for (int c = 0; c < 256; ++c)
      for (int src = 0; src < 3; ++src) Entry[c][src] = family::AlleleOf(c, src);
  }
  char Of(unsigned char code, char source) const {
    return Entry[code][static_cast<unsigned char>(source)];
  }
};
constexpr SAlleleTable kAlleleTable;

}  // namespace

int family::MarkRows(const unsigned char* arow, const unsigned char* srow, int n, int side,
                     bool hemi, unsigned char* mark, char* source, int* inf) {
  using bytes16::Equal;
  using bytes16::Splat;
  using bytes16::V16;
  const unsigned char own1 = side == 0 ? 3 : 4;  // the phased code giving allele 1 on side
  const V16 hemi_lanes = Splat(hemi ? 0xFF : 0);
  int informative = 0;
  int k = 0;
  for (; k + bytes16::kLanes <= n; k += bytes16::kLanes) {
    const V16 a = bytes16::Load(arow + k) & Splat(15);
    const V16 g = bytes16::Load(srow + k) & Splat(15);
    const V16 a1 = Equal(a, 0) | Equal(a, own1);
    const V16 a2 = Equal(a, 2) | Equal(a, static_cast<unsigned char>(7 - own1));
    const V16 g0 = Equal(g, 0), g2 = Equal(g, 2), g3 = Equal(g, 3), g4 = Equal(g, 4);
    const V16 het = (a1 | a2) & (g3 | g4);
    const V16 match = (a1 & g3) | (a2 & g4);
    const V16 agree = (a1 & g0) | (a2 & g2);
    const V16 disagree = (a1 | a2) & (g0 | g2) & ~agree;
    const V16 inf_lanes = het | (agree & hemi_lanes);
    const V16 m = (inf_lanes & Splat(kInformative)) | (agree & ~hemi_lanes & Splat(kConsistent)) |
                  (disagree & Splat(kInconsistent));
    const V16 src =
        (het & match & Splat(1)) | (het & ~match & Splat(2)) | (agree & hemi_lanes & Splat(1));
    bytes16::Store(m, mark + k);
    memcpy(source + k, &src, sizeof src);
    std::uint32_t bits = LaneBits(inf_lanes);
    while (bits != 0) {
      inf[informative++] = k + __builtin_ctz(bits);
      bits &= bits - 1;
    }
  }
  const SMark* table = kMarkTable.Entry[hemi ? 1 : 0][side];
  for (; k < n; ++k) {
    const SMark e = table[(arow[k] & 15) * 16 + (srow[k] & 15)];
    mark[k] = e.Mark;
    source[k] = e.Source;
    inf[informative] = k;  // kept only when informative; index <= k < n
    informative += e.Mark == kInformative;
  }
  return informative;
}

void family::CopyFromParent(const unsigned char* code, const char* source, int n, char* side,
                            int* quality, int parent_quality) {
  using bytes16::Equal;
  using bytes16::Splat;
  using bytes16::V16;
  // A block's qualities at once where the whole block was empty.
  int block_quality[bytes16::kLanes];
  std::fill(block_quality, block_quality + bytes16::kLanes, parent_quality);
  int k = 0;
  for (; k + bytes16::kLanes <= n; k += bytes16::kLanes) {
    const V16 c = bytes16::Load(code + k);
    V16 src;
    memcpy(&src, source + k, sizeof src);
    const V16 was = bytes16::Load(reinterpret_cast<const unsigned char*>(side) + k);
    // AlleleOf: homozygotes give theirs, phased heterozygotes need a source.
    const V16 phased = ~Equal(src, 0) & ((Equal(c, 3) & src) | (Equal(c, 4) & (Splat(3) - src)));
    const V16 allele = (Equal(c, 0) & Splat(1)) | (Equal(c, 2) & Splat(2)) | phased;
    const V16 empty = Equal(was, 0);
    const V16 now = (empty & allele) | (~empty & was);
    memcpy(side + k, &now, sizeof now);
    std::uint32_t bits = LaneBits(empty);
    if (bits == 0xFFFF) {
      memcpy(quality + k, block_quality, sizeof block_quality);
      continue;
    }
    while (bits != 0) {
      quality[k + __builtin_ctz(bits)] = parent_quality;
      bits &= bits - 1;
    }
  }
  for (; k < n; ++k) {
    const bool empty = side[k] == 0;
    const char allele = kAlleleTable.Of(code[k], source[k]);
    quality[k] = empty ? parent_quality : quality[k];
    side[k] = empty ? allele : side[k];
  }
}

int family::MarkAlleles(CImpute& imp, int src, int animal, int side, bool hemi) {
  return MarkRows(imp.Gtyp[animal], imp.Gtyp[src], imp.NoSNPChr, side, hemi, imp.Fam.MarkRow.data(),
                  imp.Fam.SourceRow.data(), imp.Fam.InfList.data());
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
  if (from <= to) imp.Fam.Segments.push_back({from, to, count});
}

}  // namespace

// Inconsistent marks end a segment at its last positive mark; the next one
// starts at the first positive mark after them, and the source between the
// two is cleared.
void family::AcceptSegments(CImpute& imp, int min_inf, double min_len) {
  const int n = imp.NoSNPChr;
  const unsigned char* mark = imp.Fam.MarkRow.data();
  imp.Fam.Segments.clear();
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

// The crossovers are at most inf_ct - 1, fewer than the SNPs.
void family::WalkSource(const int* inf, int inf_ct, const double* pos, int n, char* source,
                        std::vector<SFamilyWork::SCrossOver>& crossover) {
  crossover.clear();
  if (inf_ct == 0) return;
  WalkStretches(inf, inf_ct, n, source, [&](int prev, int k, char cur, char o) {
    const double mid = (pos[prev] + pos[k]) / 2;
    crossover.push_back({prev, k, pos[k] - pos[prev], mid});
    for (int j = prev + 1; j <= k; ++j) source[j] = pos[j] >= mid - kMidTolerance ? o : cur;
    return k + 1;
  });
}

namespace {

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
  const int inf_ct = family::MarkAlleles(*this, ancestor, animal, side, hemi);
  family::WalkSource(Fam.InfList.data(), inf_ct, MapPos.data(), NoSNPChr, Fam.SourceRow.data(),
                     Fam.CrossOver);
  ClearClusters(*this, depth, anc.Chip > 0);
  // A parent's alleles are copied wherever the source is known; deeper
  // ancestors give only those of their accepted segments.
  if (depth >= 2 || anc.Chip == 0) family::AcceptSegments(*this, Fam.SegmMinInf, Fam.SegmMinLen);

  char* side_row = Fam.AlleleRow[static_cast<size_t>(side)].data();
  int* quality = Fam.Quality[static_cast<size_t>(side)].data();
  const unsigned char* arow = Gtyp[ancestor];
  const char* source = Fam.SourceRow.data();
  if (depth == 1) {
    family::CopyFromParent(arow, source, NoSNPChr, side_row, quality, kParentQuality);
    return;
  }
  for (const SFamilyWork::SSegment& segm : Fam.Segments) {
    const int support = segm.Count;
    if (support < Fam.SegmMinInf) continue;
    for (int k = segm.From; k <= segm.To; ++k) {
      const int src = source[k];
      if (src == 0) continue;
      if (side_row[k] != 0 && quality[k] >= support) continue;
      const char allele = family::AlleleOf(arow[k], src);
      if (allele == 0) continue;
      quality[k] = support;
      side_row[k] = allele;
    }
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

// Clears both sides' allele rows of one animal. A quality is read only
// where its side holds an allele, and every allele of the animal was
// written with its quality, so the quality rows need no clearing.
void ClearSides(CImpute& imp) {
  for (int s = 0; s < 2; ++s)
    std::fill(imp.Fam.AlleleRow[s].begin(), imp.Fam.AlleleRow[s].end(), 0);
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
