// The host's clock: local date and time in whole seconds.
#pragma once

#include <ctime>

namespace host {

struct DateTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local date and time now, hundredths dropped.
  virtual DateTime now() = 0;
};

// The host's local clock.
Clock& real_clock();
// The host's local date and time of t (the platform's own call).
std::tm local_time(std::time_t t);
// The clock in use: the real one unless a test installed another.
Clock& clock();
void set_clock(Clock* c);

}  // namespace host
