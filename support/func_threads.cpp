#include "support/func_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

void RunOnThreads(int threads, int no_task, const std::function<void(int task, int worker)>& run) {
  const int workers = std::max(1, std::min(threads, no_task));
  if (workers == 1) {
    for (int t = 0; t < no_task; ++t) run(t, 0);
    return;
  }
  std::atomic<int> next{0};
  std::exception_ptr failed;
  std::mutex failed_lock;
  auto work = [&](int worker) {
    try {
      for (int t = next++; t < no_task; t = next++) run(t, worker);
    } catch (...) {
      // The others stop at their next task.
      next = no_task;
      const std::lock_guard<std::mutex> hold(failed_lock);
      if (!failed) failed = std::current_exception();
    }
  };
  std::vector<std::thread> others;
  others.reserve(static_cast<size_t>(workers - 1));
  for (int w = 1; w < workers; ++w) {
    // A thread that cannot be made leaves its tasks to those that run.
    try {
      others.emplace_back(work, w);
    } catch (const std::system_error&) {
      break;
    }
  }
  work(0);
  for (std::thread& t : others) t.join();
  if (failed) std::rethrow_exception(failed);
}
