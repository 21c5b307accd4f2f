// A small program for the terminal tests: it drives the console service over
// the process's real terminal, as the utilities do.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "host/console.h"

namespace {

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
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    int ready = 0;  // -1 when the drawing tick's signal broke in
    while (ready <= 0 && std::chrono::steady_clock::now() < end) {
      console::progress_due();
      ready = poll(&in, 1, 0);
    }
    console::write_line(ready > 0 ? "typed" : "nothing typed");
  } else if (mode == "nobreak") {
    console::set_break_check(false);
    const int k = console::read_key();
    console::write_line("key " + std::to_string(k));
  }
  console::exit_program(0);
}
