// How many cores the program may run on: those of its CPU affinity mask (what taskset or a
// scheduler gives it), and no more than its cgroup's CPU quota allows where one is set.
#pragma once

#include <optional>
#include <string>

namespace mill {

// At least 1.
int usableCores();

// The cores a CPU quota allows, rounded up, or nullopt when none is set: read from the
// cgroup files under `cgroupRoot` ("/sys/fs/cgroup") for the cgroups that `selfCgroup` (the
// text of /proc/self/cgroup) names, the program's own and every one above it.
std::optional<int> quotaCores(const std::string& cgroupRoot, const std::string& selfCgroup);

}  // namespace mill
