#include "host/testing/background.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

namespace testing_support {
namespace {

// True when /proc/locks shows pid waiting for a lock: a line "N: -> FLOCK
// ADVISORY WRITE pid dev:inode ...".
bool waits_for_lock(int pid) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, arrow, kind, advisory, mode, holder;
    fields >> number >> arrow >> kind >> advisory >> mode >> holder;
    if (arrow == "->" && holder == std::to_string(pid)) return true;
  }
  return false;
}

}  // namespace

BackgroundRun::BackgroundRun(const std::string& name, const std::vector<std::string>& args,
                             const RunOptions& options)
    : program_(start_program(name, args, options)), timeout_seconds_(options.timeout_seconds) {
  collector_ = std::thread([this, input = options.input] {
    collect_output(program_, input, timeout_seconds_, &result_);
  });
}

BackgroundRun::~BackgroundRun() {
  if (!reaped_) {
    ::kill(program_.pid, SIGKILL);
    waitpid(program_.pid, nullptr, 0);
  }
  if (collector_.joinable()) collector_.join();
}

bool BackgroundRun::ended() {
  if (reaped_) return true;
  int status = 0;
  if (waitpid(program_.pid, &status, WNOHANG) != program_.pid) return false;
  reaped_ = true;
  status_ = status;
  return true;
}

namespace {

// Polls until done() or ended() holds, or the timeout passes; true for done.
bool poll_until(int timeout_seconds, const std::function<bool()>& done,
                const std::function<bool()>& ended) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    if (ended()) return false;
    usleep(2000);
  }
  return false;
}

}  // namespace

bool BackgroundRun::wait_stopped() {
  return poll_until(
      timeout_seconds_,
      [this] {
        int status = 0;
        const pid_t r = waitpid(program_.pid, &status, WNOHANG | WUNTRACED);
        if (r != program_.pid) return false;
        if (WIFSTOPPED(status)) return true;
        reaped_ = true;
        status_ = status;
        return false;
      },
      [this] { return reaped_; });
}

bool BackgroundRun::wait_blocked_on_lock() {
  return poll_until(
      timeout_seconds_, [this] { return waits_for_lock(program_.pid); },
      [this] { return ended(); });
}

bool BackgroundRun::wait_ended() {
  return poll_until(
      timeout_seconds_, [this] { return ended(); }, [] { return false; });
}

void BackgroundRun::resume() {
  ::kill(program_.pid, SIGCONT);
}

void BackgroundRun::kill() {
  ::kill(program_.pid, SIGKILL);
}

RunResult BackgroundRun::finish() {
  if (collector_.joinable()) collector_.join();
  if (!reaped_) {
    result_.exit_code = wait_exit(program_.pid, timeout_seconds_);
    reaped_ = true;
  } else {
    result_.exit_code = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  return result_;
}

}  // namespace testing_support
