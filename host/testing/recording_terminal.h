// A terminal for tests: records what is written, plays back scripted keys,
// and lets the test choose whether it acts as a terminal.
#pragma once

#include <deque>
#include <string>

#include "host/terminal.h"

namespace host {

class RecordingTerminal : public Terminal {
 public:
  // Everything written, as UTF-8 bytes.
  std::string output;
  // The lines written to standard error, each with "\n".
  std::string errors;
  // Keys still to be read; an entry of kKeyInterrupted stands for a Ctrl-C signal.
  std::deque<int> keys;
  bool is_terminal = false;
  bool colours = false;
  // progress_due answers this while is_terminal is set.
  bool draw_due = true;
  bool interrupt = false;
  bool break_check = true;
  int restores = 0;
  int discards = 0;

  void type(std::string_view text) {
    for (char c : text) keys.push_back(static_cast<unsigned char>(c));
  }

  void write(std::string_view bytes) override { output.append(bytes); }
  void flush() override {}
  void write_error_line(std::string_view line) override {
    errors.append(line);
    errors.push_back('\n');
  }
  bool output_is_terminal() override { return is_terminal; }
  bool colours_allowed() override { return colours; }
  bool progress_due() override { return is_terminal && draw_due; }
  int read_key() override {
    if (keys.empty()) return kKeyEnd;
    const int k = keys.front();
    keys.pop_front();
    if (k == kKeyInterrupted) interrupt = false;
    return k;
  }
  void discard_keys() override {
    ++discards;
    keys.clear();
  }
  void set_break_check(bool on) override { break_check = on; }
  bool take_interrupt() override {
    const bool was = interrupt;
    interrupt = false;
    return was;
  }
  void restore() override { ++restores; }
};

}  // namespace host
