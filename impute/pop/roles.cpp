// Reference and target animals of population imputation, chosen once per run
// (GetPopTargetList, GetAncPop, with "ref_pop.txt"), and the per-chromosome
// reset of the phase of listed animals (ResetUHap).
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_genotype_prg.h"
#include "data/func_pedigree.h"
#include "impute/family/family.h"
#include "impute/func_impute.h"
#include "support/func_geno_codes.h"
#include "support/func_utilities.h"

namespace {

// Length of a line buffer for the ID list files; the sscanf width of 1999 below leaves room for
// the terminating zero in an ID buffer of this size.
constexpr int kLineSize = 2000;
constexpr int kFirstLimit = 5;  // taken progeny per parent in the first scan
// Animals that are not candidates keep score 0, under this bound; the scans stop at the first such
// score.
constexpr double kNoScore = 0.00001;
// The family pass takes only scores above 20, that is the rows of RefScore from 101 up: at least 4
// own progeny on the HD chip, or an HD parent with at least 3 (with any progeny of its own) or 4.
constexpr double kFamilyScore = 20.0;
// Both role codes have the bit of value 2 set, so FillInAlleleFrq, which tests PopRole & 2, fills
// reference animals as well as targets.
constexpr unsigned char kTarget = 2;
constexpr unsigned char kReference = 3;

const char* kUnknownListID =
    "\"%s\" does not appear in genotyype or pedigree file.\nCheck ID list in \"%s\".\n";

// Calls fn(rec_idx) for the first token of every line of an ID list file;
// an unknown ID or "0" stops the run. Returns false for a file without lines.
template <typename Fn>
bool ForEachListedID(const CPed& ped, const std::string& name, Fn fn) {
  FILE* f = Myfopen(name.c_str(), "r");
  char line[kLineSize];
  bool any = false;
  for (;;) {
    // Clearing the buffer first means a failed read leaves an empty line, which sscanf then
    // rejects and the loop skips.
    line[0] = '\0';
    Myfgets(line, kLineSize, f);
    if (feof(f)) break;  // the file ends with a line feed, so no line is lost
    any = true;
    char id[kLineSize] = {};
    // A blank line still counts toward any, so a file of blank lines draws no empty-file warning.
    if (sscanf(line, "%1999s", id) != 1) continue;
    const int code = ped.BinarySearchID(id);
    if (code < 1) Abort(kUnknownListID, id, name.c_str());
    fn(code);
  }
  fclose(f);
  return any;
}

}  // namespace

// Keeps the unphased call of each SNP; codes above kMissing after DropPhase all become kMissing.
void DropRowPhase(unsigned char* row, int n) {
  for (int k = 0; k < n; ++k) {
    row[k] = geno::DropPhase(row[k]);
    if (row[k] > geno::kMissing) row[k] = geno::kMissing;
  }
}

// The first row of the score table that applies; P is -1 without a parent
// on the HD chip.
double CImpute::RefScore(const SRecord& rec, int hd, int no_chip) {
  // own counts progeny on the HD chip, all those on chips 0..no_chip, and p the larger HD-progeny
  // count of the parents that are themselves on the HD chip. Example: own 7 passes no kOwnMin
  // entry until 6 at k 4, giving 116; own 2, all 5, p 9 gives 113 - 3 = 110, or 103 when all is 0.
  const int own = family::NoPrgOnChip(rec, hd);
  int all = 0;
  for (int c = 0; c <= no_chip; ++c) all += family::NoPrgOnChip(rec, c);
  const bool sire_hd = rec.Sire->Chip == hd;
  const bool dam_hd = rec.Dam->Chip == hd;
  int p = -1;
  if (sire_hd) p = family::NoPrgOnChip(*rec.Sire, hd);
  if (dam_hd) p = std::max(p, family::NoPrgOnChip(*rec.Dam, hd));
  if (own >= 10 && sire_hd && dam_hd) return 122;
  if (own >= 10 && ((sire_hd && rec.Dam->Chip == -1) || (dam_hd && rec.Sire->Chip == -1)))
    return 121;
  static constexpr int kOwnMin[] = {15, 12, 10, 8, 6, 5, 4};
  for (int k = 0; k < 7; ++k)
    if (own >= kOwnMin[k]) return 120 - k;
  static constexpr int kParentMin[] = {15, 12, 10, 8, 6, 4, 3};
  if (all >= 1)
    for (int k = 0; k < 7; ++k)
      if (p >= kParentMin[k]) return 113 - k;
  for (int k = 0; k < 6; ++k)
    if (p >= kParentMin[k]) return 106 - k;
  if (own >= 3) return 20;
  if (p >= 3) return 19;
  if (own >= 2) return 18;
  if (p >= 2) return 17;
  if (sire_hd && dam_hd) return 16;
  if (sire_hd || dam_hd) return 15;
  if (own >= 1) return 14;
  return 12;
}

// With TargetOn off every animal with a row is a target; otherwise roles start at 0 and only
// listed IDs and flagged chips become targets.
void CImpute::GetPopTargetList() {
  const CMO& opt = *Opt;
  for (int i = 1; i <= NoLGI; ++i) LGI[i].PopRole = TargetOn ? 0 : kTarget;
  if (!TargetOn) return;
  const CPed& ped = *opt.Ped;
  for (int k = 0; k < opt.NoTargetFile; ++k) {
    const std::string& name = opt.TargetFiles[static_cast<size_t>(k)];
    const bool any = ForEachListedID(ped, name, [&](int code) {
      // Pedigree animals with no genotype row (LGIIdx not above 0) are passed over without a
      // message.
      const int lgi = Rec[code].LGIIdx;
      if (lgi > 0) LGI[lgi].PopRole = kTarget;
    });
    if (!any) Warn("Warning: \"%s\" is empty.\n", name.c_str());
  }
  for (int c = 0; c <= kMaxChip; ++c) {
    if (!opt.TargetChip[c]) continue;
    for (int i = 1; i <= NoLGI; ++i)
      if (LGI[i].Rec->Chip == c) LGI[i].PopRole = kTarget;
  }
}

// Reference animals named in the ref files: every token of every file.
void CImpute::GetRefFromFiles() {
  // Repeated IDs are counted once, because an animal already marked as reference is skipped before
  // NoRef is raised; animals of RefSkipSex are dropped without a warning.
  const CMO& opt = *Opt;
  for (int k = 0; k < opt.NoRefFile; ++k) {
    const std::string& name = opt.RefFiles[static_cast<size_t>(k)];
    FILE* f = Myfopen(name.c_str(), "r");
    std::string line;
    int line_no = 0;
    bool any = false;
    while (Myfgets(line, f, &line_no)) {
      any = true;
      std::istringstream words(line);
      std::string id;
      while (words >> id) {
        const int code = opt.Ped->BinarySearchID(id.c_str());
        if (code < 1)
          Abort("Cannot find \"%s\" in the pedigree. (File: %s)\n%s", id.c_str(), name.c_str(),
                WhereInFile(name.c_str(), line_no).c_str());
        const SRecord& rec = Rec[code];
        if (rec.Sex == opt.RefSkipSex) continue;
        if (rec.Chip != HDChip) {
          Warn("Individual \"%s\" in \"%s\" is not HD genotyped. Ignored.\n", id.c_str(),
               name.c_str());
          continue;
        }
        SLGI& e = LGI[rec.LGIIdx];
        if (e.PopRole == kReference) continue;
        e.PopRole = kReference;
        ++NoRef;
      }
    }
    fclose(f);
    if (!any) Warn("Warning: \"%s\" is empty.\n", name.c_str());
  }
}

// Automatic choice by priority score: a first pass over the family-rich
// candidates with a growing per-parent limit, then (unless /fam) any
// candidate, until NoRefReq animals are taken.
void CImpute::GetRefByScore() {
  const CMO& opt = *Opt;
  const int no_anim = opt.Ped->NoAnim;
  const int want = opt.NoRefReq;
  // score and order are indexed by pedigree code 1..no_anim, with place 0 unused.
  std::vector<double> score(static_cast<size_t>(no_anim) + 1, 0.0);
  std::vector<int> order(static_cast<size_t>(no_anim) + 1, 0);
  for (int a = 1; a <= no_anim; ++a) {
    order[static_cast<size_t>(a)] = a;
    const SRecord& rec = Rec[a];
    const bool candidate =
        rec.Chip == HDChip && rec.Sex != opt.RefSkipSex && (!opt.RefParent || rec.NoPrg > 0);
    if (candidate) score[static_cast<size_t>(a)] = RefScore(rec, HDChip, SNPList->NoChip);
  }
  // The loops below stop at the first score under kNoScore, so they rely on order running from
  // high scores to the zero scores at its end.
  QSort_Idx_d(1, no_anim, score.data(), order.data());
  std::vector<char> taken(static_cast<size_t>(no_anim) + 1, 0);
  std::vector<int> taken_prg(static_cast<size_t>(no_anim) + 1, 0);
  auto take = [&](int a) {
    LGI[Rec[a].LGIIdx].PopRole = kReference;
    ++NoRef;
    taken[static_cast<size_t>(a)] = 1;
  };
  // Each pass skips taken animals, scores of 20 or less and animals whose sire or dam already has
  // more than limit taken progeny; with limit 5 a parent can get 6. If a pass took anyone before
  // reaching the zero scores, limit rises by 5 and the list is scanned again; a pass that takes
  // nobody ends the loop.
  int limit = kFirstLimit;
  bool rescan = true;
  while (rescan && NoRef < want) {
    rescan = false;
    bool took = false;
    for (int k = 1; k <= no_anim && NoRef < want; ++k) {
      const int a = order[static_cast<size_t>(k)];
      const double sc = score[static_cast<size_t>(a)];
      if (sc < kNoScore) {
        if (took) {
          limit += 5;
          rescan = true;
        }
        break;
      }
      const int sire = Rec[a].Sire->Code;
      const int dam = Rec[a].Dam->Code;
      if (taken[static_cast<size_t>(a)] || sc <= kFamilyScore) continue;
      if (taken_prg[static_cast<size_t>(sire)] > limit ||
          taken_prg[static_cast<size_t>(dam)] > limit)
        continue;
      take(a);
      took = true;
      // Unknown parents (code 0) are never counted, so taken_prg[0] stays 0 and never blocks
      // anyone.
      if (sire > 0) ++taken_prg[static_cast<size_t>(sire)];
      if (dam > 0) ++taken_prg[static_cast<size_t>(dam)];
    }
  }
  // With RefFam set, the choice ends after the family pass even if fewer than NoRefReq were taken.
  if (opt.RefFam) return;
  // Fills up in score order with any remaining candidate, including those scored 20 or less.
  for (int k = 1; k <= no_anim && NoRef < want; ++k) {
    const int a = order[static_cast<size_t>(k)];
    if (score[static_cast<size_t>(a)] < kNoScore) break;
    if (!taken[static_cast<size_t>(a)]) take(a);
  }
}

void CImpute::GetAncPop() {
  const CMO& opt = *Opt;
  // Both pickers only raise NoRef and set PopRole, so RefList is rebuilt from the roles in LGI
  // order, not in score order.
  NoRef = 0;
  RefList.clear();
  if (opt.RefFromFile == 1)
    GetRefFromFiles();
  else
    GetRefByScore();
  // Without any reference animal, RefList stays empty and no ref_pop.txt is written.
  if (NoRef <= 0) return;
  for (int i = 1; i <= NoLGI; ++i)
    if (LGI[i].PopRole == kReference) RefList.push_back(i);
  NoRef = static_cast<int>(RefList.size());

  const std::string name = opt.OutputFolder + "ref_pop.txt";
  FILE* f = Myfopen(name.c_str(), "w");
  // Chip 0 gets its own column only when AddUngen is set.
  const int first_chip = opt.AddUngen ? 0 : 1;
  fprintf(f, "%-20s ", "ID");
  for (int c = first_chip; c <= SNPList->NoChip; ++c) fprintf(f, " NoPrg_chip%d", c);
  fprintf(f, "\n");
  for (int i : RefList) {
    const SRecord& rec = *LGI[i].Rec;
    fprintf(f, "%-20s", rec.ID);
    for (int c = first_chip; c <= SNPList->NoChip; ++c)
      fprintf(f, " %11d", family::NoPrgOnChip(rec, c));
    fprintf(f, "\n");
  }
  fclose(f);
}

// With family imputation off the statement is ignored, as its warning says:
// the phase of /phased input is kept.
void CImpute::ResetUHap() {
  const CMO& opt = *Opt;
  // Runs once per chromosome; the reset files, when any are given, take the place of the chip
  // flags entirely.
  if (!ResetUHapOn || !opt.FamImpOn) return;
  if (opt.NoResetUHapFile > 0) {
    for (int k = 0; k < opt.NoResetUHapFile; ++k) {
      const std::string& name = opt.ResetUHapFiles[static_cast<size_t>(k)];
      const bool any = ForEachListedID(*opt.Ped, name, [&](int code) {
        const int lgi = Rec[code].LGIIdx;
        if (lgi > 0) DropRowPhase(Gtyp[lgi], NoSNPChr);
      });
      // The empty-file warning is given only while CurChr is 1, not again on every later
      // chromosome.
      if (!any && CurChr == 1) Warn("Warning: \"%s\" is empty.\n", name.c_str());
    }
    return;
  }
  for (int c = 0; c <= kMaxChip; ++c) {
    if (!opt.ResetUHapChip[c]) continue;
    for (int i = 1; i <= NoLGI; ++i)
      if (LGI[i].Rec->Chip == c) DropRowPhase(Gtyp[i], NoSNPChr);
  }
}
