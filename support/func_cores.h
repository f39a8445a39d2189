// How many cores the process may use: the CPU affinity mask (`taskset`)
// and the CPU quota of its control group (a container's CPU limit). The
// chromosome jobs size their threads from this, never from the cores the
// machine has.
#ifndef TOLVANE_SUPPORT_FUNC_CORES_H
#define TOLVANE_SUPPORT_FUNC_CORES_H

#include <string>

// The cores this process may run on: the count of its CPU affinity mask
// (what the machine reports when the mask cannot be read), cut to the CPU
// quota of its control group when one is set (read at the first call);
// at least 1.
int UsableCores();

// Whole cores a CPU quota allows, rounded up: `quota` and `period` as a
// control group writes them ("150000" and "100000" give 2). 0 when there is
// no limit ("max", "-1") or either text is not a positive whole number.
int CoresOfQuota(const std::string& quota, const std::string& period);

// Where the control groups are read: the folder their hierarchies are
// mounted in, and the list of the process's own groups. A test gives a
// tree of its own.
struct SCgroupFiles {
  std::string Root = "/sys/fs/cgroup";
  std::string OwnGroups = "/proc/self/cgroup";
};

// The cores the CPU quotas of the process's control group and of every
// group above it allow: the smallest of them, read from cgroup v2's
// "cpu.max" and v1's "cpu.cfs_quota_us" and "cpu.cfs_period_us". Files that
// cannot be read set no limit; 0 when no group sets one.
int CoresOfCgroupQuota(const SCgroupFiles& files = SCgroupFiles());

#endif  // TOLVANE_SUPPORT_FUNC_CORES_H
