// The console over the real terminal of a process: run on a pseudo-terminal
// and with redirected output.
#include <gtest/gtest.h>

#include <string>

#include "host/testing/process.h"

namespace {

using testing_support::run_on_pty;
using testing_support::run_program;
using testing_support::RunOptions;

TEST(RealTerminal, ColoursOnlyOnATerminalThatAllowsThem) {
  const auto pty = run_on_pty("console_probe", {"colour"}, {});
  EXPECT_EQ(pty.exit_code, 0);
  EXPECT_NE(pty.out.find("\x1b[0;93myellow\x1b[0m \xce\x93"), std::string::npos) << pty.out;

  for (auto env : {std::map<std::string, std::string>{{"TERM", "dumb"}},
                   std::map<std::string, std::string>{{"NO_COLOR", "1"}}}) {
    RunOptions o;
    o.env = env;
    const auto plain = run_on_pty("console_probe", {"colour"}, {}, o);
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos) << plain.out;
  }
  const auto piped = run_program("console_probe", {"colour"});
  EXPECT_EQ(piped.out, "yellow \xce\x93\n");
}

TEST(RealTerminal, MemoryRefusedEndsWithOneLineAndExitCode1) {
  const auto r = run_on_pty("console_probe", {"nomemory"}, {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("yellow\x1b[0m"), std::string::npos) << "colour put back: " << r.out;
  const auto piped = run_program("console_probe", {"nomemory"});
  EXPECT_EQ(piped.exit_code, 1);
  EXPECT_EQ(piped.err, "console_probe: out of memory\n");
}

// On a terminal the lines go out in a few batches, not one write each, and
// the screen shows the same bytes in the same order: the line on standard
// error after the lines before it, the prompt before its key is read.
TEST(RealTerminal, OutputInBatchesShowsTheSameScreen) {
  RunOptions o;
  o.timeout_seconds = 20;
  const auto r = run_on_pty("console_probe", {"batches"}, {{"Press a key: ", "y"}}, o);
  EXPECT_EQ(r.exit_code, 0);
  std::string screen;
  for (int i = 0; i < 5000; ++i) screen += "line " + std::to_string(i) + "\r\n";
  screen += "console_probe: between\r\nPress a key: key 121\r\nconsole_probe: writes ";
  ASSERT_EQ(r.out.substr(0, screen.size()), screen);
  const long writes = std::stol(r.out.substr(screen.size()));
  EXPECT_GT(writes, 0);
  EXPECT_LT(writes, 100) << "one write a line";
}

// Text written before a phase that only asks whether a progress line is due
// reaches the screen during that phase.
TEST(RealTerminal, TextShownWhileTheProgramWorksOn) {
  RunOptions o;
  o.timeout_seconds = 20;
  const auto r = run_on_pty("console_probe", {"silent"}, {{"working\r\n", "x\r"}}, o);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("\ntyped\r\n"), std::string::npos) << r.out;
}

TEST(RealTerminal, RawKeysWithScanCodes) {
  const auto r = run_on_pty("console_probe", {"keys"}, {{"", "y\x1b[A\x1b[15~q"}});
  EXPECT_EQ(r.exit_code, 0);
  for (const char* line : {"key 121", "key 0\r\nkey 72", "key 0\r\nkey 63", "key 113"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " in " << r.out;
  EXPECT_EQ(r.out.find("y\x1b"), std::string::npos);  // no echo
}

TEST(RealTerminal, CtrlCAtAKeyReadEndsWith255) {
  const auto r = run_on_pty("console_probe", {"keys"}, {{"", "\x03"}});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.out.find("^C"), std::string::npos);
}

TEST(RealTerminal, CtrlCIgnoredWithBreakCheckOff) {
  const auto r = run_on_pty("console_probe", {"nobreak"}, {{"", "\x03"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("key 3"), std::string::npos);
}

TEST(PipedInput, OneByteAKeyAndSAtTheEnd) {
  RunOptions o;
  o.input = "\x1b[A";
  const auto r = run_program("console_probe", {"keys"}, o);
  EXPECT_EQ(r.out, "key 27\nkey 91\nkey 65\nkey 83\n");
}

}  // namespace
