// The waits of a run in the background, the same on every host.
#include "host/testing/background.h"

#include <chrono>
#include <thread>

namespace testing_support {

bool BackgroundRun::poll_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds_);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    // What the run did just before its end still counts.
    if (ended()) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool BackgroundRun::wait_stopped() {
  return poll_until([this] { return stopped_now(); });
}

bool BackgroundRun::wait_blocked_on_lock() {
  return poll_until([this] { return waits_for_lock_now(); });
}

bool BackgroundRun::wait_ended() {
  return poll_until([this] { return ended(); });
}

}  // namespace testing_support
