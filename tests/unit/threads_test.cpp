// Tasks shared among the threads of a pool run once each, on the threads
// asked for; the pool keeps its threads from one call to the next; a task's
// failure, or a thread that cannot be started, reaches the thread that
// started the tasks, which alone reports it.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "support/func_cores.h"
#include "support/func_threads.h"
#include "support/func_utilities.h"
#include "tests/support/abort_text_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::AbortRegex;

constexpr const char* kOutOfMemory =
    "Operator new failed: Requested memory could not be allocated.\n";

// A starter that counts the threads it starts and fails from start
// `fail_at` on (1 for the first; 0 never) with std::bad_alloc.
StartThreadFn CountingStarter(std::atomic<int>& started, int fail_at = 0) {
  return [&started, fail_at](std::function<void()> body) {
    if (fail_at > 0 && started + 1 >= fail_at) throw std::bad_alloc();
    ++started;
    return std::thread(std::move(body));
  };
}

// Holds every caller until `n` have come: n tasks that meet here run on n
// threads at once, whatever the timing.
class CMeeting {
 public:
  explicit CMeeting(int n) : Left(n) {}
  void Meet() {
    std::unique_lock<std::mutex> hold(Lock);
    if (--Left == 0) All.notify_all();
    All.wait(hold, [this] { return Left <= 0; });
  }

 private:
  std::mutex Lock;
  std::condition_variable All;
  int Left;
};

TEST(WorkerPool, EveryTaskRunsOnceOnAWorkerInRange) {
  struct Case {
    int threads;
    int tasks;
  };
  const Case cases[] = {{1, 5}, {0, 3}, {2, 0}, {3, 1}, {4, 50}, {8, 3}, {8, 200}};
  CWorkerPool pool(3);
  for (const Case& c : cases) {
    std::vector<std::atomic<int>> runs(static_cast<size_t>(c.tasks));
    std::atomic<int> bad_worker{0};
    pool.Run(c.threads, c.tasks, [&](int task, int worker) {
      ++runs[static_cast<size_t>(task)];
      if (worker < 0 || worker >= std::max(1, std::min(c.threads, 4))) ++bad_worker;
    });
    for (int t = 0; t < c.tasks; ++t)
      EXPECT_EQ(runs[static_cast<size_t>(t)], 1) << c.threads << " threads, task " << t;
    EXPECT_EQ(bad_worker, 0) << c.threads << " threads";
  }
}

TEST(WorkerPool, OneThreadOrNoPoolRunsTheTasksInOrderOnTheCaller) {
  CWorkerPool pool(3);
  for (CWorkerPool* p : {&pool, static_cast<CWorkerPool*>(nullptr)}) {
    std::vector<int> order;
    RunOnThreads(p, p == nullptr ? 4 : 1, 4, [&](int task, int worker) {
      EXPECT_EQ(worker, 0);
      order.push_back(task);
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  }
  EXPECT_EQ(pool.NoHelpers(), 0);
}

// The threads are started once, when first needed, and serve every later
// call, nested ones included, never more than the pool's helpers at once;
// Stop joins them and a later call starts them again.
TEST(WorkerPool, KeepsItsThreadsFromOneCallToTheNext) {
  std::atomic<int> started{0};
  CWorkerPool pool(3, CountingStarter(started));
  std::atomic<int> runs{0};
  for (int call = 0; call < 100; ++call) {
    pool.Run(2, 2, [&](int, int) {
      pool.Run(3, 10, [&](int, int) { ++runs; });
      ++runs;
    });
  }
  EXPECT_EQ(runs, 100 * 22);
  EXPECT_EQ(started, 3);
  EXPECT_EQ(pool.NoHelpers(), 3);
  pool.Stop();
  EXPECT_EQ(pool.NoHelpers(), 0);
  pool.Run(4, 8, [&](int, int) {});
  EXPECT_EQ(started, 6);
}

TEST(WorkerPool, AnExceptionOfATaskReachesTheCallerAfterEveryThreadStopped) {
  CWorkerPool pool(3);
  for (int threads : {1, 4}) {
    std::atomic<int> ran{0};
    std::atomic<int> running{0};
    EXPECT_THROW(pool.Run(threads, 100,
                          [&](int task, int) {
                            ++running;
                            ++ran;
                            if (task == 2) {
                              --running;
                              throw std::runtime_error("task 2");
                            }
                            --running;
                          }),
                 std::runtime_error)
        << threads << " threads";
    EXPECT_EQ(running, 0) << threads << " threads";
    // Alone, the caller stops at the failure; others may have run on meanwhile.
    if (threads == 1) {
      EXPECT_EQ(ran, 3);
    }
  }
}

// Tasks under way, and the thread that started them: a stop must be
// reported there, after every task has ended.
std::atomic<int> tasks_running{0};
std::thread::id starter;

// Counts a task as under way while it lives; a task that hands its stop back
// ends it on the way out, one that ends the process itself never does.
class CTaskUnderWay {
 public:
  CTaskUnderWay() { ++tasks_running; }
  ~CTaskUnderWay() { --tasks_running; }
  CTaskUnderWay(const CTaskUnderWay&) = delete;
  CTaskUnderWay& operator=(const CTaskUnderWay&) = delete;
};

// The stop's hook: a stop on another thread than the starter, or while a
// task is still under way, ends the process with status 2 and says so.
void StopOnlyAfterEveryTask(int) {
  if (tasks_running == 0 && std::this_thread::get_id() == starter) return;
  static const char kText[] = "Stopped while a task was under way.\n";
  if (write(STDERR_FILENO, kText, sizeof kText - 1) < 0) _exit(3);
  _exit(2);
}

// Every thread's task stops the run, by Abort or out of memory (the handler
// as operator new calls it): the thread that started them writes one
// message and ends the process once, after every task has ended. The tasks
// meet before they stop, so the four stops come from four threads at once;
// the stop's hook sees any stop made on a task's own thread, whichever
// thread is first.
TEST(WorkerPoolDeathTest, StopsOnSeveralThreadsGiveOneMessageAndOneStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    void (*stop)();
    const char* message;
  };
  const Case cases[] = {
      {[] { Abort("A task failed.\n"); }, "A task failed.\n"},
      {[] { MemoryAllocationFailed(); }, kOutOfMemory},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          starter = std::this_thread::get_id();
          StopRunHook = StopOnlyAfterEveryTask;
          CWorkerPool pool(3);
          CMeeting meeting(4);
          pool.Run(4, 4, [&](int, int) {
            const CTaskUnderWay under_way;
            meeting.Meet();
            c.stop();
          });
        },
        testing::ExitedWithCode(1), AbortRegex(c.message));
  }
}

// A thread whose state cannot be allocated: the call started by the owning
// thread stops with the out-of-memory message; one started in a task hands
// it back to the owning thread, after the other threads stopped.
TEST(WorkerPoolDeathTest, AThreadThatCannotBeAllocatedIsHandedBack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<int> started{0};
        CWorkerPool pool(3, CountingStarter(started, 1));
        pool.Run(4, 8, [](int, int) {});
      },
      testing::ExitedWithCode(1), AbortRegex(kOutOfMemory));
  EXPECT_EXIT(
      {
        std::atomic<int> started{0};
        CWorkerPool pool(3, CountingStarter(started, 2));
        pool.Run(2, 2, [&](int, int) { pool.Run(3, 3, [](int, int) {}); });
      },
      testing::ExitedWithCode(1), AbortRegex(kOutOfMemory));
}

// A thread that cannot be started for want of resources leaves its tasks to
// the threads there are.
TEST(WorkerPool, AThreadRefusedByTheSystemLeavesItsTasksToTheOthers) {
  int starts = 0;
  CWorkerPool pool(3, [&starts](std::function<void()> body) {
    if (++starts > 1)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  });
  std::vector<std::atomic<int>> runs(40);
  pool.Run(4, 40, [&](int task, int worker) {
    EXPECT_LT(worker, 2);
    ++runs[static_cast<size_t>(task)];
  });
  for (const std::atomic<int>& r : runs) EXPECT_EQ(r, 1);
  EXPECT_EQ(pool.NoHelpers(), 1);
}

// The cores counted are those of the affinity mask, not the machine's, cut
// to the control group's CPU quota where one is set.
TEST(UsableCores, AreThoseOfTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  const int quota = CoresOfCgroupQuota();
  const int mask = CPU_COUNT(&saved);
  EXPECT_EQ(UsableCores(), quota > 0 ? std::max(1, std::min(mask, quota)) : mask);
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int cores = UsableCores();
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(cores, 1);
}

// A control group's quota in whole cores, rounded up; no limit or a text
// that is not a positive number gives 0 (the affinity mask alone counts).
TEST(UsableCores, QuotaGivesWholeCoresRoundedUp) {
  struct Case {
    const char* quota;
    const char* period;
    int cores;
  };
  const Case cases[] = {
      {"100000", "100000", 1},
      {"150000", "100000", 2},
      {"50000", "100000", 1},
      {"400000\n", "100000\n", 4},
      {"max", "100000", 0},
      {"-1", "100000", 0},
      {"", "", 0},
      {"100000", "0", 0},
      {"12x", "100000", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CoresOfQuota(c.quota, c.period), c.cores) << c.quota;
}

// The quota of the process's group and of every group above it holds: the
// smallest counts, wherever it is set, in either hierarchy; a group path
// that the tree does not hold (a container's) leaves its root's quota.
TEST(UsableCores, QuotaIsTheSmallestOfTheGroupAndTheGroupsAboveIt) {
  struct SFile {
    const char* path;  // below the tree's root
    const char* text;
  };
  struct Case {
    const char* name;
    const char* own_groups;
    std::vector<SFile> files;
    int cores;
  };
  const char* const v2_own = "0::/a/b\n";
  const char* const v1_own = "5:cpuacct,cpu:/a/b\n3:memory:/a\n";
  const Case cases[] = {
      {"v2 own group", v2_own, {{"a/b/cpu.max", "300000 100000\n"}}, 3},
      {"v2 parent sets it",
       v2_own,
       {{"a/b/cpu.max", "max 100000\n"}, {"a/cpu.max", "200000 100000\n"}},
       2},
      {"v2 smallest of three",
       v2_own,
       {{"a/b/cpu.max", "400000 100000\n"},
        {"a/cpu.max", "150000 100000\n"},
        {"cpu.max", "300000 100000\n"}},
       2},
      {"v1 own group",
       v1_own,
       {{"cpu/a/b/cpu.cfs_quota_us", "300000\n"}, {"cpu/a/b/cpu.cfs_period_us", "100000\n"}},
       3},
      {"v1 parent sets it",
       v1_own,
       {{"cpu/a/b/cpu.cfs_quota_us", "-1\n"},
        {"cpu/a/b/cpu.cfs_period_us", "100000\n"},
        {"cpu/a/cpu.cfs_quota_us", "200000\n"},
        {"cpu/a/cpu.cfs_period_us", "100000\n"},
        {"cpu/cpu.cfs_quota_us", "-1\n"},
        {"cpu/cpu.cfs_period_us", "100000\n"}},
       2},
      {"group not in the tree", "0::/docker/c1\n", {{"cpu.max", "200000 100000\n"}}, 2},
      {"no list of groups", nullptr, {{"cpu.max", "100000 100000\n"}}, 1},
      {"none set",
       v2_own,
       {{"a/b/cpu.max", "max 100000\n"}, {"a/cpu.max", "max 100000\n"}, {"cpu.max", "max\n"}},
       0},
      {"no files", v2_own, {}, 0},
  };
  for (const Case& c : cases) {
    const tolvane_test::TempDir tree;
    SCgroupFiles files;
    files.Root = tree / "fs";
    files.OwnGroups = tree / "cgroup";
    if (c.own_groups != nullptr) tolvane_test::WriteFile(files.OwnGroups, c.own_groups);
    for (const SFile& f : c.files) {
      const std::string path = files.Root + "/" + f.path;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      tolvane_test::WriteFile(path, f.text);
    }
    EXPECT_EQ(CoresOfCgroupQuota(files), c.cores) << c.name;
  }
}

}  // namespace
