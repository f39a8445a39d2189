// Fault injection for the end-to-end tests, preloaded into the program with
// LD_PRELOAD. Each fault names its file by a piece of its path, taken from the
// environment, so a test chooses the file and nothing depends on timing:
//
//   TOLVANE_FAULT_FULL=<part>          a file opened for writing whose path
//                                      holds <part> behaves as a full disk:
//                                      every write of it fails with ENOSPC
//   TOLVANE_FAULT_KILL=<part>          the process is killed (SIGKILL) at the
//                                      first fwrite into such a file
//   TOLVANE_FAULT_SWAP=<suffix>=<path> the second and every later open of a
//                                      file whose path ends with <suffix> opens
//                                      <path> instead (a file changed between
//                                      two reads)
//   TOLVANE_FAULT_RACE=<suffix>        a folder whose path ends with
//                                      <suffix> is made, and locked, by
//                                      "another run" just before the
//                                      program's own mkdir of it (two runs
//                                      into a new folder)
//
// The full disk is /dev/full put under the file's descriptor; the file itself
// is created, so the program sees its own name in the folder.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxFd = 4096;
bool full_fd[kMaxFd];
bool kill_fd[kMaxFd];
int swap_opens = 0;

bool EndsWith(const char* path, const char* suffix) {
  if (path == nullptr || suffix == nullptr || *suffix == '\0') return false;
  const size_t n = strlen(path);
  const size_t k = strlen(suffix);
  return n >= k && strcmp(path + n - k, suffix) == 0;
}

bool Holds(const char* path, const char* part) {
  return path != nullptr && part != nullptr && *part != '\0' && strstr(path, part) != nullptr;
}

bool IsWriting(int flags) { return (flags & (O_WRONLY | O_RDWR)) != 0; }

// The path to open instead of `path`, or `path` itself.
const char* SwappedPath(const char* path, char* buf, size_t size) {
  const char* spec = getenv("TOLVANE_FAULT_SWAP");
  if (spec == nullptr) return path;
  const char* eq = strchr(spec, '=');
  if (eq == nullptr || static_cast<size_t>(eq - spec) >= size) return path;
  memcpy(buf, spec, static_cast<size_t>(eq - spec));
  buf[eq - spec] = '\0';
  if (!EndsWith(path, buf)) return path;
  return ++swap_opens >= 2 ? eq + 1 : path;
}

int Track(const char* path, int flags, int fd) {
  if (fd < 0 || fd >= kMaxFd) return fd;
  full_fd[fd] = false;
  kill_fd[fd] = false;
  if (!IsWriting(flags)) return fd;
  if (Holds(path, getenv("TOLVANE_FAULT_KILL"))) kill_fd[fd] = true;
  if (Holds(path, getenv("TOLVANE_FAULT_FULL"))) {
    using OpenFn = int (*)(const char*, int, ...);
    static OpenFn real_open = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
    const int full = real_open("/dev/full", O_WRONLY);
    if (full >= 0) {
      dup2(full, fd);
      close(full);
      full_fd[fd] = true;
    }
  }
  return fd;
}

int OpenVia(const char* name, const char* path, int flags, mode_t mode) {
  using OpenFn = int (*)(const char*, int, ...);
  const OpenFn real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, name));
  char buf[1024];
  const char* target = SwappedPath(path, buf, sizeof buf);
  return Track(path, flags, real(target, flags, mode));
}

FILE* FopenVia(const char* name, const char* path, const char* mode) {
  using FopenFn = FILE* (*)(const char*, const char*);
  const FopenFn real = reinterpret_cast<FopenFn>(dlsym(RTLD_NEXT, name));
  char buf[1024];
  return real(SwappedPath(path, buf, sizeof buf), mode);
}

mode_t ModeArg(int flags, va_list args) {
  return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArg(flags, args);
  va_end(args);
  return OpenVia("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArg(flags, args);
  va_end(args);
  return OpenVia("open64", path, flags, mode);
}

FILE* fopen(const char* path, const char* mode) { return FopenVia("fopen", path, mode); }

FILE* fopen64(const char* path, const char* mode) { return FopenVia("fopen64", path, mode); }

// /dev/full stands under the descriptor: its permission is not the file's.
int fchmod(int fd, mode_t mode) {
  if (fd >= 0 && fd < kMaxFd && full_fd[fd]) return 0;
  using FchmodFn = int (*)(int, mode_t);
  static FchmodFn real = reinterpret_cast<FchmodFn>(dlsym(RTLD_NEXT, "fchmod"));
  return real(fd, mode);
}

// The lock's descriptor stays open to the end of the process, as the other
// run would hold it.
int mkdir(const char* path, mode_t mode) {
  using MkdirFn = int (*)(const char*, mode_t);
  static MkdirFn real = reinterpret_cast<MkdirFn>(dlsym(RTLD_NEXT, "mkdir"));
  if (EndsWith(path, getenv("TOLVANE_FAULT_RACE")) && real(path, 0700) == 0) {
    using OpenFn = int (*)(const char*, int, ...);
    static OpenFn real_open = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
    const int fd = real_open(path, O_RDONLY | O_DIRECTORY);
    if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
  }
  return real(path, mode);
}

size_t fwrite(const void* ptr, size_t size, size_t n, FILE* stream) {
  const int fd = fileno(stream);
  if (fd >= 0 && fd < kMaxFd && kill_fd[fd]) raise(SIGKILL);
  using FwriteFn = size_t (*)(const void*, size_t, size_t, FILE*);
  static FwriteFn real = reinterpret_cast<FwriteFn>(dlsym(RTLD_NEXT, "fwrite"));
  return real(ptr, size, n, stream);
}

}  // extern "C"
