// The list of genotyped animals with their genotyped parents and the
// /remove_parent cuts; the records of a run without pedigree files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/func_pedigree.h"
#include "tests/unit/ped_support.h"

using ped_test::PedFixture;
using tolvane_test::AbortRegex;

namespace {

// Founders D (f) and S (m); A and C are progeny of S x D, B of A.
// Codes: D 1, S 2, A 3, C 4, B 5.
class PedLGI : public PedFixture {
 protected:
  void SetUp() override {
    ReadStd(ped_, "A S D m\nB A 0 f\nC S D f\nS 0 0 m\nD 0 0 f\n");
    ASSERT_EQ(ped_.NoAnim, 5);
  }
  SRecord& R(const char* id) { return ped_.Rec[ped_.BinarySearchID(id)]; }
  // Standard output and result of Get_LGI_rPed.
  std::string Build(int n, const bool* cut, bool* result) {
    testing::internal::CaptureStdout();
    *result = ped_.Get_LGI_rPed(n, cut);
    return testing::internal::GetCapturedStdout();
  }
  // Gives the chips: D none, S 1, A 3, C 0 (added), B 1.
  void SetChips() {
    R("D").Chip = -1;
    R("S").Chip = 1;
    R("A").Chip = 3;
    R("C").Chip = 0;
    R("B").Chip = 1;
  }
  CPed ped_;
};

}  // namespace

TEST_F(PedLGI, ListsAnimalsWithRowsInCodeOrderWithGenotypedParents) {
  SetChips();
  const bool cut[kNoChipEntry] = {};
  bool result = true;
  EXPECT_EQ(Build(4, cut, &result), "");
  EXPECT_FALSE(result);
  // lgi_idx: S 1, A 2, C 3, B 4.
  const SLGI* lgi = ped_.LGI;
  EXPECT_EQ(lgi[0].Rec, nullptr);
  EXPECT_EQ(lgi[0].SireLGI, 0);
  EXPECT_EQ(lgi[0].DamLGI, 0);
  const char* order[] = {"S", "A", "C", "B"};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_STREQ(lgi[i].Rec->ID, order[i - 1]);
    EXPECT_EQ(lgi[i].Rec->LGIIdx, i);
    EXPECT_EQ(lgi[i].PopRole, 0);
  }
  EXPECT_EQ(R("D").LGIIdx, 0);
  EXPECT_EQ(ped_.Rec[0].LGIIdx, 0);
  // A: sire S listed, dam D without a row (still linked).
  EXPECT_EQ(lgi[2].SireLGI, 1);
  EXPECT_EQ(lgi[2].DamLGI, 0);
  EXPECT_EQ(R("A").Dam, &R("D"));
  EXPECT_EQ(lgi[4].SireLGI, 2);  // B's sire A
  EXPECT_EQ(lgi[4].DamLGI, 0);
}

// Chips 3 and 0 flagged: A (chip 3) and C (chip 0) lose their current
// parents, the pseudo pair keeps them, and A stays the sire of B (chip 1).
TEST_F(PedLGI, RemoveParentCutsFlaggedChipsOnly) {
  SetChips();
  bool cut[kNoChipEntry] = {};
  cut[3] = true;
  cut[0] = true;
  bool result = false;
  EXPECT_EQ(Build(4, cut, &result),
            "Parents of individuals belonging to chip 0 were removed from the pedigree.\n"
            "Parents of individuals belonging to chip 3 were removed from the pedigree.\n\n");
  EXPECT_TRUE(result);
  for (const char* id : {"A", "C"}) {
    SCOPED_TRACE(id);
    const SRecord& r = R(id);
    EXPECT_EQ(r.Sire, &ped_.Rec[0]);
    EXPECT_EQ(r.Dam, &ped_.Rec[0]);
    EXPECT_EQ(r.PseudoSire, &R("S"));
    EXPECT_EQ(r.PseudoDam, &R("D"));
    EXPECT_EQ(ped_.LGI[r.LGIIdx].SireLGI, 0);
    EXPECT_EQ(ped_.LGI[r.LGIIdx].DamLGI, 0);
  }
  EXPECT_EQ(R("B").Sire, &R("A"));
  EXPECT_EQ(ped_.LGI[R("B").LGIIdx].SireLGI, R("A").LGIIdx);
}

// A second build replaces the first: an animal that lost its row leaves
// the list and its progeny's parent link.
TEST_F(PedLGI, RebuildFollowsChangedChips) {
  SetChips();
  const bool cut[kNoChipEntry] = {};
  bool result = false;
  Build(4, cut, &result);
  R("S").Chip = -1;
  Build(3, cut, &result);
  EXPECT_EQ(R("S").LGIIdx, 0);
  EXPECT_EQ(R("A").LGIIdx, 1);
  EXPECT_EQ(ped_.LGI[1].SireLGI, 0);
  EXPECT_EQ(ped_.LGI[3].SireLGI, 1);  // B's sire A
}

TEST_F(PedLGI, CountOtherThanRowsStops) {
  SetChips();
  const bool cut[kNoChipEntry] = {};
  EXPECT_EXIT(ped_.Get_LGI_rPed(5, cut), ::testing::ExitedWithCode(1),
              AbortRegex("Unexpected error in the list of genotyped individuals! (5 expected, 4 "
                         "found)\n"));
}

TEST_F(PedLGI, FreePedReleasesRecordsIndexAndList) {
  SetChips();
  const bool cut[kNoChipEntry] = {};
  bool result = false;
  Build(4, cut, &result);
  ped_.FreePed();
  EXPECT_EQ(ped_.Rec, nullptr);
  EXPECT_EQ(ped_.LGI, nullptr);
  EXPECT_TRUE(ped_.IDOrder.empty());
  EXPECT_EQ(ped_.NoAnim, 5);
  EXPECT_EQ(ped_.BinarySearchID("A"), -1);
  EXPECT_FALSE(ped_.Get_LGI_rPed(0, cut));
}

// Without pedigree files the entries of the genotype files become records
// in file order, all male founders.
TEST(PedSimpleRecode, RecordsInEntryOrderAndSearchable) {
  CPed ped;
  ped.PSD.AddAtEnd("B", "0", "0", 'm');
  ped.PSD.AddAtEnd("A", "0", "0", 'm');
  ped.PSD.AddAtEnd("A10", "0", "0", 'm');
  testing::internal::CaptureStdout();
  ped.SimpleRecode();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(ped.NoAnim, 3);
  EXPECT_STREQ(ped.Rec[1].ID, "B");
  EXPECT_STREQ(ped.Rec[2].ID, "A");
  EXPECT_STREQ(ped.Rec[3].ID, "A10");
  EXPECT_EQ(ped.BinarySearchID("B"), 1);
  EXPECT_EQ(ped.BinarySearchID("A"), 2);
  EXPECT_EQ(ped.BinarySearchID("A10"), 3);
  EXPECT_EQ(ped.BinarySearchID("0"), 0);
  EXPECT_EQ(ped.BinarySearchID("C"), -1);
  for (int k = 1; k <= 3; ++k) {
    const SRecord& r = ped.Rec[k];
    EXPECT_EQ(r.Code, k);
    EXPECT_EQ(r.Chip, -1);
    EXPECT_EQ(r.Sex, 'm');
    for (const SRecord* parent : {r.Sire, r.Dam, r.PseudoSire, r.PseudoDam})
      EXPECT_EQ(parent, &ped.Rec[0]);
  }
  EXPECT_STREQ(ped.Rec[0].ID, "0");
  EXPECT_EQ(ped.Rec[0].Sex, 'u');
  EXPECT_EQ(ped.Rec[0].Chip, -1);
  EXPECT_EQ(ped.PSD.Count, 0);
  EXPECT_EQ(ped.PSD.Head, nullptr);
  EXPECT_EQ(ped.PSD.Tail, nullptr);
}

// No genotype line at all: only the unknown parent; nothing is found.
TEST(PedSimpleRecode, EmptyEntryList) {
  CPed ped;
  ped.SimpleRecode();
  EXPECT_EQ(ped.NoAnim, 0);
  ASSERT_NE(ped.Rec, nullptr);
  EXPECT_EQ(ped.BinarySearchID("A"), -1);
  const bool cut[kNoChipEntry] = {};
  EXPECT_FALSE(ped.Get_LGI_rPed(0, cut));
}
