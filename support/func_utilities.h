// Run control and support: messages, the report file, fatal stops, text and
// file helpers, and the program's own sorts. Every subsystem includes this;
// it depends on nothing else of the program.
#ifndef TOLVANE_SUPPORT_FUNC_UTILITIES_H
#define TOLVANE_SUPPORT_FUNC_UTILITIES_H

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

// ---------------------------------------------------------------- messages

// The report stream of the run; null until report.txt is opened.
extern FILE* rptfp;

// vsnprintf into a string; args are left for the caller to end.
std::string VFormat(const char* fmt, va_list args);
// printf into a string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats to standard output, then to the report when it is open.
void Info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// As Info, to standard error instead of standard output.
void Warn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// "Error - ", the message and "Aborted.\n" to standard error and the report;
// closes the report and ends the process with exit status 1. On a thread
// that hands its stops back (CHandStopsBack) it throws SStopRequest instead.
[[noreturn]] void Abort(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The whole text of a stop raised on a thread that hands its stops back.
struct SStopRequest {
  std::string Text;
};
// While one lives, the thread hands its stops back to the thread that gave it
// work: Abort throws SStopRequest and the out-of-memory handler throws
// std::bad_alloc, so that only the thread that owns the run or the job
// writes a message and ends the process, after its workers have stopped.
// Nests.
class CHandStopsBack {
 public:
  CHandStopsBack();
  ~CHandStopsBack();
  CHandStopsBack(const CHandStopsBack&) = delete;
  CHandStopsBack& operator=(const CHandStopsBack&) = delete;
};
bool StopsHandedBack();
// A stop handed back by a worker: on a thread that hands its stops back it is
// passed on (thrown again); otherwise it is reported as Abort or the
// out-of-memory handler would have, and the process ends. An exception of
// any other type is thrown again.
[[noreturn]] void ReportHandedBack(const std::exception_ptr& stop);
// Ends the process with `status` after a fatal stop (Abort, the control-file
// error listing, the list of duplicate positions), after removing the files
// listed for removal at a stop (func_stop_files.h). When StopRunHook is set it
// is called before the end; a fuzz target sets it to go on with its next input instead
// of ending, the program itself never does.
[[noreturn]] void StopRun(int status);
extern void (*StopRunHook)(int status);
// Flushes standard output and the report; called before every fork.
void MyFlush();
// The name of the report, for the message of a failed report write; set when
// report.txt is opened.
void SetReportName(const std::string& path);
// A report that could not be written ends the run with exit status 1:
// "Could not write [%s]; %s\n" with the report's name and the system's
// reason, through Abort to standard error only. Info, Warn and MyFlush check
// after writing; nothing when the report is not open.
void CheckReport();
// Flushes and closes the report, checked as above; rptfp becomes null.
void CloseReport();
// The line that says where an input error stands, added after the error's
// own text: "File \"%s\", line %d, individual %s.\n"; the line is left out
// when line_no < 1, the individual when id is null.
std::string WhereInFile(const char* file_name, int line_no, const char* id = nullptr);
// Stops the run on an input file written without its header line, whose
// first line would be skipped as the header: "The first line of <kind>
// (\"<file>\") reads as <what>; the first line must be the header.\n".
[[noreturn]] void AbortFirstLineNotHeader(const char* kind, const char* file_name,
                                          const std::string& what);
// The handler installed with set_new_handler: "Error - Operator new failed:
// Requested memory could not be allocated.\nAborted.\n" as Abort writes it,
// but from fixed text, allocating nothing, and entered once; on a thread that
// hands its stops back it throws std::bad_alloc.
[[noreturn]] void MemoryAllocationFailed();

// Report layout. Either stream may be null and is then skipped.
constexpr int kReportWidth = 70;  // the rules that open and close a block
void PrintLine(int n, char c, FILE* f1, FILE* f2);
void PrintLineTime(int w, char c, FILE* f1, FILE* f2, const char* t);
void PrintLineText(int w, char c, FILE* f1, FILE* f2, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));
void PrintTextInBox(unsigned indent, const char* text, FILE* f);
void PrintTextInBox_Max40(unsigned indent, FILE* f, const char* text);
void PrintDateTime(FILE* f);

// ---------------------------------------------------------------- files

// Permission bits of every file and folder the run creates (statement chmod).
extern int OutputPermission;

// Opens or aborts; mode "r" also requires the file to end with a line feed.
// A file opened for reading must be a regular file (never a folder, a FIFO or
// a device), so that reading cannot block.
// Every file the program creates gets exactly OutputPermission.
FILE* Myfopen(const char* path, const char* mode);
// fopen that waits for a file another process is still to write: up to
// `tries` tries, wait_us microseconds apart; null when none succeeded.
FILE* OpenWithRetry(const std::string& path, const char* mode, int tries, unsigned wait_us);
// Input names of the control file (its folder part decides): when the
// control file lies in another folder than the working directory, the open
// message of such a relative name adds that names are read from the working
// directory.
void NoteControlFileFolder(const std::string& ctr_file_name,
                           const std::vector<std::string>& input_names);
// Aborts with Myfopen's open message unless `path` opens for reading as a
// regular file; reads nothing and leaves no stream open.
void CheckInputFile(const char* path);
// Next non-blank line, trimmed, into buf (at most n - 1 characters with its
// line feed, else aborts). At end of file returns with feof(f) set. When
// line_ct is given it grows by every line read, skipped blank lines included.
void Myfgets(char* buf, int n, FILE* f, int* line_ct = nullptr);
// Same rules on a line of any length; returns false at end of file. Every
// line read, blank ones too, adds one to *lines_read when it is given.
bool Myfgets(std::string& line, FILE* f, int* lines_read = nullptr);
// Reads past the first line holding a visible character; returns the number
// of lines read (blank lines before it included). When line is given it
// receives that line without its line feed (empty when there is none).
int SkipFirstNonEmptyLine(FILE* f, std::string* line = nullptr);
// The system's error number behind the error flag of a write stream. The
// flag keeps none, so one line feed is written and flushed once more to learn
// it; when that succeeds, `seen` (the errno at hand when the flag was found),
// or EIO when that is 0. Clears the flag.
int StreamErrno(FILE* f, int seen);
// Block read that aborts on a stream error.
size_t Myfread(void* dst, size_t size, size_t count, FILE* f);
// Ends the run with "Could not write [name]; <reason of err>".
[[noreturn]] void AbortWrite(const char* name, int err);
// Block write into the file called name; a failed write ends the run through
// AbortWrite with the system's reason.
void Myfwrite(const void* src, size_t size, size_t count, FILE* f, const char* name);
// Flushes and closes a stream written to (a full disk may show only when the
// buffer goes out). Returns 0, or the system's error number of the failure or
// of an earlier failed write. The stream is closed in every case.
int CloseWritten(FILE* f);
// CloseWritten; a failure ends the run through AbortWrite.
void MyfcloseWritten(FILE* f, const char* name);

// ---------------------------------------------------------------- text

void MakeCleanString(char* s);
void MakeCleanString(std::string& s);
int TrimLeftRight(char* s);
int TrimLeftRight(std::string& s);
void MyStrLwr(char* s);
void MyStrLwr(std::string& s);
char* Mystrdup(const char* s);
bool MyIsNumeric(const char* s, double lo, double hi);
bool MyIsInteger(const char* s, double lo, double hi);
// Integer test and conversion in one step, so the value that passed the
// check is the value stored.
bool MyIsInteger(const char* s, double lo, double hi, int& value);
int MyStrLen_WS(const char* s);
int MyNoChar(const char* s, char c);
int MyStrCmp(const char* a, const char* b);
// A character of an input as a message shows it: itself when printable,
// else its byte value ("\x00"), which never cuts or garbles the message.
std::string ShownChar(char c);

// ---------------------------------------------------------------- numbers

// a / b, or 0 when |b| < 1e-12.
double Divide(double a, double b);
// x + 0.5 truncated toward zero.
int MyRound(double x);
inline int MyMax(int a, int b) { return a < b ? b : a; }
inline int MyMin(int a, int b) { return a < b ? a : b; }
inline double MyMax(double a, double b) { return a < b ? b : a; }
inline double MyMin(double a, double b) { return a < b ? a : b; }

// ---------------------------------------------------------------- sorting
// Quicksorts over index arrays with a middle pivot value; the tie order they
// leave reaches the outputs, so no library sort may replace them. Bounds are
// inclusive; lo >= hi leaves idx unchanged.

void QSort_Idx(int lo, int hi, const int* key, int* idx);
void QSort_Idx(int lo, int hi, const double* key, int* idx);
void QSort_Idx_d(int lo, int hi, const int* key, int* idx);
void QSort_Idx_d(int lo, int hi, const double* key, int* idx);
// An index with its key beside it.
struct SKeyedIndex {
  int Key;
  int Index;
};
// QSort_Idx_d over entries that carry their keys: entries[lo..hi] end in the
// order QSort_Idx_d leaves idx[lo..hi] in for idx[k] = entries[k].Index and
// key[idx[k]] = entries[k].Key.
void QSort_Keyed_d(int lo, int hi, SKeyedIndex* entries);
// Sorts the texts of s[lo..hi] (exchanging the texts, not the pointers).
void QSortID(char** s, int lo, int hi);
// Position of key in s[0..n-1] sorted by strcmp, or -1.
int IDBinarySearch(char* const* s, int n, const char* key);

#endif  // TOLVANE_SUPPORT_FUNC_UTILITIES_H
