// The clock in use: the host's own unless a test installed another.
#include "host/clock.h"

namespace host {
namespace {

Clock* g_clock = nullptr;

class LocalClock : public Clock {
 public:
  DateTime now() override {
    const std::tm tm = local_time(std::time(nullptr));
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  }
};

}  // namespace

Clock& real_clock() {
  static LocalClock c;
  return c;
}

Clock& clock() {
  return g_clock != nullptr ? *g_clock : real_clock();
}

void set_clock(Clock* c) {
  g_clock = c;
}

}  // namespace host
