#include <sched.h>

#include <algorithm>
#include <charconv>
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

size_t processors_of_quota(std::string_view cpu_max) {
  const size_t blank = cpu_max.find(' ');
  if (blank == std::string_view::npos) return 0;
  const std::string_view quota_text = cpu_max.substr(0, blank);
  std::string_view period_text = cpu_max.substr(blank + 1);
  while (!period_text.empty() && (period_text.back() == '\n' || period_text.back() == ' ')) {
    period_text.remove_suffix(1);
  }
  uint64_t quota = 0;
  uint64_t period = 0;
  const auto q = std::from_chars(quota_text.data(), quota_text.data() + quota_text.size(), quota);
  const auto p =
      std::from_chars(period_text.data(), period_text.data() + period_text.size(), period);
  if (q.ec != std::errc() || q.ptr != quota_text.data() + quota_text.size() ||
      p.ec != std::errc() || p.ptr != period_text.data() + period_text.size() || quota == 0 ||
      period == 0) {
    return 0;  // "max" (no limit) or text that is not a quota
  }
  return static_cast<size_t>((quota + period - 1) / period);
}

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
