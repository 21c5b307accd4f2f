// A small program for the terminal tests: it drives the console service over
// the process's real terminal, as the utilities do.
#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <thread>

#include "host/console.h"

namespace {

#ifdef _WIN32
// A key waits in the console's input.
bool KeyTyped() {
  DWORD events = 0;
  return GetNumberOfConsoleInputEvents(GetStdHandle(STD_INPUT_HANDLE), &events) && events > 0;
}
#else
// A key waits on standard input.
bool KeyTyped() {
  pollfd in = {STDIN_FILENO, POLLIN, 0};
  return poll(&in, 1, 0) > 0;
}
#endif

#ifndef _WIN32
// A thread that takes no signals and, after the wait, lets the terminal's
// stopped output go on; just before that it calls before().
std::thread ResumeOutputAfter(std::chrono::milliseconds wait, std::function<void()> before) {
  return std::thread([wait, before] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::this_thread::sleep_for(wait);
    before();
    tcflow(STDOUT_FILENO, TCOON);
  });
}
#endif

// The write calls the process made so far, as the kernel counts them.
long WriteCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = -1;
  while (io >> key >> value) {
    if (key == "syscw:") return value;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  console::init("console_probe");
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "colour") {
    console::set_text_colour(14);
    console::write("yellow");
    console::restore_normal_colour();
    console::write_line(" \xe2");
  } else if (mode == "keys") {
    // Reads keys until 'q' (or the end of input, which reads as S) and shows their codes.
    while (true) {
      const int k = console::read_key();
      console::write_line("key " + std::to_string(k));
      if (k == 'q' || k == 'S') break;
    }
  } else if (mode == "nomemory") {
    // A failed allocation that nothing catches, after a colour was set.
    console::set_text_colour(14);
    console::write("yellow");
    throw std::bad_alloc();
  } else if (mode == "batches") {
    // Many lines, a line on standard error, a prompt and its key; then the
    // number of writes the process made (standard error included).
    for (int i = 0; i < 5000; ++i) console::write_line("line " + std::to_string(i));
    console::note("between");
    console::write("Press a key: ");
    console::write_line("key " + std::to_string(console::read_key()));
    console::note("writes " + std::to_string(WriteCalls()));
  } else if (mode == "prompts") {
    // A thousand prompts and their keys, then the number of writes made.
    for (int i = 0; i < 1000; ++i) {
      console::write("Key? ");
      console::write_line(std::string(1, static_cast<char>(console::read_key())));
    }
    console::note("writes " + std::to_string(WriteCalls()));
  } else if (mode == "silent") {
    // Lines, then work that only asks whether a progress line is due, until
    // a key is typed (or 10 seconds have passed).
    console::write_line("starting");  // takes the first drawing tick
    console::write_line("working");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool typed = false;
    while (!typed && std::chrono::steady_clock::now() < end) {
      console::progress_due();
      typed = KeyTyped();
    }
    console::write_line(typed ? "typed" : "nothing typed");
  } else if (mode == "cp437") {
    // The characters of code page 437 from 128 on, 32 a line.
    for (int row = 128; row < 256; row += 32) {
      std::string line;
      for (int c = row; c < row + 32 && c < 255; ++c) line += static_cast<char>(c);
      console::write_line(line);
    }
  } else if (mode == "progress") {
    // Progress lines over more than a second, then a longer line.
    for (int i = 1; i <= 60; ++i) {
      console::progress("+ " + std::to_string(i));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    console::write_line("finished after the progress lines");
#ifndef _WIN32
  } else if (mode == "stopped") {
    // 150 KB of lines while the terminal's output is stopped; a
    // thread looks after a second whether the program got past them, then
    // lets the output go on.
    console::note("output stopped");
    tcflow(STDOUT_FILENO, TCOOFF);
    std::atomic<bool> past{false}, went_on{false};
    std::thread resume = ResumeOutputAfter(std::chrono::seconds(1), [&] { went_on = past.load(); });
    for (int i = 0; i < 15000; ++i) console::write_line("line " + std::to_string(i));
    console::flush();
    past = true;
    resume.join();
    console::write_line(went_on ? "went on while stopped" : "waited for the terminal");
  } else if (mode == "terminated") {
    // Lines; then, with the terminal's output stopped, a batch that cannot be
    // written yet and text not flushed at all, and SIGTERM. A thread lets
    // the output go on after 300 ms.
    for (int i = 0; i < 20000; ++i) console::write_line("line " + std::to_string(i));
    console::note("output stopped");  // returns when all of the above is written
    tcflow(STDOUT_FILENO, TCOOFF);
    ResumeOutputAfter(std::chrono::milliseconds(300), [] {}).detach();
    for (int i = 20000; i < 23000; ++i) console::write_line("line " + std::to_string(i));
    console::flush();
    console::write("not flushed yet");
    kill(getpid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    console::write_line("still running");
#endif
  } else if (mode == "nobreak") {
    console::set_break_check(false);
    console::write("Key? ");
    const int k = console::read_key();
    console::write_line("key " + std::to_string(k));
  }
  console::exit_program(0);
}
