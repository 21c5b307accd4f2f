// The programs on a Windows console: what the console showed, as drawn on the
// pseudo-terminal of Wine's console (host/testing/wine_console.h), against
// the same programs with their output redirected.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "host/testing/wine_console.h"
#include "reqtools/stopped_import.h"

namespace {

using testing_support::ConsoleRun;
using testing_support::RunOptions;
using testing_support::screen_rows;

// Ctrl-C is sent to every process of the console, this test's too, which
// takes it and goes on. (Under Wine a process that ignores Ctrl-C altogether
// sends it to nobody.)
BOOL WINAPI TakeBreak(DWORD) {
  return TRUE;
}

class WindowsConsoleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GetConsoleMode(input_, &input_mode_)) << "no console";
    SetConsoleCtrlHandler(TakeBreak, TRUE);
  }
  void TearDown() override { SetConsoleMode(input_, input_mode_); }

  // A Ctrl-C typed while the program reads its key is the key 3; typed
  // before, it would be a signal. The console takes it as a key throughout.
  void TypeCtrlCAsAKey() {
    SetConsoleMode(input_, input_mode_ & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
    testing_support::type_keys(L"\x03");
  }

  HANDLE input_ = GetStdHandle(STD_INPUT_HANDLE);
  DWORD input_mode_ = 0;
};

// Code page 437 text arrives as its characters whatever the console's code
// page: it is written as UTF-16, not as bytes the console would read in its
// own code page.
TEST_F(WindowsConsoleRun, CodePage437TextShowsWhateverTheConsolesCodePage) {
  std::vector<std::string> want;
  for (int row = 128; row < 256; row += 32) {
    std::string line;
    for (int c = row; c < row + 32 && c < 255; ++c) line += static_cast<char>(c);
    want.push_back(cp437::to_utf8(line));
  }
  for (const UINT cp : {437u, 850u, 1252u, 65001u}) {
    SCOPED_TRACE("code page " + std::to_string(cp));
    testing_support::ConsoleCodePage code_page(cp);
    ASSERT_TRUE(code_page.set());
    ConsoleRun run("console_probe", {"cp437"});
    ASSERT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(screen_rows(run.shown(), false), want);
  }
}

// Colours are virtual-terminal sequences on a console that allows them, and
// redirected output is the plain bytes.
TEST_F(WindowsConsoleRun, ColoursOnAConsoleOnlyAndPlainBytesRedirected) {
  const struct {
    const char* name;
    std::map<std::string, std::string> env;
    std::string row;
  } cases[] = {
      {"console", {}, "{0;93}yellow {}\xce\x93"},
      {"TERM=dumb", {{"TERM", "dumb"}}, "yellow \xce\x93"},
      {"NO_COLOR", {{"NO_COLOR", "1"}}, "yellow \xce\x93"},
      {"empty NO_COLOR", {{"NO_COLOR", ""}}, "{0;93}yellow {}\xce\x93"},
  };
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode_before = 0, mode_after = 0;
  ASSERT_TRUE(GetConsoleMode(output, &mode_before));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions o;
    o.env = c.env;
    ConsoleRun run("console_probe", {"colour"}, o);
    ASSERT_EQ(run.wait_exit(), 0);
    // The console is left as the program found it.
    ASSERT_TRUE(GetConsoleMode(output, &mode_after));
    EXPECT_EQ(mode_after, mode_before);
    EXPECT_EQ(screen_rows(run.shown(), true), std::vector<std::string>{c.row}) << run.shown();
    if (c.row.find('{') == std::string::npos) {
      EXPECT_EQ(run.shown().find("[0;"), std::string::npos) << run.shown();
    }
  }
  RunOptions o;
  o.env["TERM"] = "xterm";
  const auto piped = testing_support::run_program("console_probe", {"colour"}, o);
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_EQ(piped.out, "yellow \xce\x93\n");
}

// Progress lines are drawn one over the other in one row while the program
// works, at a pace the screen can follow.
TEST_F(WindowsConsoleRun, ProgressLinesAreDrawnInPlace) {
  ConsoleRun run("console_probe", {"progress"});
  ASSERT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(screen_rows(run.shown(), false),
            std::vector<std::string>{"finished after the progress lines"});
  std::set<std::string> drawn;
  for (size_t at = run.shown().find("+"); at != std::string::npos;
       at = run.shown().find("+", at + 1)) {
    drawn.insert(run.shown().substr(at, run.shown().find_first_of("\r\x1b", at) - at));
  }
  EXPECT_GE(drawn.size(), 3u) << run.shown();
  EXPECT_LT(drawn.size(), 60u) << "every line drawn: " << run.shown();
}

// Text written before a phase that only asks whether a progress line is due
// reaches the screen during that phase, not at the end.
TEST_F(WindowsConsoleRun, TextShownWhileTheProgramWorksOn) {
  ConsoleRun run("console_probe", {"silent"});
  ASSERT_TRUE(run.wait_shown("working\n"));
  EXPECT_TRUE(run.running()) << "ended before its text was seen";
  testing_support::type_keys(L"x");
  ASSERT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(screen_rows(run.shown(), false),
            (std::vector<std::string>{"starting", "working", "typed"}));
}

// With the break check off, Ctrl-C neither ends the program nor shows
// anything; typed at a key read it is the key 3.
TEST_F(WindowsConsoleRun, CtrlCIgnoredWithBreakCheckOff) {
  {
    ConsoleRun run("console_probe", {"nobreak"});
    ASSERT_TRUE(run.wait_shown("Key?"));  // the break check is off now
    ASSERT_TRUE(testing_support::press_ctrl_c());
    testing_support::type_keys(L"x");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(screen_rows(run.shown(), false), std::vector<std::string>{"Key? key 120"});
  }
  ConsoleRun run("console_probe", {"nobreak"});
  TypeCtrlCAsAKey();
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(screen_rows(run.shown(), false), std::vector<std::string>{"Key? key 3"});
}

// reqenlist takes single keys from the console; Ctrl-C, sent to the console
// or typed at the prompt, shows ^C, ends it with 255 and keeps what was added.
TEST_F(WindowsConsoleRun, ReqEnlistTakesKeysAndCtrlCKeepsWhatWasAdded) {
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "typed" : "sent to the console");
    testing_support::ScratchDir scratch;
    for (const char* d : {"c/FILES/GAMES", "c/FILES/NEWS", "c/FILES/UTIL", "bbs"}) {
      scratch.mkdir(d);
    }
    scratch.write("bbs/TORVEL.OKF", "");
    RunOptions o;
    o.cwd = scratch.at("bbs");
    o.env["DOSDRIVE_C"] = scratch.at("c");
    ConsoleRun run("reqenlist", {"C:\\FILES"}, o);
    ASSERT_TRUE(run.wait_shown("Add: C:\\FILES\\GAMES\\*.*"));
    testing_support::type_keys(L"y");
    ASSERT_TRUE(run.wait_shown("Add: C:\\FILES\\NEWS\\*.*"));
    if (typed) {
      TypeCtrlCAsAKey();
    } else {
      ASSERT_TRUE(testing_support::press_ctrl_c());
    }
    EXPECT_EQ(run.wait_exit(), 255);
    const std::vector<std::string> rows = screen_rows(run.shown(), false);
    ASSERT_GE(rows.size(), 2u) << run.shown();
    EXPECT_EQ(rows[rows.size() - 2], "Add: C:\\FILES\\GAMES\\*.*  (Y/N/A/S) Y");
    EXPECT_EQ(rows.back(), "Add: C:\\FILES\\NEWS\\*.*  (Y/N/A/S) ^C");
    const std::string list = scratch.read("bbs/TORVEL.OKF");
    EXPECT_EQ(list.size(), 128u);
    EXPECT_NE(list.find("C:\\FILES\\GAMES\\*.*"), std::string::npos);
  }
}

// Ctrl-C while reqimport writes its lines: exit code 255, ^C last, and a
// whole record, in order, for at least every line the console showed.
TEST_F(WindowsConsoleRun, CtrlCDuringOutputKeepsARecordForEveryLineShown) {
  testing_support::ScratchDir scratch;
  scratch.write("LIST.OK", reqtools::NumberedOkFile(300000));
  RunOptions o;
  o.cwd = scratch.path();
  ConsoleRun run("reqimport", {"LIST.OK"}, o);
  ASSERT_TRUE(run.wait_shown("c:\\l\\100\n"));
  ASSERT_TRUE(testing_support::press_ctrl_c());
  EXPECT_EQ(run.wait_exit(), 255);
  // The lines shown are whole and in order, and ^C stands on a row of its
  // own: what was being written when Ctrl-C came is written to its end.
  const std::vector<std::string> rows = screen_rows(run.shown(), false);
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows.back(), "^C");
  const size_t shown = rows.size() - 4;  // the banner, its note, a blank row and ^C
  for (size_t i = 0; i < shown; ++i) {
    ASSERT_EQ(rows[3 + i], "c:\\l\\" + std::to_string(i + 1)) << "row " << 3 + i;
  }
  reqtools::ExpectRecordsOfTheFirstLines(scratch.read("TORVEL.OKF"), shown, 300000);
}

}  // namespace
