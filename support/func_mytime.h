// Wall-clock timer of one processing step, printed as "%02d:%02d:%02d".
#ifndef TOLVANE_SUPPORT_FUNC_MYTIME_H
#define TOLVANE_SUPPORT_FUNC_MYTIME_H

#include <sys/times.h>

#include <cstdio>
#include <ctime>

class CMyTime {
 public:
  CMyTime() { Start(); }
  void Start();
  // Measures since the last start, formats Text and restarts.
  void End();
  // fmt and its arguments, then the measured time and a newline, to screen
  // and (when not null) rpt; restarts the timer.
  void PrintTime(FILE* rpt, FILE* screen, const char* fmt, ...)
      __attribute__((format(printf, 4, 5)));
  const char* GetText() const { return Text; }

  // Formats elapsed clock ticks as whole hours, minutes and seconds
  // (fractions of a second dropped; hours unbounded).
  static void FormatTicks(long ticks, long ticks_per_second, char* out, size_t out_size);

 private:
  struct tms TmsRec {};
  clock_t StartTick = 0;
  clock_t ElapsedTicks = 0;
  char Text[200] = "00:00:00";
};

#endif  // TOLVANE_SUPPORT_FUNC_MYTIME_H
