// Progress lines for long work: a board of items (the chromosomes of the
// imputation) whose stages every process of the run may set, and at most one
// line per interval on standard output (never the report), printed by the
// process that opened the board. The board lives in memory shared with the
// forked jobs, so a job's stage is seen by the parent that waits for it. The
// clock and the interval are parameters, so a test never waits.
#ifndef TOLVANE_CONTROL_FUNC_PROGRESS_H
#define TOLVANE_CONTROL_FUNC_PROGRESS_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Seconds between two progress lines of a run.
constexpr double kProgressIntervalS = 60.0;
// The stage of an item marked ended (below every stage of the stage names).
constexpr int kProgressEnded = -1;

// Seconds of a clock that never goes back (std::chrono::steady_clock).
double SteadySeconds();

class CProgressBoard {
 public:
  using Clock = std::function<double()>;

  CProgressBoard() = default;
  ~CProgressBoard() { Close(); }
  CProgressBoard(const CProgressBoard&) = delete;
  CProgressBoard& operator=(const CProgressBoard&) = delete;

  // Items 0..n-1 shown by item_names (item_word names them all, e.g.
  // "chromosomes"), all at stage 0. stage_names[0] is the stage before the
  // work starts, the last one the stage of finished work.
  // The first line may come interval_s after this call. A board that cannot
  // be made stays closed: progress is a courtesy, never a reason to stop.
  void Open(std::string item_word, std::vector<std::string> item_names,
            std::vector<std::string> stage_names, double interval_s, Clock clock);
  // Releases the shared memory; nothing more is shown. Safe when closed.
  void Close();
  bool IsOpen() const { return Stages != nullptr; }

  // Sets the stage of item (any process); ignored when closed or out of range.
  void SetStage(int item, int stage);
  // Marks an item whose work ended without finishing it (a job that failed):
  // from then on it is listed neither as done nor as running.
  void MarkEnded(int item);
  // The stage of item as last set by any process; 0 when closed or out of range.
  int Stage(int item) const;
  // In the opening process only: prints Line() and flushes standard output
  // when interval_s has passed since Open or the last line.
  void Tick();
  // "Progress: <word> done: <items> (d of n); running: <item> (<stage>), ...\n"
  // ("none" when no item is done; no running part when none is started and
  // unfinished; an item marked ended is in neither part), items in their
  // order; empty when closed.
  std::string Line() const;

 private:
  int* Stages = nullptr;  // one per item, in memory shared with forked jobs
  std::string ItemWord;
  std::vector<std::string> ItemNames;
  std::vector<std::string> StageNames;
  double IntervalS = kProgressIntervalS;
  Clock Now;
  double LastLine = 0;
  pid_t Owner = 0;
};

#endif  // TOLVANE_CONTROL_FUNC_PROGRESS_H
