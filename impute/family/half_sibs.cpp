// Imputation from half-sibs: the other progeny of an animal's parent carry
// copies of the same two parental haplotypes. The best-phased half-sibs are
// matched along the chromosome against the animal's haplotype from that
// parent (GetHapList), the matching ones vote on the side's missing alleles
// (ImputeFromSib), and the votes settle the side row.
#include <algorithm>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "impute/family/family.h"
#include "impute/func_impute.h"
#include "support/func_utilities.h"

namespace {

using family::kInconsistent;
using family::kInformative;

constexpr int kMaxCandidates = 999;        // half-sibs scored per side
constexpr int kMaxKept = 30;               // half-sibs matched per side
constexpr double kMaxMissSib = 0.4;        // largest missing rate of a candidate
constexpr double kSibLenFactor = 1.5;      // times the chip's minimum segment length
constexpr int kMinInfSib = 16;             // informative SNPs of a segment, at least
constexpr int kMaxInfSib = 100;            // ... and at most
constexpr double kWellFilledParent = 0.1;  // below: half-sibs only fill empty SNPs

// Minimum length and informative SNPs of a half-sib's segments; a chip
// without SNPs here or a chromosome of length 0 asks no length and the
// lower bound of SNPs.
void SibThresholds(CImpute& imp, int animal) {
  const SRecord& rec = *imp.LGI[animal].Rec;
  const int chip = rec.Chip == 0 ? imp.HDChip : rec.Chip;
  const double len = imp.ChrLengthMap;
  const int count = imp.Chr[imp.CurChr].NoSNPChip[chip];
  double t = 0.0;
  int n = kMinInfSib;
  if (len > 0.0 && count > 0) {
    t = std::max(0.0, std::min(len - 0.001, kSibLenFactor * imp.MinSegmLenChr[chip]));
    n = std::clamp(MyRound(t * count / len), kMinInfSib, kMaxInfSib);
  }
  imp.Fam.SegmMinLen = t;
  imp.Fam.SegmMinInf = std::max(1, std::min(n, count));
}

}  // namespace

void family::MatchWalk(const int* inf, int inf_ct, int n, char* source, unsigned char* mark) {
  WalkStretches(inf, inf_ct, n, source, [&](int prev, int k, char, char) {
    mark[k] = kInconsistent;
    std::fill(source + prev + 1, source + k, 0);
    return k;
  });
}

void CImpute::GetHapList(int half_sib, int animal, int side) {
  const bool hemi = IsXMale(LGI[half_sib].Rec->Sex);
  SibThresholds(*this, animal);
  // No informative SNP, no match: the half-sib casts no vote.
  const int inf_ct = family::MarkAlleles(*this, half_sib, animal, side, hemi);
  if (inf_ct == 0) return;
  family::MatchWalk(Fam.InfList.data(), inf_ct, NoSNPChr, Fam.SourceRow.data(), Fam.MarkRow.data());
  family::AcceptSegments(*this, Fam.SegmMinInf, Fam.SegmMinLen);
  const unsigned char* hrow = Gtyp[half_sib];
  const char* source = Fam.SourceRow.data();
  for (const SFamilyWork::SSegment& segm : Fam.Segments) {
    if (segm.Count < Fam.SegmMinInf) continue;
    for (int k = segm.From; k <= segm.To; ++k) {
      const int src = source[k];
      if (src == 0) continue;
      const int allele = family::AlleleOf(hrow[k], src);
      if (allele != 0) ++Fam.Vote[static_cast<size_t>(allele - 1)][static_cast<size_t>(k)];
    }
  }
}

void CImpute::ImputeFromSib(int animal, int count, const int* order, int side) {
  for (int i = 0; i < count; ++i) {
    const int h = Fam.WorkList[static_cast<size_t>(order[i])];
    if (EHI[static_cast<size_t>(h)].MissFam < MaxMissSource) GetHapList(h, animal, side);
  }
}

namespace {

// Half-sibs of animal through the side's parent that may vote, into
// Fam.WorkList with their scores in Fam.SibScore.
void SibCandidates(CImpute& imp, int animal, int side, const SRecord& parent) {
  imp.Fam.WorkList.clear();
  imp.Fam.SibScore.clear();
  family::ForEachPrg(family::PrgListOf(parent), [&](int h) {
    if (static_cast<int>(imp.Fam.WorkList.size()) >= kMaxCandidates || h == animal) return;
    const SRecord& rec = *imp.LGI[h].Rec;
    const SRecord* other = side == 0 ? rec.Dam : rec.Sire;
    const bool x_male = imp.IsXMale(rec.Sex);
    const SEHIStat& e = imp.EHI[static_cast<size_t>(h)];
    if (rec.Chip <= 0 || other == nullptr || other->Chip <= 0 || e.MissFam >= kMaxMissSib) return;
    if (!(e.HapAccuracy > imp.MinHapAccSib || x_male)) return;
    if (side == 0 && x_male) return;
    imp.Fam.WorkList.push_back(h);
    imp.Fam.SibScore.push_back((1.0 - e.MissFam) * e.HapAccuracy +
                               (rec.Chip == imp.HDChip ? 1.0 : 0.0));
  });
}

// Whether the half-sib step runs for this side of animal.
bool SibStepRuns(const CImpute& imp, int animal, const SRecord& parent) {
  const SEHIStat& e = imp.EHI[static_cast<size_t>(animal)];
  if (e.MissFam <= family::kMinMissFill) return false;
  const bool x_male = imp.IsXMale(imp.LGI[animal].Rec->Sex);
  if (parent.Chip == imp.HDChip) {
    const double parent_acc = imp.EHI[static_cast<size_t>(parent.LGIIdx)].HapAccuracy;
    return parent_acc < imp.MinHapAccSib && !x_male && e.HapAccuracy > imp.MinHapAccSib;
  }
  return e.HapAccuracy > imp.MinHapAccSib || x_male;
}

}  // namespace

void family::SibStep(CImpute& imp, int animal, int side) {
  const SRecord& rec = *imp.LGI[animal].Rec;
  const SRecord* parent = side == 0 ? rec.Sire : rec.Dam;
  if (parent == nullptr || !SibStepRuns(imp, animal, *parent)) return;
  SibCandidates(imp, animal, side, *parent);
  const int no_cand = static_cast<int>(imp.Fam.WorkList.size());
  imp.Fam.SibOrder.resize(static_cast<size_t>(no_cand));
  for (int i = 0; i < no_cand; ++i) imp.Fam.SibOrder[static_cast<size_t>(i)] = i;
  if (no_cand >= 2) QSort_Idx_d(0, no_cand - 1, imp.Fam.SibScore.data(), imp.Fam.SibOrder.data());
  const int kept = std::min(no_cand, kMaxKept);
  if (kept < imp.MinNsibImp || kept == 0) return;
  std::fill(imp.Fam.Vote[0].begin(), imp.Fam.Vote[0].end(), 0);
  std::fill(imp.Fam.Vote[1].begin(), imp.Fam.Vote[1].end(), 0);
  imp.ImputeFromSib(animal, kept, imp.Fam.SibOrder.data(), side);

  const double parent_miss =
      parent->LGIIdx > 0 ? imp.EHI[static_cast<size_t>(parent->LGIIdx)].MissFam : 0.0;
  const bool empty_only = parent->Chip == imp.HDChip || parent_miss < kWellFilledParent;
  char* side_row = imp.Fam.AlleleRow[static_cast<size_t>(side)].data();
  for (int k = 0; k < imp.NoSNPChr; ++k) {
    const int v1 = imp.Fam.Vote[0][static_cast<size_t>(k)];
    const int v2 = imp.Fam.Vote[1][static_cast<size_t>(k)];
    if (v1 == v2 || (empty_only && side_row[k] != 0)) continue;
    side_row[k] = v1 > v2 ? 1 : 2;
  }
}
