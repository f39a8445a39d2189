// Shared by the fuzz targets: the input written to a file in a private
// temporary folder (the readers take file names), and fatal stops turned
// into an exception, so that a refused input ends one iteration instead of
// the process.
#ifndef TOLVANE_TESTS_FUZZ_FUZZ_SUPPORT_H
#define TOLVANE_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/func_utilities.h"

namespace fuzz_support {

// Thrown in place of the end of the process after a fatal stop.
struct SStopped {
  int status;
};

[[noreturn]] inline void ThrowStop(int status) { throw SStopped{status}; }

// A folder of its own for this process, made once under $TMPDIR (else
// /tmp); ends in '/'. Every input is written there, so a folder in memory
// (run_fuzz.sh picks /dev/shm) keeps the disk out of the loop.
inline const std::string& Folder() {
  static const std::string folder = [] {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tolvane_fuzz_XXXXXX";
    const char* made = mkdtemp(&tmpl[0]);
    if (made == nullptr) abort();
    return std::string(made) + "/";
  }();
  return folder;
}

// Writes the bytes to Folder() + name and returns the path.
inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = Folder() + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  return path;
}

inline void WriteText(const std::string& path, const char* text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  fputs(text, f);
  fclose(f);
}

constexpr int kFdScan = 256;

// Descriptors 0..kFdScan-1 that are open.
inline std::bitset<kFdScan> OpenFds() {
  std::bitset<kFdScan> open;
  for (int fd = 0; fd < kFdScan; ++fd) open[static_cast<size_t>(fd)] = fcntl(fd, F_GETFD) != -1;
  return open;
}

// Runs one reader; a fatal stop is an expected outcome of a damaged input.
// Global state a previous input may have set is put back first. A stop
// leaves the reader's files open (the process would end there), so the
// descriptors it opened are closed afterwards; the streams' memory stays,
// which run_fuzz.sh bounds by running a target in rounds of fresh processes.
template <typename F>
void RunReader(F&& reader) {
  StopRunHook = ThrowStop;
  OutputPermission = 0600;
  rptfp = nullptr;
  const std::bitset<kFdScan> before = OpenFds();
  try {
    reader();
  } catch (const SStopped&) {
  }
  const std::bitset<kFdScan> leaked = OpenFds() & ~before;
  for (int fd = 0; fd < kFdScan; ++fd)
    if (leaked[static_cast<size_t>(fd)]) close(fd);
}

}  // namespace fuzz_support

#endif  // TOLVANE_TESTS_FUZZ_FUZZ_SUPPORT_H
