// A run in the background on a POSIX host: a child process, stopped by its
// own SIGSTOP and seen so through waitpid, waiting for a lock as /proc/locks
// shows.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "host/testing/background.h"

namespace testing_support {

// The collector thread works on program and result through a raw pointer, so this must stay alive
// until that thread is joined.
struct BackgroundRun::Process {
  StartedProgram program;
  RunResult result;
  std::thread collector;
  // Set once the run's end has been collected, which works a single time; afterwards the system
  // may give the pid to another process.
  bool reaped = false;
  int status = 0;
};

namespace {

// True when /proc/locks shows pid waiting for a lock: a line "N: -> FLOCK
// ADVISORY WRITE pid dev:inode ...".
bool waits_for_lock(int pid) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, arrow, kind, advisory, mode, holder;
    // A waiting line such as "1: -> FLOCK ADVISORY WRITE 4242 ..." has the arrow second and the
    // pid sixth. A held lock has no arrow, so its kind comes second and the line does not match.
    fields >> number >> arrow >> kind >> advisory >> mode >> holder;
    if (arrow == "->" && holder == std::to_string(pid)) return true;
  }
  return false;
}

}  // namespace

BackgroundRun::BackgroundRun(const std::string& name, const std::vector<std::string>& args,
                             const RunOptions& options)
    : process_(new Process), timeout_seconds_(options.timeout_seconds) {
  process_->program = start_program(name, args, options);
  // Started last, as the thread uses program and timeout_seconds_.
  process_->collector = std::thread([p = process_.get(), input = options.input, this] {
    collect_output(p->program, input, timeout_seconds_, &p->result);
  });
}

BackgroundRun::~BackgroundRun() {
  // The kill comes before the join, so that the collector need not wait on a live run.
  if (!process_->reaped) {
    ::kill(process_->program.pid, SIGKILL);
    waitpid(process_->program.pid, nullptr, 0);
  }
  if (process_->collector.joinable()) process_->collector.join();
}

bool BackgroundRun::ended() {
  if (process_->reaped) return true;
  int status = 0;
  // Without WUNTRACED a stop is not reported here but left for stopped_now(), as poll_until calls
  // both in turn.
  if (waitpid(process_->program.pid, &status, WNOHANG) != process_->program.pid) return false;
  process_->reaped = true;
  process_->status = status;
  return true;
}

bool BackgroundRun::stopped_now() {
  if (process_->reaped) return false;
  int status = 0;
  if (waitpid(process_->program.pid, &status, WNOHANG | WUNTRACED) != process_->program.pid) {
    return false;
  }
  // waitpid tells each stop once: asked again about the same stop, this gives false. Any other
  // status is the end, kept because it cannot be fetched twice.
  if (WIFSTOPPED(status)) return true;
  process_->reaped = true;
  process_->status = status;
  return false;
}

bool BackgroundRun::waits_for_lock_now() {
  return waits_for_lock(process_->program.pid);
}

void BackgroundRun::resume() {
  ::kill(process_->program.pid, SIGCONT);
}

void BackgroundRun::kill() {
  ::kill(process_->program.pid, SIGKILL);
}

RunResult BackgroundRun::finish() {
  Process& p = *process_;
  if (p.collector.joinable()) p.collector.join();
  if (!p.reaped) {
    p.result.exit_code = wait_exit(p.program.pid, timeout_seconds_);
    p.reaped = true;
  } else {
    // A run that exits with 3 gives 3; one ended by SIGKILL has no exit code and gives -1.
    p.result.exit_code = WIFEXITED(p.status) ? WEXITSTATUS(p.status) : -1;
  }
  return p.result;
}

}  // namespace testing_support
