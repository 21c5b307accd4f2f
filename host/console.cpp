#include "host/console.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "common/codepage.h"
#include "common/io_error.h"
#include "host/terminal.h"

namespace console {
namespace {

constexpr uint8_t kNormal = 0x07;

struct State {
  std::string program = "program";
  uint8_t normal = kNormal;
  uint8_t attr = kNormal;
  bool break_check = true;
  bool coloured = false;      // an escape sequence has changed the terminal's colour
  std::string held_progress;  // a progress line not drawn yet
  bool draw_granted = false;  // progress_due() said yes: the next progress line is drawn
  bool exit_hook = false;
};

State& state() {
  static State s;
  return s;
}

// DOS colour number (0 to 7) to ANSI colour number.
const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void emit(std::string_view text) {
  host::terminal().write(cp437::to_utf8(text));
}

void emit_attr() {
  State& s = state();
  host::Terminal& t = host::terminal();
  if (!t.colours_allowed()) return;
  if (s.attr == s.normal) {
    if (s.coloured) t.write("\x1b[0m");
    s.coloured = false;
    return;
  }
  const int fg = s.attr & 0x0F;
  std::string seq = "\x1b[0;";
  if (s.attr & 0x80) seq += "5;";
  seq += std::to_string((fg & 8 ? 90 : 30) + kAnsi[fg & 7]) + "m";
  t.write(seq);
  s.coloured = true;
}

void release_progress() {
  State& s = state();
  if (s.held_progress.empty()) return;
  emit(s.held_progress);
  host::terminal().write("\r");
  s.held_progress.clear();
}

// Text for a terminal is written in batches: at each drawing tick, before a
// key read that waits, before a line on standard error and at the end. A tick taken here
// still lets the next progress line be drawn at once.
void flush_on_tick() {
  host::Terminal& t = host::terminal();
  if (!t.progress_due()) return;
  state().draw_granted = true;
  t.flush();
}

[[noreturn]] void do_break() {
  host::Terminal& t = host::terminal();
  t.discard_keys();
  release_progress();
  t.write("^C\n");
  exit_program(255);
}

void check_break() {
  if (state().break_check && host::terminal().take_interrupt()) do_break();
}

void at_exit() {
  State& s = state();
  release_progress();
  if (s.coloured) host::terminal().write("\x1b[0m");
  s.coloured = false;
  host::terminal().restore();
}

// An exception that nothing caught: the host refused memory, or worse. The
// terminal is put back and one line says why, as for any other failure the
// program cannot get past.
[[noreturn]] void on_terminate() {
  if (const std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      fatal("out of memory");
    } catch (const std::exception& x) {
      fatal(x.what());
    } catch (...) {
    }
  }
  at_exit();
  std::abort();
}

}  // namespace

void init(std::string_view program_name) {
  State& s = state();
  s.program = std::string(program_name);
  s.normal = s.attr = kNormal;
  s.coloured = false;
  s.held_progress.clear();
  s.draw_granted = false;
  set_break_check(true);
  if (!s.exit_hook) {
    std::atexit(at_exit);
    std::set_terminate(on_terminate);
    s.exit_hook = true;
  }
}

void set_break_check(bool on) {
  state().break_check = on;
  host::terminal().set_break_check(on);
}

void set_text_colour(int colour) {
  State& s = state();
  release_progress();  // a held line keeps the colour it was given in
  s.attr = static_cast<uint8_t>((s.attr & 0x70) | (colour & 0x0F) | (colour > 15 ? 0x80 : 0));
  emit_attr();
}

void restore_normal_colour() {
  release_progress();
  state().attr = state().normal;
  emit_attr();
}

uint8_t text_attr() {
  return state().attr;
}
uint8_t normal_attr() {
  return state().normal;
}

void write(std::string_view text) {
  check_break();
  if (io::io_pending() || text.empty()) return;
  release_progress();
  emit(text);
  flush_on_tick();
}

void write_line(std::string_view text) {
  check_break();
  if (io::io_pending()) return;
  release_progress();
  emit(text);
  host::terminal().write("\n");
  flush_on_tick();
}

void progress(std::string_view text) {
  check_break();
  if (io::io_pending()) return;
  State& s = state();
  s.held_progress.assign(text);
  host::Terminal& t = host::terminal();
  // The terminal answers each drawing tick once: a tick taken by
  // progress_due() belongs to this line.
  if (s.draw_granted || t.progress_due()) {
    s.draw_granted = false;
    release_progress();
    t.flush();
  }
}

bool progress_due() {
  check_break();
  State& s = state();
  if (!s.draw_granted) s.draw_granted = host::terminal().progress_due();
  // A caller that asks keeps working between its lines: what it wrote before
  // reaches the screen now even if it gives no line.
  if (s.draw_granted) host::terminal().flush();
  return s.draw_granted;
}

void flush() {
  release_progress();
  host::terminal().flush();
}

int read_key() {
  check_break();
  release_progress();  // the terminal writes it out before the read waits
  const int k = host::terminal().read_key();
  if (k == host::kKeyInterrupted || (k == 3 && state().break_check)) do_break();
  if (k == host::kKeyEnd) return 'S';
  if (k == host::kKeyFailed) report_failure("cannot read", "standard input", "read error");
  return k;
}

void exit_program(int code) {
  at_exit();
  std::exit(code);
}

void report_failure(std::string_view what, std::string_view file) {
  const std::string_view reason = io::failure_reason();
  report_failure(what, file, reason.empty() ? "not usable as it stands" : reason);
}

std::string failure_text(std::string_view what, std::string_view file, std::string_view reason) {
  std::string text(what);
  text.append(" ").append(cp437::to_utf8(file)).append(": ").append(reason);
  return text;
}

void report_failure(std::string_view what, std::string_view file, std::string_view reason) {
  const std::string line = state().program + ": " + failure_text(what, file, reason);
  release_progress();  // the screen shows what came before the failure first
  host::terminal().write_error_line(line);
}

void note(std::string_view text) {
  release_progress();
  host::terminal().write_error_line(state().program + ": " + cp437::to_utf8(text));
}

void fatal(std::string_view cause) {
  at_exit();
  std::fprintf(stderr, "%s: %.*s\n", state().program.c_str(), static_cast<int>(cause.size()),
               cause.data());
  std::exit(1);
}

}  // namespace console
