// Opening files and reading text lines and binary blocks. Every input text
// file must end with a line feed; every file the run creates gets exactly the
// permission of the chmod statement, whatever the process's umask.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "control/func_utilities.h"

int OutputPermission = 0600;

namespace {

bool IsWriteMode(const char* mode) {
  return strchr(mode, 'w') != nullptr || strchr(mode, 'a') != nullptr ||
         strchr(mode, '+') != nullptr;
}

// An empty file is accepted as a file without lines.
void CheckEndsWithNewline(FILE* f, const char* path) {
  if (fseek(f, -1, SEEK_END) != 0) {
    rewind(f);
    return;
  }
  const int last = fgetc(f);
  if (last != '\n') Abort("Last line of file \"%s\" ends without a newline.\n", path);
  rewind(f);
}

bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool IsTrailBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Visible: above the blank in signed byte order (bytes 128..255 are not).
bool IsVisible(int c) { return static_cast<signed char>(c) > ' '; }

}  // namespace

FILE* Myfopen(const char* path, const char* mode) {
  FILE* f = fopen(path, mode);
  if (f == nullptr) Abort("Could not open [%s]; %s\n", path, strerror(errno));
  if (strcmp(mode, "r") == 0) CheckEndsWithNewline(f, path);
  // Files never get execute bits; folders get theirs where they are made.
  if (IsWriteMode(mode)) fchmod(fileno(f), static_cast<mode_t>(OutputPermission) & 0666);
  return f;
}

void Myfgets(char* buf, int n, FILE* f) {
  for (;;) {
    if (fgets(buf, n, f) == nullptr || feof(f)) {
      if (feof(f)) return;
      if (ferror(f)) Abort("fread: Error reading from file.\n");
    }
    char* p = buf;
    while (IsLineBlank(*p)) ++p;
    if (*p == '\n') continue;
    if (*p == '\0') {
      if (buf[0] == '\0') continue;
      Abort("Line(s) in input file might be too long.\n");  // n - 1 blanks, no line feed
    }
    size_t len = strlen(p);
    memmove(buf, p, len + 1);
    if (buf[len - 1] != '\n') Abort("Line(s) in input file might be too long.\n");
    while (len > 0 && IsTrailBlank(buf[len - 1])) --len;
    buf[len] = '\0';
    return;
  }
}

bool Myfgets(std::string& line, FILE* f) {
  char chunk[65536];
  for (;;) {
    line.clear();
    bool got_any = false;
    while (fgets(chunk, sizeof chunk, f) != nullptr) {
      got_any = true;
      line.append(chunk);
      if (!line.empty() && line.back() == '\n') break;
    }
    if (ferror(f)) Abort("fread: Error reading from file.\n");
    if (!got_any) return false;
    TrimLeftRight(line);
    if (!line.empty()) return true;
  }
}

void SkipFirstNonEmptyLine(FILE* f) {
  bool visible_seen = false;
  for (int c = fgetc(f); c != EOF; c = fgetc(f)) {
    if (c == '\n') {
      if (visible_seen) return;
    } else if (IsVisible(c)) {
      visible_seen = true;
    }
  }
}

int NoWordInFirstNonEmptyLine(FILE* f, int& max_len) {
  max_len = 0;
  int words = 0;
  int word_len = 0;
  for (;;) {
    const int c = fgetc(f);
    if (c != EOF && c != '\n' && IsVisible(c)) {
      if (word_len == 0) ++words;
      ++word_len;
      continue;
    }
    if (word_len > max_len) max_len = word_len;
    word_len = 0;
    if (c == EOF) return words;
    if (c == '\n' && words > 0) return words;
  }
}

size_t Myfread(void* dst, size_t size, size_t count, FILE* f) {
  const size_t got = fread(dst, size, count, f);
  if (ferror(f)) Abort("fread: Error reading from file.\n");
  return got;
}

void Myfwrite(const void* src, size_t size, size_t count, FILE* f) {
  const size_t put = fwrite(src, size, count, f);
  if (ferror(f) || put != count) Abort("fwrite: Error writing to file.\n");
}
