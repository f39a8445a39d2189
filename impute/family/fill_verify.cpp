// Fill-and-verify (FillIn): missing calls of one animal are filled from two
// allele rows, each candidate tested against the animal's parents and its
// own progeny, and stretches with too many rejected candidates are undone.
// The parent fill (ImputeFromParent) is FillIn applied to the alleles the two
// genotyped parents must have passed on.
#include <algorithm>
#include <cstring>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "impute/family/conflict_codes.h"
#include "impute/family/family.h"
#include "impute/func_impute.h"
#include "support/func_utilities.h"

namespace {

using family::kMissing;

constexpr char kRejected = 1;             // flag: the candidate was set missing
constexpr char kKept = 2;                 // flag: the candidate stayed
constexpr char kUndone = 4;               // flag bit: the window undo restored this SNP
constexpr double kBlameShare = 0.1;       // blaming progeny share that rejects a candidate
constexpr int kUndoBefore = 20;           // an undo window starts this far before a rejection
constexpr int kUndoGap = 60;              // a window ends this far after its last rejection
constexpr int kUndoAfter = 41;            // ... and is restored up to here
constexpr double kUndoShare = 0.04;       // rejected share of tried candidates that undoes a window
constexpr int kMinHDPrgAddedParent = 12;  // HD progeny an added parent needs to fill progeny

// FillIn's progeny test at SNP k, with the candidate written in the row:
// true when too many progeny blame it. Added progeny that blame it are put
// on the erase list instead of counting. A male's sons on the sex
// chromosome neither blame nor back his candidate.
bool PrgReject(CImpute& imp, int animal, bool male, int k) {
  const SRecord& rec = *imp.LGI[animal].Rec;
  const bool hd_only = rec.Chip == imp.HDChip;
  int typed = 0;
  int blaming = 0;
  family::ForEachPrg(family::PrgListOf(rec), [&](int p) {
    const SRecord& prg = *imp.LGI[p].Rec;
    const int chip = prg.Chip;
    if (hd_only && chip != imp.HDChip) return;
    if (family::CarriesNoXOf(imp, prg, rec)) return;
    const int call = imp.Gtyp[p][k];
    if (call >= kMissing) return;
    ++typed;
    const int code = imp.IsCompatible(p, k, call, 0);
    const bool blames = code == 3 || code == 5 || code == (male ? 1 : 2);
    if (!blames) return;
    if (chip == 0) {
      imp.Fam.Erase.emplace_back(k, p);
    } else {
      ++blaming;
    }
  });
  return blaming > 1 && Divide(blaming, typed) > kBlameShare;
}

// The half-known code of a missing call with one allele known, or kMissing.
int HalfCall(const CImpute& imp, const SRecord& rec, char s, char d) {
  if (rec.Sire->Chip == imp.HDChip) return s != 0 ? 5 + s : kMissing;
  if (rec.Dam->Chip == imp.HDChip && d != 0) return 7 + d;
  return kMissing;
}

// Restores windows around rejected candidates where rejections are too
// common among the tried ones; restored SNPs get the kUndone bit.
void UndoWindows(CImpute& imp, unsigned char* row) {
  const int n = imp.NoSNPChr;
  char* flag = imp.Fam.FlagRow.data();
  int u = 0;
  while (u < n) {
    int p = u;
    while (p < n && (flag[p] & 3) != kRejected) ++p;
    if (p >= n) return;
    const int start = std::max(0, p - kUndoBefore);
    int last = p;
    int rejected = 0;
    int tried = 0;
    for (int w = start; w < n; ++w) {
      const int f = flag[w] & 3;
      if (f == kRejected) last = w;
      rejected += f == kRejected;
      tried += f != 0;
      if (w > last + kUndoGap) break;
    }
    const int end = n - 1 > last + kUndoGap ? last + kUndoAfter : n - 1;
    if (Divide(rejected, tried) > kUndoShare) {
      memcpy(row + start, imp.Fam.BackupRow.data() + start, static_cast<size_t>(end - start + 1));
      for (int w = start; w <= end; ++w) flag[w] = static_cast<char>(flag[w] | kUndone);
    }
    u = end + 1;
  }
}

}  // namespace

void CImpute::FillIn(int animal, bool male, char* first, char* second, bool keep_unphased,
                     bool half_calls) {
  const int n = NoSNPChr;
  unsigned char* row = Gtyp[animal];
  const SRecord& rec = *LGI[animal].Rec;
  memcpy(Fam.BackupRow.data(), row, static_cast<size_t>(n));
  std::fill(Fam.FlagRow.begin(), Fam.FlagRow.end(), 0);
  Fam.Erase.clear();
  // The parents' rows are taken once; the loop writes neither of them.
  const family::SParentRows parents(*this, animal);
  for (int k = 0; k < n; ++k) {
    const int c = row[k];
    if (c < kMissing) continue;
    char s = first[k];
    char d = second[k];
    if (s == 0 && (c == 6 || c == 7)) s = static_cast<char>(c - 5);
    if (d == 0 && (c == 8 || c == 9)) d = static_cast<char>(c - 7);
    if (s == 0 || d == 0) {
      if (half_calls && c == kMissing && (s != 0) != (d != 0))
        row[k] = static_cast<unsigned char>(HalfCall(*this, rec, s, d));
      continue;
    }
    const int cand = family::CallOf(s, d);
    row[k] = static_cast<unsigned char>(cand);
    if (parents.Conflict(cand, k, 0) != 0 || PrgReject(*this, animal, male, k)) {
      row[k] = kMissing;
      Fam.FlagRow[static_cast<size_t>(k)] = kRejected;
      continue;
    }
    Fam.FlagRow[static_cast<size_t>(k)] = kKept;
    if (cand == 1 && !keep_unphased) row[k] = s == 1 ? 3 : 4;
  }
  UndoWindows(*this, row);
  // Calls of added progeny that contradict a candidate go only when the
  // candidate stands.
  for (const auto& [k, p] : Fam.Erase)
    if (Fam.FlagRow[static_cast<size_t>(k)] == kKept) {
      Gtyp[p][k] = kMissing;
      if (GP != nullptr) GP[p][k] = 0;
    }
  Fam.Erase.clear();
}

void CImpute::ImputeFromParent() {
  FitFamilyWork();
  const int n = NoSNPChr;
  char* first = Fam.AlleleRow[0].data();
  char* second = Fam.AlleleRow[1].data();
  for (int a = 1; a <= NoLGI; ++a) {
    const SLGI& e = LGI[a];
    SEHIStat& stat = EHI[static_cast<size_t>(a)];
    if (e.SireLGI <= 0 || e.DamLGI <= 0 || stat.MissFam < family::kMinMissFill) continue;
    const SRecord& sire = *LGI[e.SireLGI].Rec;
    const SRecord& dam = *LGI[e.DamLGI].Rec;
    if ((sire.Chip == 0 && family::NoPrgOnChip(sire, HDChip) < kMinHDPrgAddedParent) ||
        (dam.Chip == 0 && family::NoPrgOnChip(dam, HDChip) < kMinHDPrgAddedParent))
      continue;
    const bool male = family::IsMale(*e.Rec);
    // A male's sex chromosome comes from his dam alone.
    const unsigned char* from_sire = IsChrX && male ? Gtyp[e.DamLGI] : Gtyp[e.SireLGI];
    const unsigned char* from_dam = Gtyp[e.DamLGI];
    for (int k = 0; k < n; ++k) {
      first[k] = family::AlleleOf(from_sire[k], 0);
      second[k] = family::AlleleOf(from_dam[k], 0);
    }
    FillIn(a, male, first, second, kKeepUnphased, kFullCallsOnly);
    stat.MissFam = family::MissShare(Gtyp[a], n);
  }
}
