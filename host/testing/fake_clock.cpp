// A library for LD_PRELOAD in whole-program tests: with TORVEL_FAKE_TIME set to
// a local time "YYYY-MM-DD hh:mm:ss", the wall clock (time, gettimeofday and
// clock_gettime of CLOCK_REALTIME) stands still at that time, so that a test
// can run a program on any date, also past 2038. The other clocks, such as the
// monotonic one that timeouts use, keep running. Without the variable, or with
// a time that cannot be read, every call goes to the C library.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

namespace {

// The fake time in seconds since 1970, or -1 for the real clock.
time_t FakeSeconds() {
  static const time_t seconds = [] {
    const char* text = getenv("TORVEL_FAKE_TIME");
    tm t = {};
    char rest = 0;
    if (text == nullptr || sscanf(text, "%d-%d-%d %d:%d:%d%c", &t.tm_year, &t.tm_mon, &t.tm_mday,
                                  &t.tm_hour, &t.tm_min, &t.tm_sec, &rest) != 6) {
      return static_cast<time_t>(-1);
    }
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    t.tm_isdst = -1;
    return mktime(&t);
  }();
  return seconds;
}

bool IsWallClock(clockid_t clock) {
  return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
}

}  // namespace

extern "C" {

time_t time(time_t* out) noexcept {
  time_t now = FakeSeconds();
  if (now == -1) {
    timespec ts;
    static auto real =
        reinterpret_cast<int (*)(clockid_t, timespec*)>(dlsym(RTLD_NEXT, "clock_gettime"));
    now = real(CLOCK_REALTIME, &ts) == 0 ? ts.tv_sec : -1;
  }
  if (out != nullptr) *out = now;
  return now;
}

int clock_gettime(clockid_t clock, timespec* ts) noexcept {
  if (IsWallClock(clock) && FakeSeconds() != -1) {
    ts->tv_sec = FakeSeconds();
    ts->tv_nsec = 0;
    return 0;
  }
  static auto real =
      reinterpret_cast<int (*)(clockid_t, timespec*)>(dlsym(RTLD_NEXT, "clock_gettime"));
  return real(clock, ts);
}

int gettimeofday(timeval* tv, void* tz) noexcept {
  if (FakeSeconds() != -1) {
    tv->tv_sec = FakeSeconds();
    tv->tv_usec = 0;
    return 0;
  }
  static auto real = reinterpret_cast<int (*)(timeval*, void*)>(dlsym(RTLD_NEXT, "gettimeofday"));
  return real(tv, tz);
}

}  // extern "C"
