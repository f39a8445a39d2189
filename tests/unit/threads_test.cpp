// Tasks shared among threads run once each, on the threads asked for, and a
// task's failure reaches the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "support/func_threads.h"

namespace {

TEST(RunOnThreads, EveryTaskRunsOnceOnAWorkerInRange) {
  struct Case {
    int threads;
    int tasks;
  };
  const Case cases[] = {{1, 5}, {0, 3}, {2, 0}, {3, 1}, {4, 50}, {8, 3}};
  for (const Case& c : cases) {
    std::vector<std::atomic<int>> runs(static_cast<size_t>(c.tasks));
    std::atomic<int> bad_worker{0};
    RunOnThreads(c.threads, c.tasks, [&](int task, int worker) {
      ++runs[static_cast<size_t>(task)];
      if (worker < 0 || worker >= std::max(1, c.threads)) ++bad_worker;
    });
    for (int t = 0; t < c.tasks; ++t)
      EXPECT_EQ(runs[static_cast<size_t>(t)], 1) << c.threads << " threads, task " << t;
    EXPECT_EQ(bad_worker, 0) << c.threads << " threads";
  }
}

TEST(RunOnThreads, OneThreadRunsTheTasksInOrderOnTheCaller) {
  std::vector<int> order;
  RunOnThreads(1, 4, [&](int task, int worker) {
    EXPECT_EQ(worker, 0);
    order.push_back(task);
  });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(RunOnThreads, ATaskThatThrowsStopsTheRunAndReachesTheCaller) {
  for (int threads : {1, 4}) {
    std::atomic<int> ran{0};
    EXPECT_THROW(RunOnThreads(threads, 100,
                              [&](int task, int) {
                                ++ran;
                                if (task == 2) throw std::runtime_error("task 2");
                              }),
                 std::runtime_error)
        << threads << " threads";
    // Alone, the caller stops at the failure; others may have run on meanwhile.
    if (threads == 1) {
      EXPECT_EQ(ran, 3);
    }
  }
}

}  // namespace
