#include <ctime>

#include "host/clock.h"

namespace host {
namespace {

class LocalClock : public Clock {
 public:
  DateTime now() override {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  }
};

Clock* g_clock = nullptr;

}  // namespace

Clock& real_clock() {
  static LocalClock c;
  return c;
}

Clock& clock() { return g_clock != nullptr ? *g_clock : real_clock(); }

void set_clock(Clock* c) { g_clock = c; }

}  // namespace host
