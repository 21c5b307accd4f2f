// The parts of the processor count that are the same on every host.
#include "host/cpus.h"

#include <charconv>
#include <cstdint>

namespace host {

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

}  // namespace host
