// A run in the background on Windows: the test build of the program, which
// reports its stop and its waits for locks into files of the run's own
// (host/fault_layer.h). A stop suspends one thread of the run, whose suspend
// count tells the test that it is suspended indeed; ResumeThread lets it go on.
#include <windows.h>

#include <string>

#include "host/testing/background.h"
#include "host/testing/process_win32.h"
#include "host/testing/scratch.h"

namespace testing_support {

struct BackgroundRun::Process {
  ScratchDir reports;
  WindowsRun run;
  RunResult result;
  HANDLE stopped_thread = nullptr;
  bool ended = false, killed = false;
};

namespace {

// The text of a report once its line is written whole; "" before.
std::string report_line(const std::string& path) {
  const std::string text = read_file(path);
  return !text.empty() && text.back() == '\n' ? text : "";
}

}  // namespace

BackgroundRun::BackgroundRun(const std::string& name, const std::vector<std::string>& args,
                             const RunOptions& options)
    : process_(new Process), timeout_seconds_(options.timeout_seconds) {
  RunOptions reporting = options;
  reporting.fault_layer = true;
  reporting.env["TORVEL_STOP_REPORT"] = process_->reports.at("stopped");
  reporting.env["TORVEL_LOCK_REPORT"] = process_->reports.at("waiting");
  process_->run = start_run(name, args, reporting, &process_->result);
}

BackgroundRun::~BackgroundRun() {
  if (process_->stopped_thread != nullptr) CloseHandle(process_->stopped_thread);
  if (process_->run.process == nullptr) return;
  if (!ended()) {
    TerminateProcess(process_->run.process, 137);
    WaitForSingleObject(process_->run.process, INFINITE);
  }
  finish_run(&process_->run, true, true);
}

bool BackgroundRun::ended() {
  if (!process_->ended) {
    process_->ended = WaitForSingleObject(process_->run.process, 0) == WAIT_OBJECT_0;
  }
  return process_->ended;
}

// The stopped thread, once the report names it; then stopped when its
// suspend count, read by suspending it once more, is above 0.
bool BackgroundRun::stopped_now() {
  Process& p = *process_;
  if (p.stopped_thread == nullptr) {
    const std::string line = report_line(p.reports.at("stopped"));
    if (line.rfind("stopped ", 0) != 0) return false;
    const DWORD id = std::stoul(line.substr(8));
    p.stopped_thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, id);
    if (p.stopped_thread == nullptr) return false;
  }
  const DWORD before = SuspendThread(p.stopped_thread);
  if (before == static_cast<DWORD>(-1)) return false;
  ResumeThread(p.stopped_thread);
  return before > 0;
}

bool BackgroundRun::waits_for_lock_now() {
  return report_line(process_->reports.at("waiting")).rfind("waiting ", 0) == 0;
}

void BackgroundRun::resume() {
  if (process_->stopped_thread != nullptr) ResumeThread(process_->stopped_thread);
}

void BackgroundRun::kill() {
  if (TerminateProcess(process_->run.process, 137)) process_->killed = true;
}

RunResult BackgroundRun::finish() {
  Process& p = *process_;
  if (p.run.process == nullptr) return p.result;
  const DWORD wait_ms = static_cast<DWORD>(timeout_seconds_) * 1000;
  const bool in_time = WaitForSingleObject(p.run.process, wait_ms) == WAIT_OBJECT_0;
  if (!in_time) {
    TerminateProcess(p.run.process, 137);
    WaitForSingleObject(p.run.process, INFINITE);
  }
  p.ended = true;
  p.result.exit_code = finish_run(&p.run, !in_time || p.killed, true);
  return p.result;
}

}  // namespace testing_support
