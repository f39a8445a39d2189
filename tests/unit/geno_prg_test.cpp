// Progeny counts: one progeny record per parent of an animal with genotype
// rows, per-chip counts and the list of progeny rows in code order; NoPrg
// counts every progeny in the pedigree.
#include <gtest/gtest.h>

#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_genotype_prg.h"
#include "data/func_pedigree.h"

namespace {

// Records given by hand: code, sire and dam codes, chip; lgi_idx is given
// to the records with rows in code order, as the genotyped-animal list does.
struct Animal {
  int sire;
  int dam;
  int chip;
};

class PrgFixture {
 public:
  explicit PrgFixture(const std::vector<Animal>& animals) : recs(animals.size() + 1) {
    ped.NoAnim = static_cast<int>(animals.size());
    mo.Ped = &ped;
    g.Opt = &mo;
    g.SNPList.NoChip = 2;
    g.Rec = recs.data();
    int lgi = 0;
    for (size_t k = 1; k < recs.size(); ++k) {
      const Animal& a = animals[k - 1];
      SRecord& r = recs[k];
      r.Code = static_cast<int>(k);
      r.Sire = &recs[static_cast<size_t>(a.sire)];
      r.Dam = &recs[static_cast<size_t>(a.dam)];
      r.PseudoSire = r.Sire;
      r.PseudoDam = r.Dam;
      r.Chip = static_cast<signed char>(a.chip);
      r.LGIIdx = a.chip >= 0 ? ++lgi : 0;
    }
  }
  ~PrgFixture() {
    g.FreePrgInfo();
    mo.Ped = nullptr;
  }

  std::vector<int> List(int code) const {
    std::vector<int> out;
    for (const SPrgNode* n = recs[static_cast<size_t>(code)].PrgInfo->PrgList.Head; n != nullptr;
         n = n->Next)
      out.push_back(n->Idx);
    return out;
  }
  const std::vector<int>& Chips(int code) const {
    return recs[static_cast<size_t>(code)].PrgInfo->NoPrgChip;
  }

  CMO mo;
  CPed ped;
  CGenotype g;
  std::vector<SRecord> recs;
};

TEST(GenoPrg, CountsProgenyPerParentAndChip) {
  // 1 S, 2 D; S's progeny: 3 (chip 1, dam D), 4 (none), 5 (chip 1), 6 (added,
  // dam D), 7 (chip 2), 8 (none); 9 T with only an ungenotyped progeny 10;
  // 11 on chip 1 with its parents cut.
  PrgFixture f({{0, 0, -1},
                {0, 0, -1},
                {1, 2, 1},
                {1, 0, -1},
                {1, 0, 1},
                {1, 2, 0},
                {1, 0, 2},
                {1, 0, -1},
                {0, 0, -1},
                {9, 0, -1},
                {0, 0, 1}});
  f.recs[11].PseudoSire = &f.recs[1];
  f.g.GetNoPrg();

  EXPECT_EQ(f.g.NoParent, 2);
  EXPECT_EQ(f.recs[1].PrgInfo, &f.g.PrgInfo[1]);
  EXPECT_EQ(f.recs[2].PrgInfo, &f.g.PrgInfo[2]);
  EXPECT_EQ(f.recs[1].NoPrg, 6);
  EXPECT_EQ(f.Chips(1), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(f.List(1), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(f.recs[2].NoPrg, 2);
  EXPECT_EQ(f.Chips(2), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(f.List(2), (std::vector<int>{1, 3}));
  // A parent of ungenotyped progeny only, and every other record, share entry 0.
  EXPECT_EQ(f.recs[9].NoPrg, 1);
  for (int code : {0, 3, 4, 9, 10, 11}) {
    EXPECT_EQ(f.recs[static_cast<size_t>(code)].PrgInfo, &f.g.PrgInfo[0]) << code;
    EXPECT_TRUE(f.List(code).empty());
  }
  EXPECT_EQ(f.Chips(0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(f.recs[0].NoPrg, 0);
}

TEST(GenoPrg, WithoutParentsThereIsNoEntryButZero) {
  PrgFixture f({{0, 0, 1}, {0, 0, 2}, {0, 0, -1}});
  f.g.GetNoPrg();
  EXPECT_EQ(f.g.NoParent, 0);
  for (int code = 0; code <= 3; ++code) {
    EXPECT_EQ(f.recs[static_cast<size_t>(code)].PrgInfo, &f.g.PrgInfo[0]);
    EXPECT_EQ(f.recs[static_cast<size_t>(code)].NoPrg, 0);
  }
}

}  // namespace
