/*
 * Measures wall-clock ticks from Start to End with times(), formats them as hours, minutes and
 * seconds into Text, and restarts. PrintTime writes a caller's message and then that text to the
 * screen and, when given, to the report.
 */
#include "support/func_mytime.h"

#include <unistd.h>

#include <cstdarg>

void CMyTime::Start() { StartTick = times(&TmsRec); }

void CMyTime::FormatTicks(long ticks, long ticks_per_second, char* out, size_t out_size) {
  // A tick rate of 0 or less gives 0 seconds. For example, 3725 s gives m = 62 and s = 5, then h =
  // 1 and m = 2, which prints as 01:02:05.
  long s = ticks_per_second > 0 ? ticks / ticks_per_second : 0;
  long m = 0, h = 0;
  if (s >= 60) {
    m = s / 60;
    s %= 60;
    if (m >= 60) {
      h = m / 60;
      m %= 60;
    }
  }
  snprintf(out, out_size, "%02ld:%02ld:%02ld", h, m, s);
}

void CMyTime::End() {
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  struct tms now_rec;
  const clock_t now = times(&now_rec);
  ElapsedTicks = now - StartTick;
  FormatTicks(static_cast<long>(ElapsedTicks), ticks_per_second, Text, sizeof Text);
  Start();
}

void CMyTime::PrintTime(FILE* rpt, FILE* screen, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  // vfprintf uses up a va_list, so the screen gets a copy and the report gets the original.
  va_copy(copy, args);
  vfprintf(screen, fmt, copy);
  va_end(copy);
  if (rpt != nullptr) vfprintf(rpt, fmt, args);
  va_end(args);
  End();
  fprintf(screen, "%s\n", Text);
  fflush(screen);
  if (rpt != nullptr) {
    fprintf(rpt, "%s\n", Text);
    fflush(rpt);
  }
}
