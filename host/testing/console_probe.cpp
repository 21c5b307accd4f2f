// A small program for the terminal tests: it drives the console service over
// the process's real terminal, as the utilities do.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "host/console.h"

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
  } else if (mode == "nobreak") {
    console::set_break_check(false);
    const int k = console::read_key();
    console::write_line("key " + std::to_string(k));
  }
  console::exit_program(0);
}
