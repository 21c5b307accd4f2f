// Programs run on the test's own Windows console, and what that console showed.
// Under Wine the console draws on a pseudo-terminal that script(1) logs to
// the file TORVEL_CONSOLE_LOG names (script -f, host/CMakeLists.txt); the log
// is read back and drawn as a screen, so that Wine's own cursor moves and
// redraws do not count, only the text and its colours.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/testing/process.h"

namespace testing_support {

// The rows that terminal output leaves on a screen, trailing blanks dropped;
// a line feed also returns the cursor, as a terminal shows it.
// With colours, "{n;m}" stands in front of the first character (not a blank)
// in the SGR colour "n;m" after one in another colour, "{}" for normal.
std::vector<std::string> screen_rows(std::string_view shown, bool colours);

// The console's code page for output, set for the life of the object.
class ConsoleCodePage {
 public:
  explicit ConsoleCodePage(UINT cp);
  ~ConsoleCodePage();
  bool set() const { return set_; }

 private:
  UINT old_;
  bool set_;
};

// A program started on this console, in options.cwd with options.env (TERM
// is xterm unless env says otherwise).
class ConsoleRun {
 public:
  ConsoleRun(const std::string& name, const std::vector<std::string>& args,
             const RunOptions& options = {});
  ~ConsoleRun();
  ConsoleRun(const ConsoleRun&) = delete;
  ConsoleRun& operator=(const ConsoleRun&) = delete;

  // Waits until the screen since the start holds text; false after 20 s.
  bool wait_shown(const std::string& text);
  bool running() const;
  // Waits for the end: the exit code, -1 when it did not end in time (the
  // program is then ended).
  int wait_exit(int timeout_seconds = 60);
  // What the terminal was sent from the start to the end of the program.
  const std::string& shown() const { return shown_; }

 private:
  std::string log_since_start() const;

  HANDLE process_ = nullptr;
  std::string begin_, end_;
  std::string shown_;
};

// Types characters into the console's input, each key pressed and let go.
void type_keys(const std::wstring& keys);
// Ctrl-C for every process of the console (this test ignores it).
bool press_ctrl_c();

}  // namespace testing_support
