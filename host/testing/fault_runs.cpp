// Runs of the programs' test build with the fault layer (host/fault_layer.h):
// counted, killed, failed or stopped at a call, with the layer's report read
// back. The same on every host; the launcher is the platform's.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/testing/process.h"
#include "host/testing/scratch.h"

namespace testing_support {
namespace {

RunOptions with_kill_point(RunOptions options) {
  options.fault_layer = true;
  return options;
}

// A run with the kill-point layer reporting into a file; the report's text.
RunResult run_reporting(const std::string& name, const std::vector<std::string>& args,
                        RunOptions options, std::string* report) {
  // The report gets a scratch directory of its own, apart from the files that the program works
  // on.
  const ScratchDir dir;
  const std::string report_file = dir.at("calls");
  options.env["TORVEL_KILL_COUNT_FILE"] = report_file;
  RunResult result = run_program(name, args, with_kill_point(options));
  *report = read_file(report_file);
  return result;
}

}  // namespace

long count_changes(const std::string& name, const std::vector<std::string>& args,
                   const RunOptions& options, RunResult* result) {
  std::string report;
  *result = run_reporting(name, args, options, &report);
  // The number starts after the six characters of "calls ", and atol stops at the line's end:
  // "calls 37" gives 37. A report that does not begin so counts as 0.
  return report.rfind("calls ", 0) == 0 ? atol(report.c_str() + 6) : 0;
}

RunResult run_counting_calls(const std::string& name, const std::vector<std::string>& args,
                             const RunOptions& options, const std::string& root, long at,
                             int error_number, CallReport* report) {
  RunOptions counting = options;
  counting.env["TORVEL_EVERY_CALL"] = "1";
  counting.env["TORVEL_SWEEP_ROOT"] = root;
  // Calls are numbered from 1, so an `at` of 0 makes a run that only counts and fails nothing.
  if (at > 0) {
    counting.env["TORVEL_FAIL_AT"] = std::to_string(at);
    counting.env["TORVEL_FAIL_ERRNO"] = std::to_string(error_number);
  }
  std::string text;
  const RunResult result = run_reporting(name, args, counting, &text);
  *report = {};
  size_t line = 0;
  while (line < text.size()) {
    size_t end = text.find('\n', line);
    // A last line without a newline is still taken, and the step past its end then stops the loop.
    if (end == std::string::npos) end = text.size();
    const std::string l = text.substr(line, end - line);
    // The space in the prefix keeps the leading "calls N" line out of the list: "call write" adds
    // "write", while "calls 37" does not match.
    if (l.rfind("call ", 0) == 0) report->calls.push_back(l.substr(5));
    if (l.rfind("outside ", 0) == 0) report->outside.push_back(l.substr(8));
    line = end + 1;
  }
  return result;
}

RunResult run_killed_at(const std::string& name, const std::vector<std::string>& args,
                        const RunOptions& options, long at) {
  RunOptions killing = with_kill_point(options);
  // The number counts the same calls as count_changes does with the same options. A number past
  // the run's last call kills nothing.
  killing.env["TORVEL_KILL_AT"] = std::to_string(at);
  return run_program(name, args, killing);
}

RunResult run_failing_at(const std::string& name, const std::vector<std::string>& args,
                         const RunOptions& options, long at, int error_number) {
  RunOptions failing = with_kill_point(options);
  failing.env["TORVEL_FAIL_AT"] = std::to_string(at);
  failing.env["TORVEL_FAIL_ERRNO"] = std::to_string(error_number);
  return run_program(name, args, failing);
}

// Only prepares the options: the caller starts the program itself and can act while it is stopped.
// With every_call the number `at` counts all file calls, otherwise only the changing ones.
RunOptions stopping_at(RunOptions options, long at, bool every_call) {
  options = with_kill_point(options);
  options.env["TORVEL_STOP_AT"] = std::to_string(at);
  if (every_call) options.env["TORVEL_EVERY_CALL"] = "1";
  return options;
}

std::vector<long> kill_points(long changes) {
  const char* setting = getenv("TORVEL_CRASH_KILLS");
  const long wanted = setting != nullptr ? atol(setting) : 40;
  // The upper bound keeps the points distinct, and the lower one gives one point even for a
  // setting or a count of 0.
  const long kills = std::max(1L, std::min(wanted, changes));
  std::vector<long> points;
  for (long i = 0; i < kills; ++i) {
    // The first point is call 1 and the last is call `changes`: 40 kills over 100 changes give 1,
    // 3, 6 and so on up to 100. Multiplying before dividing makes the end exact, and a single kill
    // is handled apart because it would divide by zero.
    points.push_back(kills == 1 ? 1 : 1 + i * (changes - 1) / (kills - 1));
  }
  return points;
}

}  // namespace testing_support
