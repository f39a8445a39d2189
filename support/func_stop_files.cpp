// The files a fatal stop removes.
#include "support/func_stop_files.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SStopFiles {
  std::vector<std::string> Paths;
  pid_t Owner = 0;  // the process that listed them
};

SStopFiles& StopFiles() {
  static SStopFiles files;
  return files;
}

// The signal-stop list as the handler reads it: a block of paths, each ended
// by '\0', the block by an empty path. A new block replaces the old one,
// which is kept, as the handler may be reading it; the blocks are never
// freed, so that a handler during the process's exit still finds them.
std::atomic<const char*> signal_block{nullptr};

struct SSignalStopFiles {
  std::vector<std::string> Paths;
  std::vector<std::unique_ptr<char[]>> Blocks;
};

SSignalStopFiles& SignalStopFiles() {
  static SSignalStopFiles* files = new SSignalStopFiles;
  return *files;
}

std::string WholePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : path;
}

}  // namespace

void RemoveAtStop(const std::string& path) {
  SStopFiles& files = StopFiles();
  files.Owner = getpid();
  files.Paths.push_back(path);
}

void KeepAtStop() { StopFiles().Paths.clear(); }

void RemoveStopFiles() {
  SStopFiles& files = StopFiles();
  if (files.Paths.empty() || files.Owner != getpid()) return;
  for (const std::string& path : files.Paths) remove(path.c_str());
  files.Paths.clear();
}

void RemoveAtSignalStop(const std::vector<std::string>& paths) {
  SSignalStopFiles& files = SignalStopFiles();
  for (const std::string& p : paths) files.Paths.push_back(WholePath(p));
  size_t size = 1;
  for (const std::string& p : files.Paths) size += p.size() + 1;
  std::unique_ptr<char[]> block(new char[size]);
  char* at = block.get();
  for (const std::string& p : files.Paths) {
    memcpy(at, p.c_str(), p.size() + 1);
    at += p.size() + 1;
  }
  *at = '\0';
  signal_block.store(block.get());
  files.Blocks.push_back(std::move(block));
}

void RemoveSignalStopFiles() {
  for (const char* p = signal_block.load(); p != nullptr && *p != '\0'; p += strlen(p) + 1)
    unlink(p);
}
