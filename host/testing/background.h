// A built program run in the background, for whole-program tests of runs at
// the same time: one run stops itself at a known point (stopping_at in
// process.h) while another goes, and then goes on.
//
// On POSIX the stop is the process's SIGSTOP, seen through waitpid, and a wait
// for a lock is the kernel's, seen in /proc/locks. On Windows the test build
// runs, which reports its stop (the id of the thread that suspends itself) and
// each lock it is about to wait for into files of the run's own
// (TORVEL_STOP_REPORT, TORVEL_LOCK_REPORT in host/fault_layer.h); the stopped
// thread is seen suspended by its suspend count and resumed by ResumeThread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/testing/process.h"

namespace testing_support {

class BackgroundRun {
 public:
  // Starts the program; threads of its own feed options.input and collect
  // its output.
  BackgroundRun(const std::string& name, const std::vector<std::string>& args,
                const RunOptions& options);
  // A run that still goes is killed.
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // True once the run has stopped itself; false when it ended instead, or did
  // neither within the timeout of its options.
  bool wait_stopped();
  // True once the run waits for a lock (an advisory lock, a directory's run
  // lock) that another process holds; false when it ended instead, or did
  // neither within the timeout.
  bool wait_blocked_on_lock();
  // True once the run has ended (within the timeout).
  bool wait_ended();
  void resume();  // of a stopped run
  void kill();    // at once, as SIGKILL does
  // Waits for the end (resume a stopped run first): the exit code (-1 when
  // killed) and everything it wrote.
  RunResult finish();

 private:
  struct Process;  // the platform's own (background_posix.cpp, background_win32.cpp)

  // Polls until done() holds (true) or the run has ended without it or the
  // timeout has passed (false).
  bool poll_until(const std::function<bool()>& done);
  bool stopped_now();
  bool waits_for_lock_now();
  bool ended();  // true once the run has ended

  std::unique_ptr<Process> process_;
  int timeout_seconds_;
};

}  // namespace testing_support
