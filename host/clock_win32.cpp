// The host's local time on a Windows host.
#include "host/clock.h"

namespace host {

std::tm local_time(std::time_t t) {
  std::tm tm{};
  localtime_s(&tm, &t);
  return tm;
}

}  // namespace host
