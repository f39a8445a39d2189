// The files a fatal stop removes.
#include "support/func_stop_files.h"

#include <unistd.h>

#include <cstdio>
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
