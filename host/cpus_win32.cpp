// The processors of this process on Windows: its affinity mask (a job's
// processor limits show in it). Windows has no cgroup quota.
#include <windows.h>

#include <bit>
#include <thread>

#include "host/cpus.h"

namespace host {

size_t usable_processors() {
  DWORD_PTR process_mask = 0, system_mask = 0;
  size_t n = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) {
    n = static_cast<size_t>(std::popcount(static_cast<unsigned long long>(process_mask)));
  }
  if (n == 0) n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

}  // namespace host
