// A built program run in the background, for whole-program tests of runs at
// the same time: one run stops itself at a known point (stopping_at in
// process.h) while another goes, and then goes on.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "host/testing/process.h"

namespace testing_support {

class BackgroundRun {
 public:
  // Starts the program; a thread of its own feeds options.input and collects
  // its output.
  BackgroundRun(const std::string& name, const std::vector<std::string>& args,
                const RunOptions& options);
  // A run that still goes is killed.
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  int pid() const { return program_.pid; }
  // True once the run has stopped itself (SIGSTOP); false when it ended
  // instead, or did neither within the timeout of its options.
  bool wait_stopped();
  // True once the run waits for an advisory lock (flock) that another
  // process holds, as /proc/locks shows; false when it ended instead, or did
  // neither within the timeout.
  bool wait_blocked_on_lock();
  // True once the run has ended (within the timeout).
  bool wait_ended();
  void resume();  // SIGCONT
  void kill();    // SIGKILL
  // Waits for the end (resume a stopped run first): the exit code (-1 when
  // killed) and everything it wrote.
  RunResult finish();

 private:
  // Reaps the run when it has ended; true then.
  bool ended();

  StartedProgram program_;
  int timeout_seconds_;
  RunResult result_;
  std::thread collector_;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace testing_support
