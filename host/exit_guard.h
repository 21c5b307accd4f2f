// Work that must be done when a program ends in the middle of a run: a
// Ctrl-Break, console::exit_program or console::fatal end the process with
// std::exit, which does not unwind the stack, so a run's files would be left
// as they stand. A guard made by the run says what to do with them then.
#pragma once

#include <functional>

namespace host {

// While it lives, action runs once when the process exits (std::exit, also
// after a return from main). Guards run newest first. Make it after the file
// layer is in use (host::filesystem()), so that the layer is still there at
// exit. One thread.
class ExitGuard {
 public:
  explicit ExitGuard(std::function<void()> action);
  ~ExitGuard();
  ExitGuard(const ExitGuard&) = delete;
  ExitGuard& operator=(const ExitGuard&) = delete;

 private:
  friend void run_exit_guards();
  std::function<void()> action_;
};

// Runs the actions of the guards that live, newest first, and forgets them.
void run_exit_guards();

}  // namespace host
