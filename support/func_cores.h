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

// The cores the control group's CPU quota allows, read from cgroup v2's
// "cpu.max" or v1's "cpu.cfs_quota_us" and "cpu.cfs_period_us" of the
// process's own group; 0 when no quota is set or none can be read.
int CoresOfCgroupQuota();

#endif  // TOLVANE_SUPPORT_FUNC_CORES_H
