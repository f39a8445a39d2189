// Tasks shared among threads: each thread takes the next task not taken,
// so the work of every task is the same whatever the number of threads.
#ifndef TOLVANE_SUPPORT_FUNC_THREADS_H
#define TOLVANE_SUPPORT_FUNC_THREADS_H

#include <functional>

// Runs run(task, worker) for tasks 0..no_task-1 on at most `threads`
// threads, the calling one among them; worker (0..threads-1) names the
// thread, 0 the calling one, so a task may use that thread's own work room.
// Returns when every task has run; the first exception a task threw is
// thrown again here. threads <= 1 runs them in order on the calling thread.
void RunOnThreads(int threads, int no_task, const std::function<void(int task, int worker)>& run);

#endif  // TOLVANE_SUPPORT_FUNC_THREADS_H
