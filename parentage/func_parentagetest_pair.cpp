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
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "parentage/func_parentagetest.h"
#include "parentage/func_parentagetest_rows.h"
#include "parentage/func_parentagetest_tiles.h"
#include "support/func_utilities.h"

namespace {

using parentage::IsCalled;
using parentage::IsHom;
using parentage::kMinXSNPForSexCheck;

constexpr int kMaxLinePerRecord = 500;  // a record stops after its 501st line
constexpr int kMinPseudoLoci = 100;
constexpr double kPseudoLociShare = 0.3;

// A row's side of the pseudo-parent scan: its animal, its limits and the
// pseudo-parent bit whose partners it skips (0 none); off when it is not
// scanned (an animal without a chip).
struct SPseudoRow {
  bool On = false;
  int Idx = 0;
  int Limit = 0;
  int LimitX = 0;
  int MinLoci = 0;
  unsigned char SkipBit = 0;
};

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
  PairPos.assign(static_cast<size_t>(NoLGI) + 1, 0);
  for (int p = 1; p <= NoLGI; ++p) {
    const int chip = LGI[p].Rec->Chip;
    if (chip >= 1 && chip <= no_chip) key[static_cast<size_t>(p)] = chip_order[chip];
    PairOrder[static_cast<size_t>(p)] = p;
  }
  QSort_Idx(1, NoLGI, key.data(), PairOrder.data());
  for (int p = 1; p <= NoLGI; ++p)
    PairPos[static_cast<size_t>(PairOrder[static_cast<size_t>(p)])] = p;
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
  MyfcloseWritten(f, path.c_str());
}

namespace {

// A trio over the rows: the child, the tested parent and the child's other
// current parent (null when it has no row).
struct STrio {
  const char* Child;
  const char* Parent;
  const char* Other;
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

// The search of one parent-check record: its progeny P and role.
struct SCandSearch {
  const SPTMismatch* M;
  const SRecord* P;
  int Role;               // 1 sire, 0 dam
  bool SexRule;           // a male's sire: judged off the sex chromosome
  char RoleSex;           // 'm' for the sire role, 'f' for the dam role
  unsigned char RoleBit;  // MismatchFlag value of the role
  int MissP;
  const parentage::Word* Mask;  // the columns that count
};

// Missing chosen calls of list entry i over the columns that count.
int MissingCalls(const CParentTest& pt, int i, bool sex_rule) {
  const size_t k = static_cast<size_t>(i);
  return pt.NoMissAuto[k] + (sex_rule ? 0 : pt.NoMissX[k]);
}

SCandSearch StartSearch(const CParentTest& pt, const SPTMismatch& m) {
  SCandSearch s;
  s.M = &m;
  s.P = m.Rec;
  s.Role = m.IsSire ? 1 : 0;
  s.SexRule = m.IsSire && s.P->Sex == 'm';
  s.RoleSex = m.IsSire ? 'm' : 'f';
  s.RoleBit = m.IsSire ? 1 : 2;
  s.MissP = MissingCalls(pt, s.P->LGIIdx, s.SexRule);
  s.Mask = s.SexRule ? pt.Packed.OffX.data() : pt.Packed.All.data();
  return s;
}

// The parent-check record of list entry q in the search's role; -1 when
// there is none.
int RecordOf(const CParentTest& pt, const SCandSearch& s, int q) {
  if ((pt.MismatchFlag[static_cast<size_t>(q)] & s.RoleBit) == 0) return -1;
  return pt.RecOfRole[static_cast<size_t>(q * 2 + s.Role)];
}

// As RecordOf, and -1 as well when that record is not searched.
int SearchedRecordOf(const CParentTest& pt, const SCandSearch& s, int q) {
  const int k = RecordOf(pt, s, q);
  return k >= 0 && !pt.MismatchRec[static_cast<size_t>(k)].NotTried ? k : -1;
}

// Whether list entry q is passed over: no chip, the wrong sex, P itself, a
// current parent or progeny of P, or a pair that the search of q's own
// record examines (both directions are tried there).
bool PassedOver(const CParentTest& pt, const SCandSearch& s, int q) {
  const SRecord* c = pt.LGI[q].Rec;
  const SRecord* p = s.P;
  if (c->Chip < 1 || c->Sex == (s.RoleSex == 'm' ? 'f' : 'm')) return true;
  if (c == p || c == p->Sire || c == p->Dam || p == c->Sire || p == c->Dam) return true;
  return p->Sex == s.RoleSex && c->Code < p->Code && SearchedRecordOf(pt, s, q) >= 0;
}

// The trio of child c with the tested parent's row, c's other current parent
// taken from the role.
STrio TrioOf(const CParentTest& pt, const SRecord* c, const char* parent, bool sire_role) {
  const SRecord* other = sire_role ? c->Dam : c->Sire;
  return {pt.PTGtyp[c->LGIIdx],
          parent,
          other->Chip >= 1 ? pt.PTGtyp[other->LGIIdx] : nullptr,
          c->Sex == 'm',
          sire_role,
          pt.XFirst,
          pt.XLast};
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
    const SCandSearch s = StartSearch(*this, m);
    const parentage::SPackedRow pp = PackedRow(p->LGIIdx);
    int lines = 0;
    for (int q = NoLGI; q >= 1 && lines <= kMaxLinePerRecord; --q) {
      if (PassedOver(*this, s, q)) continue;
      const SRecord* cand = LGI[q].Rec;
      const parentage::SPackedRow pq = PackedRow(q);
      const int miss_q = MissingCalls(*this, q, s.SexRule);
      const int limit = static_cast<int>((NoPTSNP - MyMax(s.MissP, miss_q)) * ErtM);
      const int opposite = parentage::OppositeScan(pp, pq, s.Mask, nw, limit);
      if (opposite > limit) continue;
      const parentage::SFullCount full = parentage::FullCount(pp, pq, s.Mask, nw);
      if (Divide(opposite, full.Compared) > ErtM) continue;
      if (Divide(full.Differ, full.All) <= ErtI) continue;

      if (TrioPasses(TrioOf(*this, p, PTGtyp[q], m.IsSire), NoPTSNP, ErtM)) {
        fprintf(f, "%d %d %d %d %d %d %d\n", p->Code, role, m.NoOppHom, m.NoCompared, cand->Code,
                opposite, full.Compared);
        if (++lines > kMaxLinePerRecord) break;
      }
      // P as Q's parent is tried whether or not Q fitted as P's parent: when
      // P's other parent has no genotypes the forward trio always passes,
      // and the pair would never be reported the other way round.
      const int q_rec = RecordOf(*this, s, q);
      if (q_rec < 0 || p->Sex != s.RoleSex) continue;
      if (!TrioPasses(TrioOf(*this, cand, PTGtyp[p->LGIIdx], m.IsSire), NoPTSNP, ErtM)) continue;
      const SPTMismatch& qm = MismatchRec[static_cast<size_t>(q_rec)];
      fprintf(f, "%d %d %d %d %d %d %d\n", cand->Code, role, qm.NoOppHom, qm.NoCompared, p->Code,
              opposite, full.Compared);
      ++lines;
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
  std::vector<int> miss(static_cast<size_t>(NoLGI) + 1, 0);  // by position
  for (int p = 1; p <= NoLGI; ++p) {
    const size_t i = static_cast<size_t>(PairOrder[static_cast<size_t>(p)]);
    miss[static_cast<size_t>(p)] = NoMissAuto[i] + NoMissX[i];
  }
  for (int a = firstRow; a <= lastRow; ++a) {
    const int ai = PairOrder[static_cast<size_t>(a)];
    const int miss_a = miss[static_cast<size_t>(a)];
    for (int b = a + 1; b <= NoLGI; ++b) {
      const int miss_b = miss[static_cast<size_t>(b)];
      const int limit = static_cast<int>((NoPTSNP - MyMax(miss_a, miss_b)) * ErtI);
      int differ = 0;
      int both = 0;
      const bool kept = parentage::IdenticalScan(Packed.Row(a), Packed.Row(b), Packed.NoWord, limit,
                                                 differ, both);
      if (!kept || both == 0 || Divide(differ, both) > ErtI) continue;
      const int bi = PairOrder[static_cast<size_t>(b)];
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
  // By position: bit 1 a known pseudo sire, bit 2 a known pseudo dam.
  std::vector<unsigned char> known(static_cast<size_t>(NoLGI) + 1, 0);
  for (int p = 1; p <= NoLGI; ++p) {
    const SRecord* r = LGI[PairOrder[static_cast<size_t>(p)]].Rec;
    known[static_cast<size_t>(p)] =
        (r->PseudoSire->Code > 0 ? 1 : 0) | (r->PseudoDam->Code > 0 ? 2 : 0);
  }
  // The scan's state of each row of the current tile, by its place in it.
  std::vector<SPseudoRow> tile_rows(static_cast<size_t>(parentage::kPairTileRows));
  int tile_first = firstRow;
  const auto tile = [&](int t0, int t1) {
    tile_first = t0;
    for (int a = t0; a <= t1; ++a) {
      SPseudoRow& row = tile_rows[static_cast<size_t>(a - t0)];
      row = SPseudoRow();
      const int ai = PairOrder[static_cast<size_t>(a)];
      const SRecord* ra = LGI[ai].Rec;
      if (ra->Chip < 1) continue;
      row.On = true;
      row.Idx = ai;
      const parentage::SPackedRow pa = Packed.Row(a);
      int no_hom = 0;
      int no_hom_x = 0;
      for (int k = 0; k < nw; ++k) {
        no_hom += parentage::PopCount(pa.Hom(k) & Packed.OffX[static_cast<size_t>(k)]);
        no_hom_x += parentage::PopCount(pa.Hom(k) & Packed.OnX[static_cast<size_t>(k)]);
      }
      row.Limit = MyRound(ErtPp * no_hom);
      row.LimitX = MyRound(ErtPp * no_hom_x);
      row.MinLoci = MyMax(kMinPseudoLoci, MyRound(kPseudoLociShare * no_hom));
      // With a pedigree, a male skips partners when both have a known pseudo
      // sire, a female when both have a known pseudo dam.
      const unsigned char skip_bit = ra->Sex == 'm' ? 1 : ra->Sex == 'f' ? 2 : 0;
      row.SkipBit = has_ped && (known[static_cast<size_t>(a)] & skip_bit) != 0 ? skip_bit : 0;
    }
  };
  const auto pair = [&](int a, int b) {
    const SPseudoRow& row = tile_rows[static_cast<size_t>(a - tile_first)];
    if (!row.On || (known[static_cast<size_t>(b)] & row.SkipBit) != 0) return;
    const parentage::SPseudoCount c =
        parentage::PseudoScan(Packed.Row(a), Packed.Row(b), Packed, row.Limit, row.LimitX);
    if (c.Dropped) return;
    int total = c.Total;
    int opposite = c.Opposite;
    // The sex chromosome counts only when it agrees within the threshold.
    if (c.TotalX > 0 && ErtPp >= static_cast<double>(c.OppositeX) / c.TotalX) {
      opposite += c.OppositeX;
      total += c.TotalX;
    }
    if (total < row.MinLoci || Divide(opposite, total) > ErtPp) return;
    const int ai = row.Idx;
    const int bi = PairOrder[static_cast<size_t>(b)];
    SPrgNode* na = CandList[static_cast<size_t>(ai)].AddAtEnd();
    na->Idx = bi;
    na->NoCompatible = total - opposite;
    SPrgNode* nb = CandList[static_cast<size_t>(bi)].AddAtEnd();
    nb->Idx = ai;
    nb->NoCompatible = total - opposite;
  };
  // Each candidate list gets its entries in the plain loop's order.
  parentage::ForEachPairInTiles(firstRow, lastRow, NoLGI, parentage::kPairTileRows,
                                parentage::kPairBlockRows, tile, pair);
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
