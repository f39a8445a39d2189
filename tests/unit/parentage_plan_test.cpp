// The job plan of the parentage test: the row ranges of the jobs partition
// the animals on a chip exactly and the record ranges partition the
// parent-check records, for many list sizes and job counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "parentage/func_parentagetest.h"
#include "tests/support/abort_text_support.h"

namespace {

// Checks the plan of n_asked jobs over g animals on a chip (after `added`
// animals without a chip) and no_rec records.
void ExpectPartition(int n_asked, int g, int added, int no_rec) {
  SCOPED_TRACE("n=" + std::to_string(n_asked) + " g=" + std::to_string(g));
  const int no_lgi = g + added;
  int n = n_asked;
  const std::vector<SPTJob> jobs = CParentTest::PlanJobs(n, no_lgi, g, no_rec);
  ASSERT_EQ(static_cast<int>(jobs.size()), n);
  EXPECT_TRUE(n == n_asked || n == 2);
  int next_row = no_lgi - g + 1;
  for (const SPTJob& j : jobs) {
    EXPECT_EQ(j.FirstRow, next_row);
    EXPECT_GE(j.LastRow, j.FirstRow - 1);
    EXPECT_LE(j.LastRow, no_lgi);
    next_row = j.LastRow + 1;
  }
  EXPECT_EQ(next_row, no_lgi + 1);
  // Records: jobs 2..n in order, then job 1 with the rest.
  int next_rec = 0;
  for (size_t k = 1; k <= jobs.size(); ++k) {
    const SPTJob& j = jobs[k % jobs.size()];
    EXPECT_EQ(j.FirstRec, next_rec);
    EXPECT_GE(j.LastRec, j.FirstRec - 1);
    next_rec = j.LastRec + 1;
  }
  EXPECT_EQ(next_rec, no_rec);
}

TEST(ParentagePlan, RangesPartitionTheAnimalsAndRecords) {
  ExpectPartition(17, 83, 0, 10);  // the last jobs used to run past the list
  ExpectPartition(1, 10, 3, 4);
  for (int g = 14; g <= 400; g += 7)
    for (const int n : {2, 3, 5, 8, 17, 32, 64, 200}) ExpectPartition(n, g, g % 5, g / 3);
  ExpectPartition(200, 10000, 12, 401);
}

// 100,000 animals: the pair counts pass 2^31; every job still gets its share.
TEST(ParentagePlan, LargeListsUse64BitPairCounts) {
  const int g = 100000;
  int n = 2;
  const std::vector<SPTJob> jobs = CParentTest::PlanJobs(n, g, g, 0);
  ASSERT_EQ(jobs.size(), 2u);
  const std::int64_t rows1 = jobs[0].LastRow - jobs[0].FirstRow + 1;
  EXPECT_GT(rows1, g / 4);
  EXPECT_LT(rows1, g / 2);
  ExpectPartition(8, g, 0, 1000);
}

TEST(ParentagePlan, FewPairsGiveTwoJobsOrStop) {
  int n = 8;
  const std::vector<SPTJob> jobs = CParentTest::PlanJobs(n, 20, 20, 5);  // 190 pairs
  EXPECT_EQ(n, 2);
  EXPECT_EQ(jobs.size(), 2u);
  EXPECT_EXIT(
      {
        int two = 2;
        CParentTest::PlanJobs(two, 13, 13, 0);  // 78 pairs: 39 per job
      },
      testing::ExitedWithCode(1),
      tolvane_test::AbortRegex("Number of individuals is too small. Cannot run parallel jobs.\n"));
}

}  // namespace
