// Parent check of the parentage test: missing counts, the parent-check
// records of every target's recorded sire and dam, and the cut of
// conflicting parents with the corrected pedigree file.
#include <cstdio>
#include <string>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "parentage/func_parentagetest.h"
#include "parentage/func_parentagetest_rows.h"
#include "support/func_outfile.h"
#include "support/func_utilities.h"

void CParentTest::CountMissing() {
  NoMissAuto.assign(static_cast<size_t>(NoLGI) + 1, 0);
  NoMissX.assign(static_cast<size_t>(NoLGI) + 1, 0);
  for (int i = 1; i <= NoLGI; ++i) {
    const char* row = PTGtyp[i];
    int miss_x = 0;
    int miss = 0;
    for (int j = 0; j < NoPTSNP; ++j) {
      if (row[j] != parentage::kMissing) continue;
      if (j >= XFirst && j < XLast) {
        ++miss_x;
      } else {
        ++miss;
      }
    }
    NoMissAuto[static_cast<size_t>(i)] = miss;
    NoMissX[static_cast<size_t>(i)] = miss_x;
  }
}

// One record per target and recorded parent that is a mismatch, or (with
// /find_match_mp, /find_match_ugp) that is unknown or has no genotypes;
// target order, sire before dam. A male's sire is judged off the sex
// chromosome.
void CParentTest::CheckParents() {
  MismatchRec.clear();
  MismatchFlag.assign(static_cast<size_t>(NoLGI) + 1, 0);
  int no_mismatch = 0;
  int no_untested = 0;  // genotyped parent, but no locus called in both
  for (int t = 1; t <= NoPTTarget; ++t) {
    const int p_idx = PTTargetList[static_cast<size_t>(t)];
    SRecord* p = LGI[p_idx].Rec;
    for (const bool is_sire : {true, false}) {
      const SRecord* r = is_sire ? p->Sire : p->Dam;
      SPTMismatch m;
      m.Rec = p;
      m.IsSire = is_sire;
      if (r->Chip < 1) {
        if (!((r->Code == 0 && FindMatchMp) || (r->Code > 0 && FindMatchUgp))) continue;
      } else {
        const bool sex_rule = is_sire && p->Sex == 'm';
        const parentage::Word* mask = sex_rule ? Packed.OffX.data() : Packed.All.data();
        const parentage::SPackedRow pp = PackedRow(p_idx);
        const parentage::SPackedRow pr = PackedRow(r->LGIIdx);
        const int opposite = parentage::OppositeScan(pp, pr, mask, Packed.NoWord, NoPTSNP);
        const int compared = parentage::FullCount(pp, pr, mask, Packed.NoWord).Compared;
        if (compared == 0) ++no_untested;
        if (Divide(opposite, compared) <= ErtMm) continue;
        ++no_mismatch;
        m.NoCompared = compared;
        m.NoOppHom = opposite;
        m.NotTried = !FindMatchCnflt;
      }
      MismatchRec.push_back(m);
      MismatchFlag[static_cast<size_t>(p_idx)] |= is_sire ? 1 : 2;
    }
  }
  NoMismatchRec = static_cast<int>(MismatchRec.size());
  RecOfRole.assign(static_cast<size_t>(NoLGI + 1) * 2, -1);
  for (int k = 0; k < NoMismatchRec; ++k) {
    const SPTMismatch& m = MismatchRec[static_cast<size_t>(k)];
    RecOfRole[static_cast<size_t>(m.Rec->LGIIdx * 2 + (m.IsSire ? 1 : 0))] = k;
  }
  if (no_mismatch > 0) {
    Warn("%-46s: %d\n", "Warning: No. progeny-parent mismatches", no_mismatch);
    WarnKeptMismatches(no_mismatch);
  } else if (Opt->NoPedFile == 0) {
    // Without a pedigree no animal has a recorded parent: a count of 0
    // would read as parents checked and found right.
    Info("%-46s: %s\n", "No. progeny-parent mismatches", "none tested (no pedigree file)");
  } else {
    Info("%-46s: %d\n", "No. progeny-parent mismatches", 0);
  }
  // Such a link passes unseen: say how many there are.
  if (no_untested > 0)
    Warn("%-46s: %d\n", "Warning: No. progeny-parent links not tested", no_untested);
  MyFlush();
}

// Mismatching links left in place feed the family fills (and the parents'
// share of the population fill) with a wrong parent's calls.
void CParentTest::WarnKeptMismatches(int no_mismatch) const {
  if (RemoveConflict || ExitAfterTest || !(Opt->FamImpOn || Opt->PopImpOn)) return;
  Warn(
      "Warning: Imputation fills the progeny of the %d mismatches from their recorded parents; "
      "\"parentage_test /remove_conflict;\" cuts those links.\n",
      no_mismatch);
}

// Every mismatch link is cut: the current and the pseudo parent become the
// unknown parent, the list link 0. Writes pedigree.txt when any was cut.
void CParentTest::CutConflicts() {
  NoRemoved = 0;
  for (const SPTMismatch& m : MismatchRec) {
    if (m.NoOppHom <= 0) continue;
    ++NoRemoved;
    SRecord* p = m.Rec;
    if (m.IsSire) {
      p->Sire = p->PseudoSire = &Rec[0];
      LGI[p->LGIIdx].SireLGI = 0;
    } else {
      p->Dam = p->PseudoDam = &Rec[0];
      LGI[p->LGIIdx].DamLGI = 0;
    }
  }
  if (NoRemoved == 0) return;
  Info("%-46s: %d\n", "No. progeny-parent mismatches removed", NoRemoved);
  WritePedigree();
}

// pedigree.txt: every record 1..NoAnim in code order with its current
// parents, in the layout of the run's data_format, readable as ped_file.
void CParentTest::WritePedigree() const {
  const std::string path = Opt->OutputFolder + "pedigree.txt";
  COutFile out(path);
  FILE* f = out.Stream();
  const bool aipl = Opt->DataFormat == aipl_format;
  if (!aipl) fprintf(f, "%-30s %-30s %-30s %s\n", "ID", "Sire", "Dam", "Sex");
  for (int k = 1; k <= Ped->NoAnim; ++k) {
    const SRecord& r = Rec[k];
    if (aipl) {
      fprintf(f, "%c %-30s %-30s %s\n", r.Sex, r.ID, r.Sire->ID, r.Dam->ID);
    } else {
      fprintf(f, "%-30s %-30s %-30s %c\n", r.ID, r.Sire->ID, r.Dam->ID, r.Sex);
    }
  }
  out.Commit();
}
