// Runs a built program as a process, for whole-program tests.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct RunOptions {
  std::string cwd;                         // working directory ("" = inherit)
  std::map<std::string, std::string> env;  // added to a clean environment
  std::string input;                       // standard input (a pipe)
  // Standard input is the write end of its pipe instead: every read of it
  // fails (input is then not fed).
  bool input_unreadable = false;
  // Standard output is a pipe whose reader has gone before the program
  // starts (a pager that was quit): every write to it fails.
  bool output_gone = false;
  // Local time, "YYYY-MM-DD hh:mm:ss", at which the clock stands still (the
  // test build of the program, host/fault_layer.h). Empty: the real clock.
  std::string fake_time;
  // Runs the test build of the program, with the kill-point and fault layer
  // (host/fault_layer.h), which the TORVEL_ variables of env drive.
  bool fault_layer = false;
  int timeout_seconds = 60;
  // A command that runs the program (with its full path and args behind it),
  // such as {"/usr/bin/setpriv", "--reuid=65534", ...}. Empty: run it directly.
  std::vector<std::string> launcher;
  // When above 0, the program is killed with SIGKILL that many microseconds
  // after it was started (if it still runs).
  long kill_after_us = 0;
};

struct RunResult {
  int exit_code = -1;  // -1 when the program did not exit normally
  std::string out;     // standard output
  std::string err;     // standard error
};

// The path of a built program (TORVEL_BIN_DIR/name).
std::string program_path(const std::string& name);
// The path of the program that a run with these options starts: the test
// build (TORVEL_BIN_DIR/fault-layer/name) for a fault layer or a fake time.
std::string program_path(const std::string& name, const RunOptions& options);

// Runs the program with args. The environment holds only PATH, HOME,
// TERM=dumb and the entries of options.env.
RunResult run_program(const std::string& name, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// A program started with its standard input, output and error on pipes.
struct StartedProgram {
  int pid = -1;
  int in = -1, out = -1, err = -1;  // the parent's ends
};
StartedProgram start_program(const std::string& name, const std::vector<std::string>& args,
                             const RunOptions& options);
// Feeds input to the program and collects both outputs until they end (or
// nothing comes for timeout_seconds); closes the three pipes.
void collect_output(StartedProgram& p, const std::string& input, int timeout_seconds,
                    RunResult* result);
// Waits for the program's end: its exit code, -1 when it did not exit
// normally or was killed after timeout_seconds.
int wait_exit(int pid, int timeout_seconds);

// One step of a pseudo-terminal session: wait until the output so far holds
// wait_for (if not empty), then type send.
struct PtyStep {
  std::string wait_for;
  std::string send;
};

// Runs the program on a pseudo-terminal (standard input and output both), with
// TERM=xterm unless options.env says otherwise, through options.launcher if any. out holds
// everything the terminal showed.
RunResult run_on_pty(const std::string& name, const std::vector<std::string>& args,
                     const std::vector<PtyStep>& steps, const RunOptions& options = {});

// Kill points (the test build's kill-point and fault layer, also with
// fake_time): the number of changes to files that a whole run makes, with
// that run's result; and a run killed with SIGKILL just before change `at`
// (from 1).
long count_changes(const std::string& name, const std::vector<std::string>& args,
                   const RunOptions& options, RunResult* result);
RunResult run_killed_at(const std::string& name, const std::vector<std::string>& args,
                        const RunOptions& options, long at);
// A run in which change `at` is not made but fails with error_number (EIO,
// ENOSPC), as the host would report it.
RunResult run_failing_at(const std::string& name, const std::vector<std::string>& args,
                         const RunOptions& options, long at, int error_number);

// Every file call and key read of a whole run (TORVEL_EVERY_CALL in
// host/fault_layer.h): the kind of each call in order ("open", "read", "stat", ...), and the paths
// outside the tree `root` that the run tried to change.
struct CallReport {
  std::vector<std::string> calls;
  std::vector<std::string> outside;
};
// A run with call `at` (from 1; 0 for none) failing with error_number.
RunResult run_counting_calls(const std::string& name, const std::vector<std::string>& args,
                             const RunOptions& options, const std::string& root, long at,
                             int error_number, CallReport* report);
// The options of a run that stops itself (TORVEL_STOP_AT, host/fault_layer.h)
// just before call `at` (from 1) of the kill-point layer: of every file call (every_call, the
// kinds that run_counting_calls reports), or of the changes only.
RunOptions stopping_at(RunOptions options, long at, bool every_call);

// The kill points to try in a run of that many changes: TORVEL_CRASH_KILLS of
// them (default 40) spread evenly from the first to the last, or every one.
std::vector<long> kill_points(long changes);

}  // namespace testing_support
