// Messages to the screen and the report, fatal stops and the report's rules
// and boxes.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "support/func_stop_files.h"
#include "support/func_stop_signal.h"
#include "support/func_utilities.h"

// The report stream, or null while no report is open. Every writer here checks it for null. The
// closing paths set it to null and call SetStopSignalReport(-1), so later messages go to the
// screen only.
FILE* rptfp = nullptr;
// Called by StopRun with the exit status, after the stop files are removed and before exit. Null
// means no hook.
void (*StopRunHook)(int status) = nullptr;

namespace {

// Used only in the message for a failed report write; SetReportName replaces it.
std::string report_name = "report.txt";

// Called with the report already closed: the message goes to standard error
// only.
[[noreturn]] void ReportWriteFailed(int err) {
  Abort("Could not write [%s]; %s\n", report_name.c_str(), strerror(err));
}

// rptfp is set to null before the close, so the Abort that follows prints to standard error alone.
// It cannot write to the failing report again.
[[noreturn]] void ReportFailed(int err) {
  FILE* f = rptfp;
  rptfp = nullptr;
  SetStopSignalReport(-1);
  fclose(f);
  ReportWriteFailed(err);
}

// Each stream gets its own va_copy: vfprintf uses up the list it is given, and the same arguments
// must serve both the screen and the report.
void VPrintTo(FILE* f, const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  vfprintf(f, fmt, copy);
  va_end(copy);
}

// To `screen`, then to the report when it is open.
void VPrintWithReport(FILE* screen, const char* fmt, va_list args) {
  // The screen is written first, then the report; a null report is skipped.
  for (FILE* f : {screen, rptfp})
    if (f != nullptr) VPrintTo(f, fmt, args);
}

void PutRepeated(FILE* f, char c, int n) {
  for (int k = 0; k < n; ++k) fputc(c, f);
}

// A rule of width w: blanks at both ends, `left` and `right` inside them and
// hyphens between.
void PutBoxRule(FILE* f, unsigned indent, int w, char left, char right) {
  PutRepeated(f, ' ', static_cast<int>(indent));
  fputc(' ', f);
  fputc(left, f);
  // The two outer blanks and the two corner characters take 4 of the w columns. For example, w =
  // 10 gives " ." + 6 hyphens + ". ".
  PutRepeated(f, '-', w - 4);
  fputc(right, f);
  fputs(" \n", f);
}

void PutBoxLine(FILE* f, unsigned indent, const std::string& line, int text_width) {
  // The extra blank of an odd spare goes to the right. For example, text_width 7 and a 4-character
  // line give spare 3: 1 blank before, 2 after. "|  " and "  |" bring each line to text_width + 6,
  // the box width.
  const int spare = text_width - static_cast<int>(line.size());
  const int before = spare / 2;
  PutRepeated(f, ' ', static_cast<int>(indent));
  fputs("|  ", f);
  PutRepeated(f, ' ', before);
  fputs(line.c_str(), f);
  PutRepeated(f, ' ', spare - before);
  fputs("  |\n", f);
}

// Lines of `text`: every "\n" closes a line; a trailing piece without "\n"
// forms a last line only when it is not empty.
std::vector<std::string> SplitBoxLines(const char* text) {
  std::vector<std::string> lines;
  std::string current;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      lines.push_back(current);
      current.clear();
    } else {
      current.push_back(*p);
    }
  }
  // A text ending in "\n" therefore gets no empty last line, while "a\n\nb" gives the three lines
  // "a", "" and "b".
  if (!current.empty()) lines.push_back(current);
  return lines;
}

void DrawBox(FILE* f, unsigned indent, const std::vector<std::string>& lines) {
  size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  const int text_width = static_cast<int>(longest);
  // 6 is the "|  " and "  |" that PutBoxLine puts around the text, so the rules line up with the
  // box lines.
  const int box_width = text_width + 6;
  PutBoxRule(f, indent, box_width, '.', '.');
  for (const std::string& line : lines) PutBoxLine(f, indent, line, text_width);
  PutBoxRule(f, indent, box_width, '`', '\'');
}

}  // namespace

// The first vsnprintf only measures the text. The buffer gets one more byte for the terminating
// NUL that the second vsnprintf writes, and the resize then cuts that byte off. A negative
// (failed) or zero length gives an empty string.
std::string VFormat(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int len = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (len <= 0) return std::string();
  std::string out(static_cast<size_t>(len) + 1, '\0');
  va_copy(copy, args);
  vsnprintf(&out[0], out.size(), fmt, copy);
  va_end(copy);
  out.resize(static_cast<size_t>(len));
  return out;
}

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = VFormat(fmt, args);
  va_end(args);
  return text;
}

void Info(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  VPrintWithReport(stdout, fmt, args);
  va_end(args);
  // The report is checked after each message, so a report write error stops the run at the message
  // that met it.
  CheckReport();
}

void Warn(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  VPrintWithReport(stderr, fmt, args);
  va_end(args);
  CheckReport();
}

std::string WhereInFile(const char* file_name, int line_no, const char* id) {
  std::string where = "File \"" + std::string(file_name) + "\"";
  if (line_no > 0) where += ", line " + std::to_string(line_no);
  if (id != nullptr) where += ", individual " + std::string(id);
  return where + ".\n";
}

void AbortFirstLineNotHeader(const char* kind, const char* file_name, const std::string& what) {
  Abort("The first line of %s (\"%s\") reads as %s; the first line must be the header.\n", kind,
        file_name, what.c_str());
}

void SetReportName(const std::string& path) { report_name = path; }

void CheckReport() {
  // The error flag keeps no errno, so StreamErrno writes and flushes once more to get one. It
  // falls back to the errno already seen, then to EIO.
  if (rptfp != nullptr && ferror(rptfp) != 0) ReportFailed(StreamErrno(rptfp, errno));
}

void CloseReport() {
  if (rptfp == nullptr) return;
  CheckReport();
  // A write error still held in the buffer shows up at this flush. ReportFailed then closes the
  // report and stops the run.
  if (fflush(rptfp) != 0) ReportFailed(errno);
  FILE* f = rptfp;
  rptfp = nullptr;
  SetStopSignalReport(-1);
  if (fclose(f) != 0) ReportWriteFailed(errno);
}

namespace {

// Depth of the CHandStopsBack of this thread.
thread_local int hand_back_depth = 0;

// Writes a stop's whole text and ends the process; allocates nothing. One
// piece per stream: standard error is unbuffered, and a job's message must
// not interleave with another job's.
[[noreturn]] void Stop(const char* text) {
  // The stop text goes to standard error first, so it is still shown when the report cannot take
  // it.
  for (FILE* f : {stderr, rptfp}) {
    if (f == nullptr) continue;
    fputs(text, f);
    fflush(f);
  }
  // The report is closed before StopRun, and rptfp set to null, so nothing writes to it during the
  // exit.
  if (rptfp != nullptr) {
    SetStopSignalReport(-1);
    fclose(rptfp);
    rptfp = nullptr;
  }
  StopRun(1);
}

}  // namespace

// While an instance lives on this thread, Abort throws SStopRequest and MemoryAllocationFailed
// throws std::bad_alloc instead of ending the process. Nested instances are counted.
CHandStopsBack::CHandStopsBack() { ++hand_back_depth; }

CHandStopsBack::~CHandStopsBack() { --hand_back_depth; }

bool StopsHandedBack() { return hand_back_depth > 0; }

// Inside a hand-back scope the stop is thrown on unchanged. Outside one, a stop request prints its
// text and ends the run, and a bad_alloc becomes the memory stop. Any other exception type leaves
// through the rethrow.
void ReportHandedBack(const std::exception_ptr& stop) {
  if (StopsHandedBack()) std::rethrow_exception(stop);
  try {
    std::rethrow_exception(stop);
  } catch (const SStopRequest& request) {
    Stop(request.Text.c_str());
  } catch (const std::bad_alloc&) {
    MemoryAllocationFailed();
  }
}

void Abort(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // The whole text is built first, so the thrown request and the printed stop carry the same
  // words.
  std::string text = "Error - " + VFormat(fmt, args) + "Aborted.\n";
  va_end(args);
  if (StopsHandedBack()) throw SStopRequest{std::move(text)};
  Stop(text.c_str());
}

// Stop files go first, then the hook. exit then flushes and closes the streams still open.
void StopRun(int status) {
  RemoveStopFiles();
  if (StopRunHook != nullptr) StopRunHook(status);
  exit(status);
}

void MyFlush() {
  fflush(stdout);
  if (rptfp != nullptr && fflush(rptfp) != 0) ReportFailed(errno);
  CheckReport();
}

void MemoryAllocationFailed() {
  // Under a hand-back scope the caller unwinds instead, so nothing below runs.
  if (StopsHandedBack()) throw std::bad_alloc();
  // Only a fault of this path could bring the same thread back here: it ends
  // at once. Another thread out of memory meanwhile waits for the first one
  // to end the process.
  static std::atomic<bool> entered{false};
  static thread_local bool entered_here = false;
  if (entered_here) _exit(1);
  entered_here = true;
  if (entered.exchange(true))
    for (;;) pause();
  // A literal text, because Stop allocates nothing and memory has run out here.
  Stop("Error - Operator new failed: Requested memory could not be allocated.\nAborted.\n");
}

void PrintLine(int n, char c, FILE* f1, FILE* f2) {
  for (FILE* f : {f1, f2}) {
    if (f == nullptr) continue;
    PutRepeated(f, c, n);
    fputc('\n', f);
  }
}

void PrintLineTime(int w, char c, FILE* f1, FILE* f2, const char* t) {
  // One column is kept for the blank before t. For example, w = 20 and an 8-character time give 11
  // fill characters, 20 in all.
  const int fill = w - static_cast<int>(strlen(t)) - 1;
  for (FILE* f : {f1, f2}) {
    if (f == nullptr) continue;
    PutRepeated(f, c, fill);
    fprintf(f, " %s\n", t);
  }
}

void PrintLineText(int w, char c, FILE* f1, FILE* f2, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string title = VFormat(fmt, args);
  va_end(args);
  const int len = static_cast<int>(title.size());
  if (len > w) {
    Warn("Warning - Line is too long (skipped).\n");
    return;
  }
  // The spare leaves room for the title and its two blanks, and an odd spare adds one character on
  // the right. For example, w = 20 and a 5-character title give 6 + 7 + 7 columns.
  const int spare = w - (len + 2);
  const int half = spare / 2;
  for (FILE* f : {f1, f2}) {
    if (f == nullptr) continue;
    PutRepeated(f, c, half);
    fprintf(f, " %s ", title.c_str());
    PutRepeated(f, c, half);
    if (spare % 2 != 0) fputc(c, f);
    fputc('\n', f);
    fflush(f);
  }
}

void PrintTextInBox(unsigned indent, const char* text, FILE* f) {
  if (f == nullptr) return;
  if (text != nullptr) DrawBox(f, indent, SplitBoxLines(text));
  fflush(f);
}

void PrintTextInBox_Max40(unsigned indent, FILE* f, const char* text) {
  if (f == nullptr || text == nullptr) return;
  if (strlen(text) > 2000) {
    Warn("Warning - Line is too long (skipped).\n");
    return;
  }
  // The text is cleaned to a single line. Lines of 44 characters or more are cut to 40 plus "...",
  // so no box line is longer than 43 characters.
  std::string line(text);
  MakeCleanString(line);
  if (line.size() >= 44) line = line.substr(0, 40) + "...";
  DrawBox(f, indent, {line});
  fflush(f);
}

void PrintDateTime(FILE* f) {
  if (f == nullptr) return;
  const time_t now = time(nullptr);
  // ctime's text ends with a line feed, so the date takes exactly one line.
  fputs(ctime(&now), f);
}
