// Pedigree phasing, refinement (ReconstructHaplo_Ped): PhaseIter rounds of
// pass one, evidence from each parent's progeny through linkage to flanking
// heterozygous SNPs, then pass two, evidence from both parents' phased
// haplotypes around informative anchors. Only scores change, never codes.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>
#include <vector>

#include "data/func_genotype_prg.h"
#include "data/func_pedigree.h"
#include "impute/family/lane_scan.h"
#include "impute/family/phase.h"
#include "impute/func_impute.h"
#include "support/func_bytes16.h"
#include "support/func_utilities.h"

namespace {

using family::ForEachPassing;
using namespace phase;

constexpr int kMaxFlankSide = 15;     // flanks on each side of a SNP
constexpr double kFlankReach = 15.0;  // map units
constexpr int kMaxFlank = 2 * kMaxFlankSide;
constexpr int kHDOnlyAbove = 12;  // HD progeny beyond which only they give evidence
constexpr double kInformative = 0.77;

// The bytes the passes act on, one byte and sixteen at a time: uncertain
// calls (a code of a call, bytes 8..232), and those or heterozygotes.
bool IsUncertain(unsigned char b) { return Code(b) < kMissing && !phase::IsCertain(b); }
bool IsHetOrUncertain(unsigned char b) { return Code(b) == kHet || IsUncertain(b); }
bytes16::V16 UncertainLanes(bytes16::V16 x) {
  const bytes16::V16 call =
      (bytes16::V16)((x & bytes16::Splat(kCodeMask)) < bytes16::Splat(kMissing));
  return call & bytes16::InRange(x, kCertainBelow, kCertainAbove);
}
bytes16::V16 HetOrUncertainLanes(bytes16::V16 x) {
  return bytes16::Equal(x & bytes16::Splat(kCodeMask), kHet) | UncertainLanes(x);
}

// Score of a probability, clamped to [0, 1] first.
int ScoreOf(double p) {
  assert(std::isfinite(p));
  return MyRound(kScoreMax * std::min(1.0, std::max(0.0, p)));
}

// The flanks of pass one around SNP k of one parent: left, most recent
// first; right, nearest first, filled by a scan that resumes past its last
// entry until it reaches the chromosome end.
struct SFlanks {
  int Left[kMaxFlankSide];
  int LeftCt = 0;
  int Right[kMaxFlankSide];
  int RightCt = 0;
  bool Exhausted = false;

  void PushLeft(int k) {
    const int keep = std::min(LeftCt, kMaxFlankSide - 1);
    for (int i = keep; i > 0; --i) Left[i] = Left[i - 1];
    Left[0] = k;
    LeftCt = keep + 1;
  }
  void PruneLeft(const double* map, int k) {
    while (LeftCt > 1 && map[k] - map[Left[LeftCt - 1]] > kFlankReach) --LeftCt;
  }
  void RefillRight(const unsigned char* row, const double* map, int n, int k) {
    int drop = 0;
    while (drop < RightCt && Right[drop] <= k) ++drop;
    for (int i = drop; i < RightCt; ++i) Right[i - drop] = Right[i];
    RightCt -= drop;
    if (Exhausted || RightCt == kMaxFlankSide) return;
    int m = RightCt > 0 ? Right[RightCt - 1] + 1 : k + 1;
    for (; m < n; ++m) {
      if (!phase::IsDecidedHet(row[m])) continue;
      if (RightCt > 0 && map[m] - map[k] > kFlankReach) return;
      Right[RightCt++] = m;
      if (RightCt == kMaxFlankSide) return;
    }
    Exhausted = true;
  }
};

}  // namespace

// Probability that progeny p received B's allele 1 at a SNP: the paternal
// one for a sire B, the maternal one (the other, where p is heterozygous)
// for a dam B.
double phase::TransmittedProb(const SPhaseTables& t, unsigned char b, bool dam) {
  const double x = t.Prob[b];
  return dam && Code(b) == kHet ? 1.0 - x : x;
}

// Classes are the distinct probabilities of the bytes, so that a term is
// the very double the formula gives for its two probabilities.
phase::SLinkTable::SLinkTable(const SPhaseTables& t, bool dam) {
  double value[kNoClass];
  int count = 0;
  for (int b = 0; b < 256; ++b) {
    const unsigned char byte = static_cast<unsigned char>(b);
    if (b >= kByteCt || Code(byte) >= kMissing) {
      Class[b] = kNoClass;
      continue;
    }
    const double x = TransmittedProb(t, byte, dam);
    int c = 0;
    while (c < count && value[c] != x) ++c;
    assert(c < kNoClass);
    if (c == count) value[count++] = x;
    Class[b] = static_cast<unsigned char>(c);
  }
  for (int c = 0; c <= kNoClass; ++c)
    for (int d = 0; d <= kNoClass; ++d) {
      double term = 0.0;
      if (c < count && d < count) {
        const double x = value[c];
        const double y = value[d];
        term = 2.0 * (x + y - 2.0 * x * y) - 1.0;
      }
      Term[c][d] = term;
    }
}

// The flank sums add a term per progeny typed at k and at the flank, in
// progeny order; a flank missing in a progeny adds +0.0, which leaves a sum
// that started at +0.0 as it is (no sum of terms is ever -0.0).
void phase::RefineFromProgeny(const SPhaseTables& t, const SLinkTable& link, const double* map,
                              int n, const unsigned char* const* prg, int prg_ct,
                              unsigned char* row) {
  SFlanks f;
  int flank[kMaxFlank];
  double a[kMaxFlank];
  ForEachPassing(row, n, HetOrUncertainLanes, IsHetOrUncertain, [&](int k) {
    if (phase::IsCertain(row[k])) {
      f.PushLeft(k);  // a certain heterozygote
      return;
    }
    f.PruneLeft(map, k);
    f.RefillRight(row, map, n, k);
    const int fct = f.LeftCt + f.RightCt;
    if (fct == 0) return;
    std::copy(f.Left, f.Left + f.LeftCt, flank);
    std::copy(f.Right, f.Right + f.RightCt, flank + f.LeftCt);
    std::fill(a, a + fct, 0.0);
    for (int i = 0; i < prg_ct; ++i) {
      const unsigned char* p = prg[i];
      const int cx = link.Class[p[k]];
      if (cx == SLinkTable::kNoClass) continue;
      const double* term = link.Term[cx];
      for (int j = 0; j < fct; ++j) a[j] += term[link.Class[p[flank[j]]]];
    }
    const double q0 = t.Prob[row[k]];
    const double room = 1.0 - 2.0 * std::fabs(q0 - 0.5);
    double best = q0, best_dev = -1.0;
    for (int j = 0; j < fct; ++j) {
      const double w = phase::FlankWeight(a[j], t.LogOddsOf(std::fabs(map[flank[j]] - map[k])));
      const double q = t.Prob[row[flank[j]]];
      const double c = q0 + room * ((1.0 - w) * q + w * (1.0 - q) - 0.5);
      if (std::fabs(c - 0.5) > best_dev) {
        best = c;
        best_dev = std::fabs(c - 0.5);
      }
    }
    const int score = ScoreOf(best);
    row[k] = Pack(kHet, score);
    if (phase::IsDecided(score)) f.PushLeft(k);
  });
}

namespace {

// One side (sire or dam) of pass two: the parent's row and the anchors
// around the current SNP; an anchor is a SNP and the probability h that the
// animal carries the parent's first haplotype there.
struct SSide {
  const unsigned char* Par = nullptr;
  bool Dam = false;
  int Left = -1;
  double HL = 0.0;
  int Right = -1;
  double HR = 0.0;
  bool Exhausted = false;
  int Looked = -1;  // SNPs up to here were looked at for the left anchor

  // True when SNP m tells which parental haplotype the animal carries; h set.
  bool Informative(const SPhaseTables& t, const unsigned char* a, int m, double& h) const {
    if (Code(a[m]) >= kMissing || Code(Par[m]) != kHet) return false;
    double x = t.Prob[a[m]];
    if (Dam && Code(a[m]) == kHet) x = 1.0 - x;
    const double p = t.Prob[Par[m]];
    h = x * p + (1.0 - x) * (1.0 - p);
    return h < 1.0 - kInformative || h > kInformative;
  }
  // The left anchor at k: the last informative SNP before k. Looks back
  // from k - 1 to the SNPs already looked at; those before k are final.
  void FindLeft(const SPhaseTables& t, const unsigned char* a, int k) {
    double h = 0.0;
    for (int m = k - 1; m > Looked; --m)
      if (Informative(t, a, m, h)) {
        Left = m;
        HL = h;
        break;
      }
    Looked = k - 1;
  }
  void FindRight(const SPhaseTables& t, const unsigned char* a, int n, int k) {
    if (Exhausted || (Right >= 0 && Right > k)) return;
    for (int m = k + 1; m < n; ++m)
      if (Informative(t, a, m, HR)) {
        Right = m;
        return;
      }
    Right = -1;
    Exhausted = true;
  }
  // Probability that the animal carries the parent's first haplotype at k;
  // false without anchors.
  bool Estimate(const SPhaseTables& t, const double* map, int k, double& est) const {
    if (Left < 0 && Right < 0) return false;
    if (Left < 0 || Right < 0) {
      const int at = Left < 0 ? Right : Left;
      const double h = Left < 0 ? HR : HL;
      const double r = t.RecOf(std::fabs(map[at] - map[k]));
      est = (1.0 - r) * h + (1.0 - h) * r;
      return true;
    }
    const double d1 = map[k] - map[Left], d2 = map[Right] - map[k], d12 = map[Right] - map[Left];
    const bool by_table = d12 < phase::kRecTableLimit;
    const double r1 = by_table ? t.Rec[SPhaseTables::RecIdx(d1)] : SPhaseTables::RecExp(d1);
    const double r2 = by_table ? t.Rec[SPhaseTables::RecIdx(d2)] : SPhaseTables::RecExp(d2);
    const double r12 = by_table ? t.Rec[SPhaseTables::RecIdx(d12)] : SPhaseTables::RecExp(d12);
    if (r12 < 1e-7) {
      est = HL * HR;
      return true;
    }
    est = (HL * HR * (1.0 - r1) * (1.0 - r2) + (1.0 - HL) * (1.0 - HR) * r1 * r2) / (1.0 - r12) +
          (HL * (1.0 - HR) * (1.0 - r1) * r2 + HR * (1.0 - HL) * r1 * (1.0 - r2)) / r12;
    return true;
  }
};

}  // namespace

// The left anchors are found looking back from each uncertain heterozygote
// rather than kept up at every SNP: the same anchors, since the SNPs before
// it are final in this pass.
void phase::RefineFromParents(const SPhaseTables& t, const double* map, int n,
                              const unsigned char* sire, const unsigned char* dam,
                              unsigned char* row) {
  SSide sides[2];
  sides[0].Par = sire;
  sides[1].Par = dam;
  sides[1].Dam = true;
  ForEachPassing(row, n, UncertainLanes, IsUncertain, [&](int k) {
    const double p0 = t.Prob[row[k]];
    double s[2] = {0.5, 0.5};
    bool any = false;
    for (SSide& side : sides) {
      if (side.Par == nullptr || Code(side.Par[k]) >= kMissing) continue;
      side.FindLeft(t, row, k);
      side.FindRight(t, row, n, k);
      double est = 0.0;
      if (!side.Estimate(t, map, k, est)) continue;
      const double q = side.Dam ? 1.0 - t.Prob[side.Par[k]] : t.Prob[side.Par[k]];
      s[side.Dam ? 1 : 0] =
          p0 + (1.0 - 2.0 * std::fabs(p0 - 0.5)) * (est * q + (1.0 - est) * (1.0 - q) - 0.5);
      any = true;
    }
    if (any) {
      const double pick = std::fabs(s[0] - 0.5) > std::fabs(s[1] - 0.5) ? s[0] : s[1];
      row[k] = Pack(kHet, ScoreOf(pick));
    }
  });
}

// Counts restart every round and exclusions are decided after each whole
// walk (N down to 1, so an animal's own count is complete when it adds
// itself to its parents); ends when a round excludes no one.
void CImpute::RemoveAnimFewGPrg(bool* excluded) const {
  std::vector<int> prg_ct(static_cast<size_t>(NoLGI) + 1), leaf_ct(prg_ct.size());
  for (bool more = true; more;) {
    std::fill(prg_ct.begin(), prg_ct.end(), 0);
    std::fill(leaf_ct.begin(), leaf_ct.end(), 0);
    for (int a = NoLGI; a >= 1; --a) {
      for (const int par : {LGI[a].SireLGI, LGI[a].DamLGI}) {
        if (par <= 0 || excluded[par]) continue;
        ++prg_ct[static_cast<size_t>(par)];
        if (prg_ct[static_cast<size_t>(a)] == 0) ++leaf_ct[static_cast<size_t>(par)];
      }
    }
    more = false;
    for (int a = 1; a <= NoLGI; ++a) {
      const int n = prg_ct[static_cast<size_t>(a)];
      if (excluded[a] || n == 0 || n != leaf_ct[static_cast<size_t>(a)] || n >= MinNprgHap)
        continue;
      excluded[a] = true;
      more = true;
    }
  }
}

void CImpute::ReconstructHaplo_Ped() {
  const SPhaseTables tables;
  const SLinkTable sire_link(tables, false);
  const SLinkTable dam_link(tables, true);
  std::unique_ptr<bool[]> excluded(new bool[static_cast<size_t>(NoLGI) + 1]());
  RemoveAnimFewGPrg(excluded.get());
  const double* map = MapPos.data();
  std::vector<const unsigned char*> prg_rows;  // reused by every parent
  for (int round = 0; round < PhaseIter; ++round) {
    for (int b = NoLGI; b >= 1; --b) {
      const SRecord& rec = *LGI[b].Rec;
      if (PrgListCount(rec) == 0 || excluded[b] || IsXMale(rec.Sex)) continue;
      const std::vector<int>& by_chip = rec.PrgInfo->NoPrgChip;
      const bool hd_only =
          HDChip < static_cast<int>(by_chip.size()) && by_chip[HDChip] > kHDOnlyAbove;
      prg_rows.clear();
      for (const SPrgNode* node = rec.PrgInfo->PrgList.Head; node != nullptr; node = node->Next) {
        const int chip = LGI[node->Idx].Rec->Chip;
        if (chip == 0 || (hd_only && chip != HDChip)) continue;
        prg_rows.push_back(Gtyp[node->Idx]);
      }
      RefineFromProgeny(tables, rec.Sex == 'f' ? dam_link : sire_link, map, NoSNPChr,
                        prg_rows.data(), static_cast<int>(prg_rows.size()), Gtyp[b]);
    }
    for (int a = 1; a <= NoLGI; ++a) {
      const SLGI& e = LGI[a];
      if (IsXMale(e.Rec->Sex) || (e.SireLGI <= 0 && e.DamLGI <= 0)) continue;
      RefineFromParents(tables, map, NoSNPChr, e.SireLGI > 0 ? Gtyp[e.SireLGI] : nullptr,
                        e.DamLGI > 0 ? Gtyp[e.DamLGI] : nullptr, Gtyp[a]);
    }
  }
}
