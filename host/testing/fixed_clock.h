// A clock for tests and fuzz targets: it shows the time it was set to.
#pragma once

#include "host/clock.h"

namespace host {

class FixedClock : public Clock {
 public:
  explicit FixedClock(DateTime t = {}) : time(t) {}
  DateTime now() override { return time; }
  DateTime time;
};

}  // namespace host
