// Tasks shared among threads: each thread takes the next task not taken,
// so the work of every task is the same whatever the number of threads. A
// job keeps one CWorkerPool: its helper threads are started when first
// needed and then serve every call until the pool stops, instead of threads
// started and joined for every share of work. Errors of the tasks reach the
// thread that started them, which alone reports them (CHandStopsBack).
#ifndef TOLVANE_SUPPORT_FUNC_THREADS_H
#define TOLVANE_SUPPORT_FUNC_THREADS_H

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Starts a thread that runs body; may throw as std::thread's constructor
// does. The pool's default; a test hands in one that fails.
using StartThreadFn = std::function<std::thread(std::function<void()> body)>;
std::thread StartStdThread(std::function<void()> body);

class CWorkerPool {
 public:
  // At most max_helpers threads besides the callers of Run.
  explicit CWorkerPool(int max_helpers, StartThreadFn start = StartStdThread);
  ~CWorkerPool();
  CWorkerPool(const CWorkerPool&) = delete;
  CWorkerPool& operator=(const CWorkerPool&) = delete;

  // Runs run(task, worker) for tasks 0..no_task-1 on at most `threads`
  // threads: the calling one (worker 0) and the helpers that are idle
  // (1, 2, ...), started when there are too few and the pool may still
  // grow; a task may use its worker's own work room. threads <= 1 (or too
  // few tasks) runs them in order on the calling thread. A task may call Run
  // again: it gets the helpers still idle, and the nested call numbers its
  // workers from 0 again (the calling task's thread is its worker 0), so an
  // outer and a nested call must not index the same work rooms. Returns when
  // every helper has finished its last task of this call. A failure stops the
  // others at their next task, and after they stop the first one is reported by
  // ReportHandedBack: an Abort or out-of-memory stop ends the process there,
  // unless this thread hands its stops back too; any other exception is
  // thrown again. A helper that cannot be started for want of resources
  // (std::system_error) leaves its tasks to the others; any other failure
  // to start one (its state could not be allocated) is reported the same way.
  void Run(int threads, int no_task, const std::function<void(int task, int worker)>& run);
  // Joins every helper; Run starts them again when needed. Call when no Run
  // is under way.
  void Stop();
  // Helpers started and not stopped.
  int NoHelpers() const;

 private:
  struct SBatch;
  struct SHelper;
  // Up to `wanted` idle helpers, started when there are too few, marked busy.
  std::vector<SHelper*> TakeIdle(int wanted);
  void Serve(SHelper* helper);

  const int MaxHelpers;
  const StartThreadFn Start;
  mutable std::mutex Lock;
  std::vector<std::unique_ptr<SHelper>> Helpers;
  std::vector<SHelper*> Idle;
  bool Stopping = false;
};

// Runs the tasks on pool (see CWorkerPool::Run); a null pool runs them in
// order on the calling thread.
void RunOnThreads(CWorkerPool* pool, int threads, int no_task,
                  const std::function<void(int task, int worker)>& run);

#endif  // TOLVANE_SUPPORT_FUNC_THREADS_H
