// The host's local time on a POSIX host.
#include "host/clock.h"

namespace host {

std::tm local_time(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace host
