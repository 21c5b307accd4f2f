#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "host/cpus.h"

namespace host {
namespace {

// The whole first line of a small kernel file, "" when it cannot be read.
std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  return line;
}

// The smallest quota set on the cgroup of this process or any cgroup above it
// (each limits the processes below); 0 for none.
size_t cgroup_quota() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  std::string group;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) == 0) group = line.substr(3);  // the unified hierarchy
  }
  if (group.empty()) return 0;
  size_t best = 0;
  for (;;) {
    const size_t n = processors_of_quota(first_line("/sys/fs/cgroup" + group + "/cpu.max"));
    if (n != 0 && (best == 0 || n < best)) best = n;
    if (group.empty() || group == "/") break;
    const size_t slash = group.rfind('/');
    group = slash == std::string::npos ? std::string() : group.substr(0, slash);
  }
  return best;
}

}  // namespace

size_t usable_processors() {
  size_t n = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<size_t>(CPU_COUNT(&set));
  if (n == 0) n = std::thread::hardware_concurrency();
  const size_t quota = cgroup_quota();
  if (quota != 0) n = std::min(n, quota);
  return std::max<size_t>(n, 1);
}

}  // namespace host
