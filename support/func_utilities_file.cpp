// Opening files and reading text lines and binary blocks. Every input text
// file must end with a line feed; every file the run creates gets exactly the
// permission of the chmod statement, whatever the process's umask.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/func_utilities.h"

int OutputPermission = 0600;

namespace {

bool IsWriteMode(const char* mode) {
  return strchr(mode, 'w') != nullptr || strchr(mode, 'a') != nullptr ||
         strchr(mode, '+') != nullptr;
}

// Only a regular file is read: fopen would take a folder too, and a FIFO or a
// device would block or never end. The file is opened without blocking, then
// looked at before a stream is made. On failure returns null with `reason` set
// to the text the open message shows.
FILE* OpenForReading(const char* path, const char* mode, std::string& reason) {
  const int access = strchr(mode, '+') != nullptr ? O_RDWR : O_RDONLY;
  const int fd = open(path, access | O_NONBLOCK);
  if (fd < 0) {
    reason = strerror(errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    reason = strerror(errno);
    close(fd);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? strerror(EISDIR) : "Not a regular file";
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, mode);
  if (f == nullptr) {
    reason = strerror(errno);
    close(fd);
  }
  return f;
}

// The open flags of a mode that may create the file ("w", "a", with "b" or
// "+"); 0 for the reading modes.
int CreationFlags(const char* mode) {
  const int access = strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY;
  if (mode[0] == 'w') return access | O_CREAT | O_TRUNC;
  if (mode[0] == 'a') return access | O_CREAT | O_APPEND;
  return 0;
}

// Opens as fopen does; a file that does not exist yet is created with no
// more than `permission` (the umask may take away more), so it is never
// open to others between its creation and the permission change.
FILE* OpenStream(const char* path, const char* mode, mode_t permission, std::string& reason) {
  const int flags = CreationFlags(mode);
  if (flags == 0) return OpenForReading(path, mode, reason);
  const int fd = open(path, flags, permission);
  FILE* f = fd < 0 ? nullptr : fdopen(fd, mode);
  if (f == nullptr) {
    reason = strerror(errno);
    if (fd >= 0) close(fd);
  }
  return f;
}

// True when the file holds a carriage return and no line feed: old Mac line
// ends, which make the whole file one line without an end. Rewinds f first.
bool EndsLinesWithCarriageReturnOnly(FILE* f) {
  rewind(f);
  bool cr = false;
  for (int c = fgetc(f); c != EOF; c = fgetc(f)) {
    if (c == '\n') return false;
    cr = cr || c == '\r';
  }
  return cr;
}

// An empty file is accepted as a file without lines.
void CheckEndsWithNewline(FILE* f, const char* path) {
  if (fseek(f, -1, SEEK_END) != 0) {
    rewind(f);
    return;
  }
  const int last = fgetc(f);
  if (last != '\n') {
    const char* why = EndsLinesWithCarriageReturnOnly(f)
                          ? "Its lines end with a carriage return alone; lines must end with a "
                            "line feed.\n"
                          : "";
    Abort("Last line of file \"%s\" ends without a newline.\n%s", path, why);
  }
  rewind(f);
}

bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool IsTrailBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Visible: above the blank in signed byte order (bytes 128..255 are not).
bool IsVisible(int c) { return static_cast<signed char>(c) > ' '; }

// The input names of the control file, and its folder when that is not the
// working directory (empty otherwise); set by NoteControlFileFolder.
struct SControlFileInputs {
  std::string Folder;
  std::vector<std::string> Names;
};

SControlFileInputs& ControlFileInputs() {
  static SControlFileInputs inputs;
  return inputs;
}

// The line that follows an open failure of a relative input name of a
// control file kept in another folder: a name that is right beside the
// control file is not found from the working directory.
std::string OpenFailureHint(const char* path) {
  const SControlFileInputs& inputs = ControlFileInputs();
  if (inputs.Folder.empty() || path[0] == '/') return "";
  if (std::find(inputs.Names.begin(), inputs.Names.end(), path) == inputs.Names.end()) return "";
  return "Input file names are read from the working directory, not from the folder of the "
         "control file (" +
         inputs.Folder + ").\n";
}

void AbortOnOpenFailure(const char* path, const std::string& reason) {
  Abort("Could not open [%s]; %s\n%s", path, reason.c_str(), OpenFailureHint(path).c_str());
}

}  // namespace

void NoteControlFileFolder(const std::string& ctr_file_name,
                           const std::vector<std::string>& input_names) {
  SControlFileInputs& inputs = ControlFileInputs();
  inputs.Folder.clear();
  inputs.Names = input_names;
  const size_t slash = ctr_file_name.rfind('/');
  if (slash == std::string::npos) return;
  const std::string folder = slash == 0 ? "/" : ctr_file_name.substr(0, slash);
  struct stat folder_st;
  struct stat work_st;
  if (stat(folder.c_str(), &folder_st) == 0 && stat(".", &work_st) == 0 &&
      folder_st.st_dev == work_st.st_dev && folder_st.st_ino == work_st.st_ino)
    return;
  inputs.Folder = folder;
}

FILE* Myfopen(const char* path, const char* mode) {
  // Files never get execute bits; folders get theirs where they are made.
  const mode_t permission = static_cast<mode_t>(OutputPermission) & 0666;
  std::string reason;
  FILE* f = OpenStream(path, mode, permission, reason);
  if (f == nullptr) AbortOnOpenFailure(path, reason);
  if (strcmp(mode, "r") == 0) CheckEndsWithNewline(f, path);
  if (IsWriteMode(mode)) fchmod(fileno(f), permission);
  return f;
}

FILE* OpenWithRetry(const std::string& path, const char* mode, int tries, unsigned wait_us) {
  for (int t = 0; t < tries; ++t) {
    if (t > 0) usleep(wait_us);
    FILE* f = fopen(path.c_str(), mode);
    if (f != nullptr) return f;
  }
  return nullptr;
}

void CheckInputFile(const char* path) {
  std::string reason;
  FILE* f = OpenForReading(path, "r", reason);
  if (f == nullptr) AbortOnOpenFailure(path, reason);
  fclose(f);
}

void Myfgets(char* buf, int n, FILE* f, int* line_ct) {
  for (;;) {
    if (fgets(buf, n, f) == nullptr || feof(f)) {
      if (feof(f)) return;
      if (ferror(f)) Abort("fread: Error reading from file.\n");
    }
    if (line_ct != nullptr) ++*line_ct;
    char* p = buf;
    while (IsLineBlank(*p)) ++p;
    if (*p == '\n') continue;
    // Nothing left: n - 1 blanks without a line feed, or a NUL byte, which
    // would silently drop the rest of its line.
    if (*p == '\0') Abort("Line(s) in input file might be too long.\n");
    size_t len = strlen(p);
    memmove(buf, p, len + 1);
    if (buf[len - 1] != '\n') Abort("Line(s) in input file might be too long.\n");
    while (len > 0 && IsTrailBlank(buf[len - 1])) --len;
    buf[len] = '\0';
    return;
  }
}

bool Myfgets(std::string& line, FILE* f, int* lines_read) {
  // Reused from line to line: genotype lines run to many megabytes. The line
  // is taken by the length read, so a NUL byte stays in its line instead of
  // cutting it and joining the rest to the next line.
  static char* buf = nullptr;
  static size_t cap = 0;
  for (;;) {
    errno = 0;
    const ssize_t got = getline(&buf, &cap, f);
    if (got < 0) {
      if (errno == ENOMEM) MemoryAllocationFailed();
      if (ferror(f) || !feof(f)) Abort("fread: Error reading from file.\n");
      return false;
    }
    if (lines_read != nullptr) ++*lines_read;
    line.assign(buf, static_cast<size_t>(got));
    TrimLeftRight(line);
    if (!line.empty()) return true;
  }
}

int SkipFirstNonEmptyLine(FILE* f, std::string* line) {
  bool visible_seen = false;
  int line_ct = 0;
  if (line != nullptr) line->clear();
  for (int c = fgetc(f); c != EOF; c = fgetc(f)) {
    if (c == '\n') {
      ++line_ct;
      if (visible_seen) return line_ct;
      if (line != nullptr) line->clear();
      continue;
    }
    if (IsVisible(c)) visible_seen = true;
    if (line != nullptr) line->push_back(static_cast<char>(c));
  }
  if (line != nullptr && !visible_seen) line->clear();
  return line_ct;
}

int StreamErrno(FILE* f, int seen) {
  clearerr(f);
  errno = 0;
  if (fputc('\n', f) == EOF || fflush(f) != 0) {
    if (errno != 0) return errno;
  }
  clearerr(f);
  return seen != 0 ? seen : EIO;
}

size_t Myfread(void* dst, size_t size, size_t count, FILE* f) {
  const size_t got = fread(dst, size, count, f);
  if (ferror(f)) Abort("fread: Error reading from file.\n");
  return got;
}

void AbortWrite(const char* name, int err) {
  Abort("Could not write [%s]; %s\n", name, strerror(err));
}

void Myfwrite(const void* src, size_t size, size_t count, FILE* f, const char* name) {
  const size_t put = fwrite(src, size, count, f);
  if (ferror(f) || put != count) AbortWrite(name, StreamErrno(f, errno));
}

int CloseWritten(FILE* f) {
  int err = 0;
  if (ferror(f) != 0) {
    err = StreamErrno(f, errno);
  } else if (fflush(f) != 0) {
    err = errno;
  }
  if (fclose(f) != 0 && err == 0) err = errno;
  return err;
}

void MyfcloseWritten(FILE* f, const char* name) {
  const int err = CloseWritten(f);
  if (err != 0) AbortWrite(name, err);
}
