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
#include <vector>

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

// The process's own group in the hierarchy named `controller` of the list
// `own_groups` (as /proc/self/cgroup; "" names the unified, v2 hierarchy);
// "/" when the list does not name it or cannot be read.
std::string OwnGroup(const std::string& own_groups, const std::string& controller) {
  std::ifstream in(own_groups);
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

// The folders of `group` and of every group above it in the hierarchy
// mounted at `mount`, the group's own first and `mount` itself last.
std::vector<std::string> GroupAndAncestors(const std::string& mount, std::string group) {
  std::vector<std::string> folders;
  for (;;) {
    while (!group.empty() && group.back() == '/') group.pop_back();
    if (group.empty()) break;
    folders.push_back(mount + group);
    group.erase(group.rfind('/') == std::string::npos ? 0 : group.rfind('/'));
  }
  folders.push_back(mount);
  return folders;
}

// The smaller of two core counts where 0 means no limit.
int TighterLimit(int a, int b) { return a == 0 || (b != 0 && b < a) ? b : a; }

// The cores cgroup v2's "cpu.max" of `folder` allows; 0 without a limit.
int CoresOfV2Group(const std::string& folder) {
  std::stringstream line(FirstLine(folder + "/cpu.max"));
  std::string quota, period;
  return line >> quota >> period ? CoresOfQuota(quota, period) : 0;
}

// The cores cgroup v1's "cpu.cfs_quota_us" and "cpu.cfs_period_us" of
// `folder` allow; 0 without a limit.
int CoresOfV1Group(const std::string& folder) {
  return CoresOfQuota(FirstLine(folder + "/cpu.cfs_quota_us"),
                      FirstLine(folder + "/cpu.cfs_period_us"));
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

int CoresOfCgroupQuota(const SCgroupFiles& files) {
  // A group is held to the quota of every group above it, so the search
  // goes up to the root. Inside a container the group's path is often not
  // mounted below the root as the list names it: the root is then the
  // container's own group.
  int cores = 0;
  for (const std::string& folder : GroupAndAncestors(files.Root, OwnGroup(files.OwnGroups, "")))
    cores = TighterLimit(cores, CoresOfV2Group(folder));
  const std::string v1_mount = files.Root + "/cpu";
  for (const std::string& folder : GroupAndAncestors(v1_mount, OwnGroup(files.OwnGroups, "cpu")))
    cores = TighterLimit(cores, CoresOfV1Group(folder));
  return cores;
}

int UsableCores() {
  const int affinity = AffinityCores();
  // Read once: the jobs ask for every segment, and a quota set while the
  // program runs is rare enough not to pay a few file reads each time.
  static const int quota = CoresOfCgroupQuota();
  return quota > 0 ? std::max(1, std::min(affinity, quota)) : affinity;
}
