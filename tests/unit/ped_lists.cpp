// The two linked lists of the pedigree store: pedigree entries (CPSD) and
// progeny or candidate lists (CLLGPrg).
#include <gtest/gtest.h>

#include <vector>

#include "data/func_pedigree.h"

namespace {

std::vector<int> Values(const CLLGPrg& list) {
  std::vector<int> out;
  for (const SPrgNode* n = list.Head; n != nullptr; n = n->Next) out.push_back(n->Idx);
  return out;
}

void Fill(CLLGPrg& list, const std::vector<int>& values) {
  for (int v : values) list.AddAtEnd()->Idx = v;
}

}  // namespace

TEST(PedPrgList, AddAtEndKeepsOrderCountAndTail) {
  CLLGPrg list;
  Fill(list, {4, 7, 9});
  EXPECT_EQ(list.Count, 3);
  EXPECT_EQ(Values(list), (std::vector<int>{4, 7, 9}));
  ASSERT_NE(list.Tail, nullptr);
  EXPECT_EQ(list.Tail->Idx, 9);
  EXPECT_EQ(list.Tail->Next, nullptr);
}
