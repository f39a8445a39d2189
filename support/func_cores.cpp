#include "support/func_cores.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// A positive whole number, all of `text` (a trailing line end allowed);
// 0 otherwise.
long long PositiveNumber(const std::string& text) {
  std::string digits = text;
  while (!digits.empty() && (digits.back() == '\n' || digits.back() == ' ')) digits.pop_back();
  long long value = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  return ec == std::errc() && ptr == end && value > 0 ? value : 0;
}

// The first line of a small system file; empty when it cannot be read.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  return line;
}

// The process's own group in the hierarchy named `controller` of
// /proc/self/cgroup ("" names the unified, v2 hierarchy); "/" when the file
// does not list it.
std::string OwnGroup(const std::string& controller) {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string names = line.substr(first + 1, second - first - 1);
    std::stringstream list(names);
    std::string name;
    bool listed = controller.empty() && names.empty();
    while (!listed && !controller.empty() && std::getline(list, name, ','))
      listed = name == controller;
    if (listed) return line.substr(second + 1);
  }
  return "/";
}

int AffinityCores() {
#if defined(__linux__)
  // The mask is as wide as the system's CPU numbers: grown until it fits.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const bool read = sched_getaffinity(0, size, set) == 0;
    const int count = read ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (read) return std::max(1, count);
    if (errno != EINVAL) break;
  }
#endif
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

int CoresOfQuota(const std::string& quota, const std::string& period) {
  const long long q = PositiveNumber(quota);
  const long long p = PositiveNumber(period);
  if (q == 0 || p == 0) return 0;
  const long long cores = (q + p - 1) / p;
  return static_cast<int>(std::min<long long>(cores, 1 << 20));
}

int CoresOfCgroupQuota() {
  // Inside a container the group's path is often not mounted below the
  // root as /proc/self/cgroup names it: the mount root itself is tried too.
  const std::string root = "/sys/fs/cgroup";
  for (const std::string& group : {OwnGroup(""), std::string("/")}) {
    std::stringstream line(FirstLine(root + group + "/cpu.max"));
    std::string quota, period;
    if (line >> quota >> period) return CoresOfQuota(quota, period);
  }
  for (const std::string& group : {OwnGroup("cpu"), std::string("/")}) {
    const std::string dir = root + "/cpu" + group;
    const std::string quota = FirstLine(dir + "/cpu.cfs_quota_us");
    if (!quota.empty()) return CoresOfQuota(quota, FirstLine(dir + "/cpu.cfs_period_us"));
  }
  return 0;
}

int UsableCores() {
  const int affinity = AffinityCores();
  // Read once: the jobs ask for every segment, and a quota set while the
  // program runs is rare enough not to pay a few file reads each time.
  static const int quota = CoresOfCgroupQuota();
  return quota > 0 ? std::max(1, std::min(affinity, quota)) : affinity;
}
