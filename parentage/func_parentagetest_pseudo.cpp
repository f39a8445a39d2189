// Pseudo pedigree: genotyped substitutes for unknown or ungenotyped parents,
// taken from the candidate lists of the pair comparison. The result is
// written into SRecord::PseudoSire / PseudoDam (the second parent pair of
// every pedigree record), which the population stage of imputation
// exchanges with the current pair; nothing else of this step is kept.
#include <cstdio>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "parentage/func_parentagetest.h"
#include "support/func_utilities.h"

namespace {

constexpr double kMaxConfExtra = 0.005;
constexpr double kMinInfShare = 0.025;
constexpr int kMinInf = 50;

// Whether parents s and d explain the heterozygous loci of child x within
// err, judged on u SNPs.
bool TrioFits(const CParentTest& pt, int x, int s, int d, int u, double err) {
  const int max_conf = MyRound((err + kMaxConfExtra) * u);
  const int min_inf = MyMax(kMinInf, MyRound(kMinInfShare * u));
  int informative = 0;
  int conflicts = 0;
  if (!parentage::TrioScan(pt.PackedRow(x), pt.PackedRow(s), pt.PackedRow(d), pt.Packed.NoWord,
                           max_conf, informative, conflicts))
    return false;
  return informative >= min_inf && Divide(conflicts, informative) <= err;
}

}  // namespace

// Each candidate list reordered by compatible loci, descending, with the
// program's quicksort over the nodes in list order.
void CParentTest::Sort_nCompatible() {
  std::vector<SPrgNode*> nodes;
  std::vector<int> key;
  std::vector<int> idx;
  for (int z = 1; z <= NoLGI; ++z) {
    CLLGPrg& list = CandList[static_cast<size_t>(z)];
    if (list.Count < 2) continue;
    nodes.clear();
    key.clear();
    idx.clear();
    for (SPrgNode* n = list.Head; n != nullptr; n = n->Next) {
      idx.push_back(static_cast<int>(nodes.size()));
      nodes.push_back(n);
      key.push_back(n->NoCompatible);
    }
    QSort_Idx_d(0, list.Count - 1, key.data(), idx.data());
    list.Head = nodes[static_cast<size_t>(idx[0])];
    for (size_t k = 0; k + 1 < idx.size(); ++k)
      nodes[static_cast<size_t>(idx[k])]->Next = nodes[static_cast<size_t>(idx[k + 1])];
    list.Tail = nodes[static_cast<size_t>(idx.back())];
    list.Tail->Next = nullptr;
  }
}

namespace {

// State of the pseudo pedigree step over the lists and rows of the test.
class CPseudoPed {
 public:
  explicit CPseudoPed(CParentTest& pt)
      : pt_(pt), seen_(static_cast<size_t>(pt.Ped->NoAnim) + 1, 0) {}

  void TrioPhase();
  void PairPhase(const std::vector<int>& order);
  void Report() const {
    Info("%-46s: %d [%d, %d, %d]\n", "No. pseudo parents detected", links_,
         links_ - one_ - 2 * two_, one_, two_);
  }

 private:
  SRecord* R(int lgi) const { return pt_.LGI[lgi].Rec; }
  int ChipSNP(int lgi) const { return pt_.SNPList->NoSNPChip[R(lgi)->Chip]; }
  int ListLen(int lgi) const { return pt_.CandList[static_cast<size_t>(lgi)].Count; }
  bool ClosesCycle(const SRecord* child, const SRecord* parent);
  bool Fits(int s, int d, int u);
  bool SearchTrio(int x, int& s, int& d);
  void Assign(int x, int s, int d);

  CParentTest& pt_;
  int x_ = 0;  // the animal whose parents are searched
  int links_ = 0;
  int one_ = 0;
  int two_ = 0;
  // ClosesCycle's search: per rec_idx the number of the last search that
  // reached the record, and the records still to visit.
  std::vector<int> seen_;
  int search_no_ = 0;
  std::vector<const SRecord*> to_visit_;
};

// Whether making parent a pseudo parent of child closes a cycle: child is
// parent itself or one of its ancestors through the current links, recorded
// (Sire, Dam) or pseudo (PseudoSire, PseudoDam). Population imputation reads
// the pseudo pedigree as a pedigree, which holds no animal among its own
// ancestors; a recorded descendant is never a pseudo parent either, as the
// recorded links count.
bool CPseudoPed::ClosesCycle(const SRecord* child, const SRecord* parent) {
  ++search_no_;
  to_visit_.assign(1, parent);
  while (!to_visit_.empty()) {
    const SRecord* r = to_visit_.back();
    to_visit_.pop_back();
    if (r == child) return true;
    int& seen = seen_[static_cast<size_t>(r->Code)];
    if (seen == search_no_) continue;
    seen = search_no_;
    for (const SRecord* p : {r->Sire, r->Dam, r->PseudoSire, r->PseudoDam})
      if (p != nullptr && p->Code != 0) to_visit_.push_back(p);
  }
  return false;
}

// The trio test; with a pedigree the parents must be of different sex and
// not parent and progeny of each other. Neither parent may be x's
// descendant (ClosesCycle).
bool CPseudoPed::Fits(int s, int d, int u) {
  const SRecord* rx = R(x_);
  const SRecord* rs = R(s);
  const SRecord* rd = R(d);
  if (!TrioFits(pt_, x_, s, d, u, pt_.ErtPp)) return false;
  if (pt_.Opt->NoPedFile > 0 &&
      (rs->Sex == rd->Sex || rs->Sire == rd || rs->Dam == rd || rd->Sire == rs || rd->Dam == rs))
    return false;
  return !ClosesCycle(rx, rs) && !ClosesCycle(rx, rd);
}

// The first passing trio of animal x's list, in list order: both parents
// from the list when x has no genotyped parent, else the genotyped parent
// with one from the list. The SNP count u the thresholds rest on falls to
// the chip count of each candidate visited.
bool CPseudoPed::SearchTrio(int x, int& s, int& d) {
  const SLGI& lx = pt_.LGI[x];
  const CLLGPrg& list = pt_.CandList[static_cast<size_t>(x)];
  int u = MyMin(pt_.NoPTSNP, ChipSNP(x));
  if (lx.SireLGI == 0 && lx.DamLGI == 0) {
    for (const SPrgNode* p1 = list.Head; p1 != nullptr; p1 = p1->Next) {
      u = MyMin(u, ChipSNP(p1->Idx));
      for (const SPrgNode* p2 = p1->Next; p2 != nullptr; p2 = p2->Next) {
        u = MyMin(u, ChipSNP(p2->Idx));
        if (Fits(p1->Idx, p2->Idx, u)) {
          s = p1->Idx;
          d = p2->Idx;
          return true;
        }
      }
    }
    return false;
  }
  if (lx.SireLGI != 0) {
    // Each candidate is tried after every earlier one as well; a repeat can
    // only pass where u has fallen since its first try, so only those repeat.
    std::vector<int> tried_u;
    for (const SPrgNode* p2 = list.Head; p2 != nullptr; p2 = p2->Next) {
      u = MyMin(u, ChipSNP(p2->Idx));
      tried_u.push_back(u);
      if (Fits(lx.SireLGI, p2->Idx, u)) {
        s = lx.SireLGI;
        d = p2->Idx;
        return true;
      }
    }
    size_t k = 1;
    for (const SPrgNode* p2 = list.Head->Next; p2 != nullptr; p2 = p2->Next, ++k) {
      if (tried_u[k] != u && Fits(lx.SireLGI, p2->Idx, u)) {
        s = lx.SireLGI;
        d = p2->Idx;
        return true;
      }
    }
    return false;
  }
  // A genotyped dam: every candidate is tried once as the sire.
  for (const SPrgNode* p1 = list.Head; p1 != nullptr; p1 = p1->Next) {
    u = MyMin(u, ChipSNP(p1->Idx));
    if (Fits(p1->Idx, lx.DamLGI, u)) {
      s = p1->Idx;
      d = lx.DamLGI;
      return true;
    }
  }
  return false;
}

void CPseudoPed::Assign(int x, int s, int d) {
  SRecord* rx = R(x);
  SRecord* rs = R(s);
  SRecord* rd = R(d);
  int got = 0;
  if (rs->Sex == rd->Sex) {
    const bool s_first = ListLen(s) >= ListLen(d);
    rx->PseudoSire = s_first ? rs : rd;
    rx->PseudoDam = s_first ? rd : rs;
    got = 2;
  } else {
    for (SRecord* p : {rs, rd}) {
      if (p->Sex == 'm' && rx->Sire->Code == 0) {
        rx->PseudoSire = p;
        ++got;
      } else if (p->Sex == 'f' && rx->Dam->Code == 0) {
        rx->PseudoDam = p;
        ++got;
      }
    }
  }
  links_ += got;
  if (got == 1) ++one_;
  if (got == 2) ++two_;
}

void CPseudoPed::TrioPhase() {
  for (int x = 1; x <= pt_.NoLGI; ++x) {
    const SLGI& lx = pt_.LGI[x];
    if (lx.Rec->Chip < 1 || (lx.SireLGI != 0 && lx.DamLGI != 0)) continue;
    if (pt_.CandList[static_cast<size_t>(x)].Count == 0) continue;
    x_ = x;
    int s = 0;
    int d = 0;
    if (SearchTrio(x, s, d)) Assign(x, s, d);
  }
}

// Each animal, longest list first, takes the free pseudo-parent slot of its
// sex in the records of its candidates; a slot held by an ungenotyped
// parent counts as free. An animal never takes the slot of one of its own
// ancestors (ClosesCycle).
void CPseudoPed::PairPhase(const std::vector<int>& order) {
  std::vector<char> marked(static_cast<size_t>(pt_.Ped->NoAnim) + 1, 0);
  for (int k = 1; k <= pt_.NoLGI; ++k) {
    const int a = order[static_cast<size_t>(k)];
    SRecord* ra = R(a);
    const CLLGPrg& list = pt_.CandList[static_cast<size_t>(a)];
    const bool male = ra->Sex == 'm';
    for (const SPrgNode* n = list.Head; n != nullptr; n = n->Next) {
      const SLGI& lb = pt_.LGI[n->Idx];
      SRecord* rb = lb.Rec;
      if (male ? lb.DamLGI != 0 : lb.SireLGI != 0) continue;
      SRecord*& slot = male ? rb->PseudoSire : rb->PseudoDam;
      const SRecord* holder = slot;
      const bool free = holder->Code == 0 || holder->LGIIdx == 0;
      const bool replace = !free && marked[static_cast<size_t>(holder->Code)] &&
                           ListLen(holder->LGIIdx) < list.Count;
      if ((!free && !replace) || ClosesCycle(rb, ra)) continue;
      slot = ra;
      if (free) ++links_;
      marked[static_cast<size_t>(ra->Code)] = 1;
    }
  }
}

}  // namespace

// The trio phase in list order, then the pair phase with the animals sorted
// by list length (positions 1..NoLGI, descending, the program's quicksort),
// then the report line. The candidate lists are released.
void CParentTest::CreatePseudoPed() {
  if (CandList.size() != static_cast<size_t>(NoLGI) + 1)
    std::vector<CLLGPrg>(static_cast<size_t>(NoLGI) + 1).swap(CandList);
  Sort_nCompatible();
  std::vector<int> order(static_cast<size_t>(NoLGI) + 1, 0);
  std::vector<int> len(static_cast<size_t>(NoLGI) + 1, 0);
  for (int p = 1; p <= NoLGI; ++p) {
    order[static_cast<size_t>(p)] = p;
    len[static_cast<size_t>(p)] = CandList[static_cast<size_t>(p)].Count;
  }
  QSort_Idx_d(1, NoLGI, len.data(), order.data());

  CPseudoPed step(*this);
  step.TrioPhase();
  step.PairPhase(order);
  std::vector<CLLGPrg>().swap(CandList);
  step.Report();
}
