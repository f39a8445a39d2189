// The two linked lists of the pedigree store: pedigree entries (CPSD) and
// progeny or candidate lists (CLLGPrg).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/func_pedigree.h"

namespace {

// Values follows Next from Head until null, so the vector shows the real link order; a Tail or
// Count out of step with the links is caught only by the separate checks.
std::vector<int> Values(const CLLGPrg& list) {
  std::vector<int> out;
  for (const SPrgNode* n = list.Head; n != nullptr; n = n->Next) out.push_back(n->Idx);
  return out;
}

// Fill sets only Idx on the node that AddAtEnd returns; other node fields keep whatever AddAtEnd
// gave them.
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

// Remove of the first node holding a value: head, middle, tail, only node.
TEST(PedPrgList, RemoveUnlinksFirstMatchAndKeepsTail) {
  struct Case {
    std::vector<int> before;
    int value;
    std::vector<int> after;
  };
  // The cases {4,4,6} and {7,8,7} hold duplicates, and only the first match is removed: removing 7
  // from 7,8,7 leaves 8,7, with Tail still on the last 7.
  const Case cases[] = {
      {{1, 2, 3}, 1, {2, 3}}, {{1, 2, 3}, 2, {1, 3}}, {{1, 2, 3}, 3, {1, 2}},
      {{5}, 5, {}},           {{4, 4, 6}, 4, {4, 6}}, {{7, 8, 7}, 7, {8, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    CLLGPrg list;
    Fill(list, c.before);
    // Standard error is captured around Remove because a value that is found must print nothing;
    // the warning is only for a value that is absent.
    testing::internal::CaptureStderr();
    list.Remove(c.value);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Values(list), c.after);
    EXPECT_EQ(list.Count, static_cast<int>(c.after.size()));
    // Removing the only node must clear both Head and Tail, or a later AddAtEnd would link after a
    // freed node.
    if (c.after.empty()) {
      EXPECT_EQ(list.Head, nullptr);
      EXPECT_EQ(list.Tail, nullptr);
    } else {
      ASSERT_NE(list.Tail, nullptr);
      EXPECT_EQ(list.Tail->Idx, c.after.back());
      EXPECT_EQ(list.Tail->Next, nullptr);
    }
  }
}

// After removing the tail, appending must link after the new tail.
TEST(PedPrgList, AddAfterRemovingTail) {
  CLLGPrg list;
  Fill(list, {1, 2, 3});
  list.Remove(3);
  list.AddAtEnd()->Idx = 9;
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 9}));
  // Emptying the list node by node and then appending must give a one-node list whose Head and
  // Tail are the same node.
  list.Remove(1);
  list.Remove(2);
  list.Remove(9);
  list.AddAtEnd()->Idx = 4;
  EXPECT_EQ(Values(list), (std::vector<int>{4}));
  EXPECT_EQ(list.Head, list.Tail);
}

TEST(PedPrgList, RemoveAbsentValueWarnsAndKeepsList) {
  CLLGPrg list;
  Fill(list, {1, 2});
  testing::internal::CaptureStderr();
  list.Remove(3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning - Broken progeny list!\n");
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2}));
  EXPECT_EQ(list.Count, 2);
}

// Unlike an absent value in a filled list, Remove on an empty list gives no warning and leaves
// Count at 0.
TEST(PedPrgList, RemoveFromEmptyListSaysNothing) {
  CLLGPrg list;
  testing::internal::CaptureStderr();
  list.Remove(1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(list.Count, 0);
}

TEST(PedPrgList, FreeLSAndMoveLeaveEmptyLists) {
  CLLGPrg list;
  Fill(list, {1, 2});
  // NoCompatible is set to 17 to check that the move carries the nodes over with all their fields,
  // not just Idx.
  list.Head->NoCompatible = 17;
  CLLGPrg moved(std::move(list));
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(list.Head, nullptr);
  EXPECT_EQ(Values(moved), (std::vector<int>{1, 2}));
  EXPECT_EQ(moved.Head->NoCompatible, 17);
  CLLGPrg other;
  Fill(other, {5});
  // Move-assignment replaces other's own node 5 with the moved nodes 1 and 2.
  other = std::move(moved);
  EXPECT_EQ(Values(other), (std::vector<int>{1, 2}));
  // FreeLS leaves the list usable, so the next AddAtEnd starts a fresh one-node list.
  other.FreeLS();
  EXPECT_EQ(other.Count, 0);
  EXPECT_EQ(other.Head, nullptr);
  EXPECT_EQ(other.Tail, nullptr);
  other.AddAtEnd()->Idx = 3;
  EXPECT_EQ(Values(other), (std::vector<int>{3}));
}

TEST(PedEntryList, AddAtEndCopiesTextsInOrder) {
  CPSD psd;
  char id[] = "K";
  psd.AddAtEnd(id, "S", "D", 'm');
  id[0] = 'Z';  // the node holds its own copy
  const SPSDNode* second = psd.AddAtEnd("L", "0", "0", 'f');
  EXPECT_EQ(psd.Count, 2);
  EXPECT_EQ(psd.Tail, second);
  EXPECT_STREQ(psd.Head->ID, "K");
  EXPECT_STREQ(psd.Head->Sire, "S");
  EXPECT_STREQ(psd.Head->Dam, "D");
  EXPECT_EQ(psd.Head->Sex, 'm');
  EXPECT_EQ(psd.Head->Next, second);
  EXPECT_EQ(second->Next, nullptr);
  psd.FreeLS();
  EXPECT_EQ(psd.Count, 0);
  EXPECT_EQ(psd.Head, nullptr);
  EXPECT_EQ(psd.Tail, nullptr);
}

TEST(PedEntryList, IdentifierLongerThanLimitStops) {
  const std::string id30(30, 'a');
  const std::string id31(31, 'a');
  CPSD psd;
  // 30 characters is the longest identifier accepted; 31 ends the process with status 1, and the
  // anchored pattern allows no other output on standard error.
  EXPECT_STREQ(psd.AddAtEnd(id30.c_str(), "0", "0", 'm')->ID, id30.c_str());
  EXPECT_EXIT(
      psd.AddAtEnd(id31.c_str(), "0", "0", 'm'), ::testing::ExitedWithCode(1),
      "^Error - Trying to read ID with more than 30 characters! \\(" + id31 + "\\)\nAborted\\.\n$");
}
