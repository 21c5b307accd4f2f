// The console over the real terminal of a process: run on a pseudo-terminal
// and with redirected output.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "host/testing/process.h"
#include "host/testing/scratch.h"

namespace {

using testing_support::run_on_pty;
using testing_support::run_program;
using testing_support::RunOptions;
using testing_support::RunResult;

// Where two long screens first differ; npos when they are the same (a
// comparison of such texts that fails would print them whole).
size_t FirstDifference(const std::string& a, const std::string& b) {
  const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (at.first == a.end() && at.second == b.end()) return std::string::npos;
  return static_cast<size_t>(at.first - a.begin());
}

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

// A termination signal while a batch waits for a terminal whose output is
// stopped (Ctrl-S): once the output goes on, the screen shows every line in
// order, the text not flushed yet last.
TEST(RealTerminal, TerminationSignalShowsAllTextInOrder) {
  RunOptions o;
  o.timeout_seconds = 30;
  const auto r = run_on_pty("console_probe", {"terminated"}, {}, o);
  EXPECT_EQ(r.exit_code, -1) << "ended by the signal";
  std::string screen;
  for (int i = 0; i < 23000; ++i) {
    if (i == 20000) screen += "console_probe: output stopped\r\n";
    screen += "line " + std::to_string(i) + "\r\n";
  }
  screen += "not flushed yet";
  EXPECT_EQ(FirstDifference(r.out.substr(0, screen.size()), screen), std::string::npos);
  EXPECT_EQ(r.out.find("still running"), std::string::npos);
}

// A terminal that takes its text slowly (here its output is stopped for a
// second) does not hold the program up for 150 KB of lines, and
// the screen shows them all in order once the output goes on.
TEST(RealTerminal, ASlowTerminalDoesNotHoldTheProgramUp) {
  RunOptions o;
  o.timeout_seconds = 30;
  const auto r = run_on_pty("console_probe", {"stopped"}, {}, o);
  EXPECT_EQ(r.exit_code, 0);
  std::string screen = "console_probe: output stopped\r\n";
  for (int i = 0; i < 15000; ++i) screen += "line " + std::to_string(i) + "\r\n";
  EXPECT_NE(r.out.find("went on while stopped\r\n"), std::string::npos) << r.out.substr(0, 200);
  screen += "went on while stopped\r\n";
  EXPECT_EQ(FirstDifference(r.out, screen), std::string::npos);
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

// A terminal that refuses the read (here one open for writing only; after a
// hang-up or in a background process group, EIO) gives kKeyFailed at once,
// not a read again and again.
TEST(RealTerminal, AReadTheTerminalRefusesFails) {
  RunOptions o;
  o.timeout_seconds = 10;
  o.launcher = {"/bin/sh", "-c", "exec \"$@\" 0>/dev/tty", "sh"};
  const auto r = run_on_pty("console_probe", {"nobreak"}, {}, o);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("cannot read standard input: read error\r\nkey -3"), std::string::npos)
      << r.out;
}

TEST(PipedInput, OneByteAKeyAndSAtTheEnd) {
  RunOptions o;
  o.input = "\x1b[A";
  const auto r = run_program("console_probe", {"keys"}, o);
  EXPECT_EQ(r.out, "key 27\nkey 91\nkey 65\nkey 83\n");
}

// Keys that wait in a pipe already are taken without a write before each:
// the prompts go out in a few batches, and the output is the same.
TEST(PipedInput, KeysWaitingInAPipeTakeNoWriteEach) {
  RunOptions o;
  o.input = std::string(1000, 'n');
  const auto r = run_program("console_probe", {"prompts"}, o);
  std::string screen;
  for (int i = 0; i < 1000; ++i) screen += "Key? n\n";
  EXPECT_EQ(r.out, screen);
  const std::string writes = "console_probe: writes ";
  ASSERT_EQ(r.err.substr(0, writes.size()), writes) << r.err;
  EXPECT_LT(std::stol(r.err.substr(writes.size())), 20) << "one write a prompt";
}

// Reads the program's output into out until it holds text; false when
// nothing more comes for 20 seconds.
bool ReadUntil(int fd, const std::string& text, std::string* out) {
  while (out->find(text) == std::string::npos) {
    pollfd p = {fd, POLLIN, 0};
    char buf[4096];
    const ssize_t n = poll(&p, 1, 20000) > 0 ? read(fd, buf, sizeof buf) : -1;
    if (n <= 0) return false;
    out->append(buf, static_cast<size_t>(n));
  }
  return true;
}

// A feeder that sends each key only after it has seen what came before:
// the program writes its text out before it waits for a key.
TEST(PipedInput, TextGoesOutBeforeTheReadWaits) {
  testing_support::StartedProgram p = testing_support::start_program("console_probe", {"keys"}, {});
  std::string out;
  for (const auto& [key, shown] : {std::pair{"a", "key 97\n"}, std::pair{"b", "key 98\n"}}) {
    ASSERT_EQ(write(p.in, key, 1), 1);
    EXPECT_TRUE(ReadUntil(p.out, shown, &out)) << out;
  }
  RunResult r;
  testing_support::collect_output(p, "q", 20, &r);
  EXPECT_EQ(testing_support::wait_exit(p.pid, 20), 0);
  EXPECT_EQ(out + r.out, "key 97\nkey 98\nkey 113\n");
}

// Keys not taken stay in a file or a pipe for whoever reads it next: after a
// stop, a Ctrl-C, the end of input and beyond one block.
TEST(FileAndPipeInput, KeysNotTakenStayForTheNextReader) {
  std::string many_keys, many_shown;
  for (int i = 0; i < 5000; ++i) {
    const char key = static_cast<char>('a' + i % 16);  // no q among them
    many_keys += key;
    many_shown += "key " + std::to_string(key) + "\n";
  }
  const struct {
    const char* name;
    std::string keys;
    std::string shown;
    int code;
    std::string rest;
  } cases[] = {
      {"stopped by q", "abqrest\n", "key 97\nkey 98\nkey 113\n", 0, "rest\n"},
      {"Ctrl-C", "a\x03rest", "key 97\n^C\n", 255, "rest"},
      {"end of input", "a", "key 97\nkey 83\n", 0, ""},
      {"beyond one block", many_keys + "qrest", many_shown + "key 113\n", 0, "rest"},
  };
  // The program reads the file or the pipe, then cat reads on from where it
  // stopped.
  const struct {
    const char* name;
    const char* script;
  } inputs[] = {
      {"file", "exec <\"$KEYS\"; \"$@\"; echo \"|$?|\"; exec cat"},
      {"pipe", "cat \"$KEYS\" | { \"$@\"; echo \"|$?|\"; exec cat; }"},
  };
  testing_support::ScratchDir scratch;
  RunOptions o;
  o.env["KEYS"] = scratch.at("keys");
  for (const auto& input : inputs) {
    o.launcher = {"/bin/sh", "-c", input.script, "sh"};
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(input.name) + ": " + c.name);
      scratch.write("keys", c.keys);
      const auto r = run_program("console_probe", {"keys"}, o);
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.out, c.shown + "|" + std::to_string(c.code) + "|\n" + c.rest);
    }
  }
}

}  // namespace
