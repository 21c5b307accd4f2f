// The host's local clock on Windows.
#include <ctime>

#include "host/clock.h"

namespace host {
namespace {

class LocalClock : public Clock {
 public:
  DateTime now() override {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_s(&tm, &t);
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  }
};

}  // namespace

Clock& real_clock() {
  static LocalClock c;
  return c;
}

}  // namespace host
