// How many processors the program may keep busy: the basis of every choice of
// worker threads, so that a run confined to a few processors (taskset, a
// container's quota) does not start threads for the whole machine.
#pragma once

#include <cstddef>
#include <string_view>

namespace host {

// The processors this process may run on: the processors of its affinity mask,
// cut to its cgroup's processor quota where one is set; at least 1. A quota that
// cannot be read counts as none (the affinity mask alone).
size_t usable_processors();

// The processors a cgroup v2 quota ("cpu.max": "max 100000" or "150000 100000")
// gives, rounded up; 0 when the text sets no limit or cannot be read.
size_t processors_of_quota(std::string_view cpu_max);

}  // namespace host
