// The progress board: stages in an anonymous shared mapping, read and written
// with relaxed atomic access (a stage is one int; a line may show a stage a
// moment old, never a torn one).
#include "support/func_progress.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <utility>

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void CProgressBoard::Open(std::string item_word, std::vector<std::string> item_names,
                          std::vector<std::string> stage_names, double interval_s, Clock clock) {
  Close();
  // With fewer than two stage names there is no room for both a not-started stage and a done
  // stage, so the board stays closed, as it does after a failed mapping.
  if (item_names.empty() || stage_names.size() < 2) return;
  // Shared anonymous memory mapped before fork is the same memory in the parent and in each forked
  // job, so a stage set by a job is seen by the parent.
  void* mem = mmap(nullptr, item_names.size() * sizeof(int), PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return;
  Stages = static_cast<int*>(mem);  // zero-filled: every item at stage 0
  ItemWord = std::move(item_word);
  ItemNames = std::move(item_names);
  StageNames = std::move(stage_names);
  IntervalS = interval_s;
  Now = std::move(clock);
  // LastLine starts at the opening time, so the first line waits a full interval.
  LastLine = Now();
  // Owner ties printing to this process; forked children inherit the board, but their Tick prints
  // nothing.
  Owner = getpid();
}

void CProgressBoard::Close() {
  // The unmap size comes from ItemNames, which keeps the mapped item count until the next Open
  // replaces it. Clearing Stages makes a second Close do nothing.
  if (Stages != nullptr) munmap(Stages, ItemNames.size() * sizeof(int));
  Stages = nullptr;
}

void CProgressBoard::SetStage(int item, int stage) {
  if (Stages == nullptr || item < 0 || item >= static_cast<int>(ItemNames.size())) return;
  __atomic_store_n(&Stages[item], stage, __ATOMIC_RELAXED);
}

void CProgressBoard::MarkEnded(int item) { SetStage(item, kProgressEnded); }

int CProgressBoard::Stage(int item) const {
  if (Stages == nullptr || item < 0 || item >= static_cast<int>(ItemNames.size())) return 0;
  return __atomic_load_n(&Stages[item], __ATOMIC_RELAXED);
}

void CProgressBoard::Tick() {
  if (Stages == nullptr || getpid() != Owner) return;
  const double now = Now();
  // For example, with an interval of 60 s, ticks at 30 s and 59 s print nothing, and a tick at 61
  // s prints and moves LastLine to 61.
  if (now - LastLine < IntervalS) return;
  LastLine = now;
  fputs(Line().c_str(), stdout);
  fflush(stdout);
}

std::string CProgressBoard::Line() const {
  if (Stages == nullptr) return "";
  const int no_item = static_cast<int>(ItemNames.size());
  // The last stage index counts as done, and so does any stage above it. kProgressEnded (-1) falls
  // into neither list.
  const int done_stage = static_cast<int>(StageNames.size()) - 1;
  std::string done;
  std::string running;
  int no_done = 0;
  for (int i = 0; i < no_item; ++i) {
    const int stage = __atomic_load_n(&Stages[i], __ATOMIC_RELAXED);
    const std::string& name = ItemNames[static_cast<size_t>(i)];
    if (stage >= done_stage) {
      // Done names are separated by spaces; running names follow "; running: " and are separated
      // by commas.
      done += (no_done++ == 0 ? "" : " ") + name;
    } else if (stage > 0) {
      running += (running.empty() ? "; running: " : ", ") + name + " (" +
                 StageNames[static_cast<size_t>(stage)] + ")";
    }
  }
  return "Progress: " + ItemWord + " done: " + (no_done == 0 ? std::string("none") : done) + " (" +
         std::to_string(no_done) + " of " + std::to_string(no_item) + ")" + running + "\n";
}
