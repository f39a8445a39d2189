#include "support/func_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <utility>

#include "support/func_stop_signal.h"
#include "support/func_utilities.h"

std::thread StartStdThread(std::function<void()> body) {
  // Helpers leave the stop signals to the thread that owns the run.
  const CBlockStopSignals blocked;
  return std::thread(std::move(body));
}

// One call of Run: its tasks, the next not taken, the first failure, and
// the helpers still at work on it (Pending, under the pool's Lock).
struct CWorkerPool::SBatch {
  SBatch(const std::function<void(int, int)>& run, int no_task) : Run(run), NoTask(no_task) {}

  // Takes tasks until none is left; a failure keeps the first exception and
  // leaves no task for the others.
  void Work(int worker) {
    try {
      for (int t = Next++; t < NoTask; t = Next++) Run(t, worker);
    } catch (...) {
      Next = NoTask;
      const std::lock_guard<std::mutex> hold(FailedLock);
      if (!Failed) Failed = std::current_exception();
    }
  }

  const std::function<void(int, int)>& Run;
  const int NoTask;
  std::atomic<int> Next{0};
  std::mutex FailedLock;
  std::exception_ptr Failed;
  int Pending = 0;
  std::condition_variable Done;
};

// A helper thread and the batch it is given (null while idle).
struct CWorkerPool::SHelper {
  std::thread Thread;
  SBatch* Batch = nullptr;
  int Worker = 0;
  std::condition_variable Wake;
};

CWorkerPool::CWorkerPool(int max_helpers, StartThreadFn start)
    : MaxHelpers(std::max(0, max_helpers)), Start(std::move(start)) {
  // Taking and giving back helpers allocates nothing, out of memory as well.
  Helpers.reserve(static_cast<size_t>(MaxHelpers));
  Idle.reserve(static_cast<size_t>(MaxHelpers));
}

CWorkerPool::~CWorkerPool() { Stop(); }

void CWorkerPool::Stop() {
  {
    const std::lock_guard<std::mutex> hold(Lock);
    Stopping = true;
    for (const std::unique_ptr<SHelper>& h : Helpers) h->Wake.notify_one();
  }
  for (const std::unique_ptr<SHelper>& h : Helpers) h->Thread.join();
  const std::lock_guard<std::mutex> hold(Lock);
  Helpers.clear();
  Idle.clear();
  Stopping = false;
}

int CWorkerPool::NoHelpers() const {
  const std::lock_guard<std::mutex> hold(Lock);
  return static_cast<int>(Helpers.size());
}

void CWorkerPool::Serve(SHelper* helper) {
  std::unique_lock<std::mutex> hold(Lock);
  for (;;) {
    helper->Wake.wait(hold, [&] { return helper->Batch != nullptr || Stopping; });
    if (helper->Batch == nullptr) return;
    SBatch& batch = *helper->Batch;
    hold.unlock();
    {
      const CHandStopsBack hand_back;
      batch.Work(helper->Worker);
    }
    hold.lock();
    helper->Batch = nullptr;
    Idle.push_back(helper);
    // The caller may end the batch as soon as the lock is free.
    if (--batch.Pending == 0) batch.Done.notify_one();
  }
}

std::vector<CWorkerPool::SHelper*> CWorkerPool::TakeIdle(int wanted) {
  std::vector<SHelper*> taken;
  taken.reserve(static_cast<size_t>(std::max(0, wanted)));
  const std::lock_guard<std::mutex> hold(Lock);
  while (static_cast<int>(taken.size()) < wanted && !Idle.empty()) {
    taken.push_back(Idle.back());
    Idle.pop_back();
  }
  try {
    while (static_cast<int>(taken.size()) < wanted &&
           static_cast<int>(Helpers.size()) < MaxHelpers) {
      Helpers.push_back(std::make_unique<SHelper>());
      SHelper* h = Helpers.back().get();
      try {
        h->Thread = Start([this, h] { Serve(h); });
      } catch (...) {
        Helpers.pop_back();
        throw;
      }
      taken.push_back(h);
    }
  } catch (const std::system_error&) {
    // Too few resources for another thread: the tasks go to those there are.
  } catch (...) {
    for (SHelper* h : taken) Idle.push_back(h);
    throw;
  }
  return taken;
}

void CWorkerPool::Run(int threads, int no_task,
                      const std::function<void(int task, int worker)>& run) {
  if (std::min(threads, no_task) <= 1) {
    for (int t = 0; t < no_task; ++t) run(t, 0);
    return;
  }
  std::vector<SHelper*> helpers;
  try {
    helpers = TakeIdle(std::min(threads, no_task) - 1);
  } catch (...) {
    ReportHandedBack(std::current_exception());
  }
  SBatch batch(run, no_task);
  {
    const std::lock_guard<std::mutex> hold(Lock);
    batch.Pending = static_cast<int>(helpers.size());
    for (size_t k = 0; k < helpers.size(); ++k) {
      helpers[k]->Batch = &batch;
      helpers[k]->Worker = static_cast<int>(k) + 1;
      helpers[k]->Wake.notify_one();
    }
  }
  {
    const CHandStopsBack hand_back;
    batch.Work(0);
  }
  {
    std::unique_lock<std::mutex> hold(Lock);
    batch.Done.wait(hold, [&] { return batch.Pending == 0; });
  }
  if (batch.Failed) ReportHandedBack(batch.Failed);
}

void RunOnThreads(CWorkerPool* pool, int threads, int no_task,
                  const std::function<void(int task, int worker)>& run) {
  if (pool != nullptr) {
    pool->Run(threads, no_task, run);
    return;
  }
  for (int t = 0; t < no_task; ++t) run(t, 0);
}
