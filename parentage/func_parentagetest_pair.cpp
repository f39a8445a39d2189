// Pair comparison job of the parentage test (PTest_sub): candidate parents
// for a range of parent-check records, and, for a range of positions of the
// pairing order, identical pairs, males heterozygous on the sex chromosome
// and pairs compatible with a parent-offspring relation. Writes the job
// file; the merge (func_parentagetest_jobs.cpp) reads it.
//
// Job file "<output folder>pt_%02d.txt" (job number), text, sections in
// this order, each closed by the line "FINISHED":
//   "Parentage test"  lines "P role D E cand opp cmp" (codes; role 1 sire,
//                     0 dam; cand -2 not tried, -1 no candidate)
//   "IDENTICAL"       with /find_identical: lines "codeA codeB differ both"
//   "SEX"             with a sex chromosome: its chosen SNP count, then
//                     lines "code het called"
//   "SURROGATE"       with the pseudo pedigree: lines "z (partner compat)* -1"
//                     (lgi_idx values)
#include <cstdio>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "control/func_utilities.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "parentage/func_parentagetest.h"
#include "parentage/func_parentagetest_rows.h"

namespace {

using parentage::IsCalled;
using parentage::IsHom;

constexpr int kMaxLinePerRecord = 500;  // a record stops after its 501st line
constexpr int kMinXSNPForSexCheck = 100;
constexpr int kMinPseudoLoci = 100;
constexpr double kPseudoLociShare = 0.3;

}  // namespace

// Pairing order: list positions 1..NoLGI (initially in list order) sorted
// ascending by a chip key with the program's quicksort. Chips 1..NoChip are
// sorted by their SNP counts into S; an animal on chip c has key S[c], the
// chip standing at place c of S; added animals (chip 0) have key 0 and come
// first.
void CParentTest::GetPairingOrder() {
  const int no_chip = SNPList->NoChip;
  std::vector<int> chip_order(static_cast<size_t>(no_chip) + 1);
  for (int c = 0; c <= no_chip; ++c) chip_order[static_cast<size_t>(c)] = c;
  QSort_Idx(1, no_chip, SNPList->NoSNPChip, chip_order.data());
  std::vector<int> key(static_cast<size_t>(NoLGI) + 1, 0);
  PairOrder.assign(static_cast<size_t>(NoLGI) + 1, 0);
  for (int p = 1; p <= NoLGI; ++p) {
    const int chip = LGI[p].Rec->Chip;
    if (chip >= 1 && chip <= no_chip) key[static_cast<size_t>(p)] = chip_order[chip];
    PairOrder[static_cast<size_t>(p)] = p;
  }
  QSort_Idx(1, NoLGI, key.data(), PairOrder.data());
}

void CParentTest::PTest_sub(int firstRow, int lastRow, int firstRec, int lastRec) {
  if (PairOrder.empty()) GetPairingOrder();
  const std::string path = JobFileName(Opt->JobNo);
  FILE* f = Myfopen(path.c_str(), "w");
  fprintf(f, "Parentage test\n");
  SearchCandidates(f, firstRec, lastRec);
  fprintf(f, "FINISHED\n");
  if (FindIdentical) FindIdenticalPairs(f, firstRow, lastRow);
  if (Opt->Genotype->ChrX > 0) CheckSexChr(f, firstRow, lastRow);
  if (Opt->PseudoPedOn) CreateSPed_sub(f, firstRow, lastRow);
  const bool written = fflush(f) == 0 && ferror(f) == 0;
  if (fclose(f) != 0 || !written) Abort("fwrite: Error writing to file.\n");
}

namespace {

// The view of one candidate search: the rows and which columns count.
struct STrio {
  const char* Child;
  const char* Parent;  // the tested parent
  const char* Other;   // the child's other current parent; null when it has no row
  bool ChildMale;
  bool SireRole;  // the tested parent is the sire
  int XFirst;
  int XLast;
};

// Conflicts and informative loci of a trio over the loci where the child is
// called. A son's sex chromosome comes from his dam only: for the sire role
// it is checked against the other parent, for the dam role against the
// tested parent. Without a row for the other parent the trio passes.
bool TrioPasses(const STrio& t, int n, double ert) {
  if (t.Other == nullptr) return true;
  int informative = 0;
  int conflicts = 0;
  for (int j = 0; j < n; ++j) {
    const char c = t.Child[j];
    if (!IsCalled(c)) continue;
    if (t.ChildMale && j >= t.XFirst && j < t.XLast) {
      const char dam = t.SireRole ? t.Other[j] : t.Parent[j];
      if (!IsHom(dam)) continue;
      ++informative;
      if (c != dam) ++conflicts;
      continue;
    }
    if (!IsHom(t.Parent[j]) || !IsHom(t.Other[j])) continue;
    ++informative;
    if (c != (t.Parent[j] + t.Other[j]) / 2) ++conflicts;
  }
  return Divide(conflicts, informative) <= ert;
}

}  // namespace

// Candidate parents of records firstRec..lastRec. Candidates are list
// entries NoLGI down to 1; see the job file layout above.
void CParentTest::SearchCandidates(FILE* f, int firstRec, int lastRec) {
  const int nw = Packed.NoWord;
  for (int r = firstRec; r <= lastRec; ++r) {
    const SPTMismatch& m = MismatchRec[static_cast<size_t>(r)];
    const SRecord* p = m.Rec;
    const int role = m.IsSire ? 1 : 0;
    if (m.NotTried) {
      if (m.NoOppHom >= 0)
        fprintf(f, "%d %d %d %d -2 -1 -1\n", p->Code, role, m.NoOppHom, m.NoCompared);
      continue;
    }
    const int pi = p->LGIIdx;
    const char* prow = PTGtyp[pi];
    const bool sex_rule = m.IsSire && p->Sex == 'm';
    const char role_sex = m.IsSire ? 'm' : 'f';
    const unsigned char role_bit = m.IsSire ? 1 : 2;
    const int miss_p =
        NoMissAuto[static_cast<size_t>(pi)] + (sex_rule ? 0 : NoMissX[static_cast<size_t>(pi)]);
    const parentage::SPackedRow pp = Packed.Row(pi);
    const parentage::Word* mask = sex_rule ? Packed.OffX.data() : Packed.All.data();

    int lines = 0;
    for (int q = NoLGI; q >= 1; --q) {
      const SRecord* cand = LGI[q].Rec;
      if (cand->Chip < 1) continue;
      if ((m.IsSire && cand->Sex == 'f') || (!m.IsSire && cand->Sex == 'm')) continue;
      if (cand == p || cand == p->Sire || cand == p->Dam) continue;
      if (p == cand->Sire || p == cand->Dam) continue;
      // The pair is examined from the other animal's record when that record
      // is searched: both directions are tried there.
      const int q_rec = RecOfRole[static_cast<size_t>(q * 2 + role)];
      const bool q_has_rec = (MismatchFlag[static_cast<size_t>(q)] & role_bit) != 0;
      if (q_has_rec && p->Sex == role_sex && cand->Code < p->Code && q_rec >= 0 &&
          !MismatchRec[static_cast<size_t>(q_rec)].NotTried)
        continue;

      const char* qrow = PTGtyp[q];
      const parentage::SPackedRow pq = Packed.Row(q);
      const int miss_q =
          NoMissAuto[static_cast<size_t>(q)] + (sex_rule ? 0 : NoMissX[static_cast<size_t>(q)]);
      const int limit = static_cast<int>((NoPTSNP - MyMax(miss_p, miss_q)) * ErtM);
      const int opposite = parentage::OppositeScan(pp, pq, mask, nw, limit);
      if (opposite > limit) continue;
      const parentage::SFullCount full = parentage::FullCount(pp, pq, mask, nw);
      if (Divide(opposite, full.Compared) > ErtM) continue;
      if (Divide(full.Differ, full.All) <= ErtI) continue;

      const SRecord* other = m.IsSire ? p->Dam : p->Sire;
      const STrio forward{
          prow,   qrow, other->Chip >= 1 ? PTGtyp[other->LGIIdx] : nullptr, p->Sex == 'm', m.IsSire,
          XFirst, XLast};
      if (TrioPasses(forward, NoPTSNP, ErtM)) {
        fprintf(f, "%d %d %d %d %d %d %d\n", p->Code, role, m.NoOppHom, m.NoCompared, cand->Code,
                opposite, full.Compared);
        if (++lines > kMaxLinePerRecord) break;
      }
      // P as Q's parent is tried whether or not Q fitted as P's parent: when
      // P's other parent has no genotypes the forward trio always passes,
      // and the pair would never be reported the other way round.
      if (!q_has_rec || p->Sex != role_sex || q_rec < 0) continue;
      const SRecord* other_q = m.IsSire ? cand->Dam : cand->Sire;
      const STrio reverse{qrow,
                          prow,
                          other_q->Chip >= 1 ? PTGtyp[other_q->LGIIdx] : nullptr,
                          cand->Sex == 'm',
                          m.IsSire,
                          XFirst,
                          XLast};
      if (!TrioPasses(reverse, NoPTSNP, ErtM)) continue;
      const SPTMismatch& qm = MismatchRec[static_cast<size_t>(q_rec)];
      fprintf(f, "%d %d %d %d %d %d %d\n", cand->Code, role, qm.NoOppHom, qm.NoCompared, p->Code,
              opposite, full.Compared);
      if (++lines > kMaxLinePerRecord) break;
    }
    if (lines == 0 && m.NoOppHom >= 0)
      fprintf(f, "%d %d %d %d -1 -1 -1\n", p->Code, role, m.NoOppHom, m.NoCompared);
  }
}

// Pairs of rows firstRow..lastRow with every later position whose called
// loci differ at a share of at most ErtI; a pair without any locus called
// in both is not listed.
void CParentTest::FindIdenticalPairs(FILE* f, int firstRow, int lastRow) {
  fprintf(f, "IDENTICAL\n");
  for (int a = firstRow; a <= lastRow; ++a) {
    const int ai = PairOrder[static_cast<size_t>(a)];
    const int miss_a = NoMissAuto[static_cast<size_t>(ai)] + NoMissX[static_cast<size_t>(ai)];
    for (int b = a + 1; b <= NoLGI; ++b) {
      const int bi = PairOrder[static_cast<size_t>(b)];
      const int miss_b = NoMissAuto[static_cast<size_t>(bi)] + NoMissX[static_cast<size_t>(bi)];
      const int limit = static_cast<int>((NoPTSNP - MyMax(miss_a, miss_b)) * ErtI);
      int differ = 0;
      int both = 0;
      const bool kept = parentage::IdenticalScan(Packed.Row(ai), Packed.Row(bi), Packed.NoWord,
                                                 limit, differ, both);
      if (!kept || both == 0 || Divide(differ, both) > ErtI) continue;
      fprintf(f, "%d %d %d %d\n", LGI[ai].Rec->Code, LGI[bi].Rec->Code, differ, both);
    }
  }
  fprintf(f, "FINISHED\n");
}

// Males of rows firstRow..lastRow with a share of heterozygous calls on the
// sex chromosome above ErtS; only with enough chosen SNPs there and a
// pedigree (without one every animal counts as male).
void CParentTest::CheckSexChr(FILE* f, int firstRow, int lastRow) {
  const int no_x = XLast - XFirst;
  fprintf(f, "SEX\n%d\n", no_x);
  if (no_x >= kMinXSNPForSexCheck && Opt->NoPedFile > 0) {
    for (int a = firstRow; a <= lastRow; ++a) {
      const SRecord* r = LGI[PairOrder[static_cast<size_t>(a)]].Rec;
      if (r->Sex != 'm') continue;
      const char* row = PTGtyp[r->LGIIdx];
      int het = 0;
      int called = 0;
      for (int j = XFirst; j < XLast; ++j) {
        if (!IsCalled(row[j])) continue;
        ++called;
        if (row[j] == 1) ++het;
      }
      if (Divide(het, called) > ErtS) fprintf(f, "%d %d %d\n", r->Code, het, called);
    }
  }
  fprintf(f, "FINISHED\n");
}

// Pseudo-parent pairs: a pair whose homozygous loci rarely oppose is
// compatible with a parent-offspring relation; each stands in both
// animals' candidate lists, written out and emptied here.
void CParentTest::CreateSPed_sub(FILE* f, int firstRow, int lastRow) {
  fprintf(f, "SURROGATE\n");
  std::vector<CLLGPrg>(static_cast<size_t>(NoLGI) + 1).swap(CandList);
  const bool has_ped = Opt->NoPedFile > 0;
  const int nw = Packed.NoWord;
  for (int a = firstRow; a <= lastRow; ++a) {
    const int ai = PairOrder[static_cast<size_t>(a)];
    const SRecord* ra = LGI[ai].Rec;
    if (ra->Chip < 1) continue;
    const parentage::SPackedRow pa = Packed.Row(ai);
    int no_hom = 0;
    int no_hom_x = 0;
    for (int k = 0; k < nw; ++k) {
      no_hom += parentage::PopCount(pa.Hom(k) & Packed.OffX[static_cast<size_t>(k)]);
      no_hom_x += parentage::PopCount(pa.Hom(k) & Packed.OnX[static_cast<size_t>(k)]);
    }
    const int limit = MyRound(ErtPp * no_hom);
    const int limit_x = MyRound(ErtPp * no_hom_x);
    const int min_loci = MyMax(kMinPseudoLoci, MyRound(kPseudoLociShare * no_hom));
    for (int b = a + 1; b <= NoLGI; ++b) {
      const int bi = PairOrder[static_cast<size_t>(b)];
      const SRecord* rb = LGI[bi].Rec;
      if (has_ped) {
        if (ra->Sex == 'm' && ra->PseudoSire->Code > 0 && rb->PseudoSire->Code > 0) continue;
        if (ra->Sex == 'f' && ra->PseudoDam->Code > 0 && rb->PseudoDam->Code > 0) continue;
      }
      const parentage::SPseudoCount c =
          parentage::PseudoScan(pa, Packed.Row(bi), Packed, limit, limit_x);
      if (c.Dropped) continue;
      int total = c.Total;
      int opposite = c.Opposite;
      // The sex chromosome counts only when it agrees within the threshold.
      if (c.TotalX > 0 && ErtPp >= static_cast<double>(c.OppositeX) / c.TotalX) {
        opposite += c.OppositeX;
        total += c.TotalX;
      }
      if (total < min_loci || Divide(opposite, total) > ErtPp) continue;
      SPrgNode* na = CandList[static_cast<size_t>(ai)].AddAtEnd();
      na->Idx = bi;
      na->NoCompatible = total - opposite;
      SPrgNode* nb = CandList[static_cast<size_t>(bi)].AddAtEnd();
      nb->Idx = ai;
      nb->NoCompatible = total - opposite;
    }
  }
  for (int z = 1; z <= NoLGI; ++z) {
    CLLGPrg& list = CandList[static_cast<size_t>(z)];
    if (list.Count == 0) continue;
    fprintf(f, "%d", z);
    for (const SPrgNode* n = list.Head; n != nullptr; n = n->Next)
      fprintf(f, " %d %d", n->Idx, n->NoCompatible);
    fprintf(f, " -1\n");
    list.FreeLS();
  }
  fprintf(f, "FINISHED\n");
}
