// The kill-point and fault layer: the settings, the count of the calls, the
// report, and the clock that stands still.
#include "host/fault_layer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "host/clock.h"
#include "host/fault_layer_parts.h"
#include "host/host_path.h"
#include "host/terminal.h"

namespace host {

namespace {

// An unset variable and text that is no number both give 0, which means off, as calls are numbered
// from 1.
long number(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atol(text) : 0;
}

std::string text(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The errors without a case of their own, EIO among them, become kIo.
Err from_errno(long e) {
  switch (e) {
    case ENOSPC:
      return Err::kNoSpace;
    case ENOENT:
      return Err::kNotFound;
    case EACCES:
      return Err::kAccessDenied;
    default:
      return Err::kIo;
  }
}

}  // namespace

FaultSettings FaultSettings::from_environment() {
  FaultSettings s;
  s.every_call = number("TORVEL_EVERY_CALL") != 0;
  s.kill_at = number("TORVEL_KILL_AT");
  s.stop_at = number("TORVEL_STOP_AT");
  s.fail_at = number("TORVEL_FAIL_AT");
  // Tested for presence first, so that an unset variable leaves the default kIo in place.
  if (std::getenv("TORVEL_FAIL_ERRNO") != nullptr) {
    s.fail_with = from_errno(number("TORVEL_FAIL_ERRNO"));
  }
  s.report_path = text("TORVEL_KILL_COUNT_FILE");
  s.stop_report = text("TORVEL_STOP_REPORT");
  s.lock_report = text("TORVEL_LOCK_REPORT");
  s.sweep_root = text("TORVEL_SWEEP_ROOT");
  s.fake_time = text("TORVEL_FAKE_TIME");
  return s;
}

// stop_report, sweep_root and fail_with are left out: they only refine another setting and ask for
// nothing by themselves.
bool FaultSettings::active() const {
  return every_call || kill_at > 0 || stop_at > 0 || fail_at > 0 || !report_path.empty() ||
         !lock_report.empty() || !fake_time.empty();
}

CallCounter::CallCounter(const FaultSettings& settings, FileSystem& host)
    : settings_(settings), host_(host), kinds_(kKept) {}

bool CallCounter::count(CallKind kind, Err* err) {
  // A call that is not counted takes no number, so the same N names another call when every_call
  // is set.
  if (!settings_.every_call && !kind_info(kind).changes) return true;
  // fetch_add gives the value before the addition, so the first call gets 1, and calls from
  // several threads get different numbers.
  const long n = calls_.fetch_add(1) + 1;
  // Calls beyond kKept still count and can still be killed, stopped or failed; only their kinds
  // are not kept.
  if (n <= kKept) kinds_[static_cast<size_t>(n - 1)] = static_cast<unsigned char>(kind);
  // This runs before the caller passes the call to the host, so the disk holds the effect of calls
  // up to n - 1 only.
  if (n == settings_.kill_at) end_process_now();
  if (n == settings_.stop_at) {
    // The line must be written first, as nothing more runs here once the stop takes hold. After
    // the process goes on, the same call can still be made to fail below.
    if (!settings_.stop_report.empty()) {
      write_file(settings_.stop_report, "stopped " + std::to_string(stopping_id()) + "\n");
    }
    stop_process();
  }
  if (n != settings_.fail_at) return true;
  *err = settings_.fail_with;
  return false;
}

// The path as an absolute one without "." and "..", for the check.
std::string CallCounter::normal(const std::string& path) {
  std::string full = path;
  if (!is_absolute_host_path(path)) {
    std::string cwd;
    Err err = Err::kOk;
    // Without a current directory the path is used as it was given.
    if (!host_.current_dir(&cwd, &err)) return path;
    full = join_path(cwd, path);
  }
  const std::vector<std::string> given = split_host_path(full);
  // A drive ("C:") stays first.
  const size_t floor = !given.empty() && given[0].size() == 2 && given[0][1] == ':' ? 1 : 0;
  std::vector<std::string> parts;
  for (const std::string& part : given) {
    if (part == "..") {
      // A ".." at the top is dropped: "C:", "..", "x" becomes "C:", "x", and "a", "..", "..", "b"
      // becomes "b".
      if (parts.size() > floor) parts.pop_back();
    } else if (part != "." && !part.empty()) {
      parts.push_back(part);
    }
  }
  return join_host_path(parts, parts.size());
}

void CallCounter::check(const std::string& path) {
  if (settings_.sweep_root.empty()) return;
  const std::string full = normal(path);
  // Both sides are normalised, so a path that leaves the root through ".." is not taken as lying
  // under it. A path outside is only noted; the call itself goes on.
  if (lies_under(full, normal(settings_.sweep_root))) return;
  // Held only for the append, after the path work and its host calls are done, since several
  // threads may add to the list.
  const std::lock_guard<std::mutex> hold(lock_);
  outside_.push_back(full);
}

void CallCounter::write_report() {
  if (settings_.report_path.empty()) return;
  const long n = calls_.load();
  std::string out = "calls " + std::to_string(n) + "\n";
  // The first line gives the full count, but at most kKept kinds follow it.
  for (long i = 0; i < n && i < kKept; ++i) {
    out += std::string("call ") + kind_info(static_cast<CallKind>(kinds_[i])).name + "\n";
  }
  {
    const std::lock_guard<std::mutex> hold(lock_);
    for (const std::string& p : outside_) out += "outside " + p + "\n";
  }
  write_file(settings_.report_path, out);
}

void CallCounter::note_lock_wait(const std::string& path) {
  write_file(settings_.lock_report, "waiting " + path + "\n");
}

// A report goes through the host's file system itself, uncounted; one that
// cannot be written is missing, which the test that asked for it notices.
void CallCounter::write_file(const std::string& path, const std::string& text) {
  Err err = Err::kOk;
  const int h = host_.create(path, &err);
  if (h < 0) return;
  host_.write_at(h, 0, text.data(), text.size(), &err);
  host_.close(h, &err);
}

namespace {

// The clock that stands still at a local time, as the host's clock gives it
// (a time that does not exist, such as February 30, is normalised as the host
// normalises it).
class StillClock : public Clock {
 public:
  explicit StillClock(const DateTime& at) : at_(at) {}
  DateTime now() override { return at_; }

 private:
  DateTime at_;
};

bool read_time(const std::string& text, DateTime* out) {
  std::tm t{};
  char rest = 0;
  // The extra %c catches text after the seconds: it makes the count 7, and a missing field makes
  // it less than 6, so both are refused.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &t.tm_year, &t.tm_mon, &t.tm_mday,
                  &t.tm_hour, &t.tm_min, &t.tm_sec, &rest) != 6) {
    return false;
  }
  // std::tm counts years from 1900 and months from 0: year 1999 is stored as 99 and month 2 as 1.
  // With February 30 of a leap year, mktime then arrives at March 1.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  // A negative value leaves it to mktime to find out whether summer time holds at that moment.
  t.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&t);
  if (seconds == static_cast<std::time_t>(-1)) return false;
  const std::tm local = local_time(seconds);
  *out = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
  return true;
}

// An atexit function takes no argument, so the report finds the counter here.
CallCounter* g_counter = nullptr;

void write_report_at_exit() {
  g_counter->write_report();
}

}  // namespace

void install_fault_layer(const FaultSettings& settings) {
  if (!settings.active()) return;
  // Never freed: the layer stays until the very end of the process.
  g_counter = new CallCounter(settings, real_filesystem());
  // File system and terminal share one counter, so key reads and file calls are numbered in a
  // single sequence.
  set_filesystem(new FaultFileSystem(*g_counter, real_filesystem()));
  set_terminal(new FaultTerminal(*g_counter, real_terminal()));
  DateTime at;
  // A time that cannot be read leaves the host's clock in use.
  if (!settings.fake_time.empty() && read_time(settings.fake_time, &at)) {
    set_clock(new StillClock(at));
  }
  // Exit functions run in reverse order of registration. Work registered later, such as the hook
  // of an ExitGuard first made during the run, is therefore done before the report and counted in
  // it. A process ended by kill_at writes none.
  std::atexit(write_report_at_exit);
}

}  // namespace host
