// The host's text console: standard output for text, standard input for keys,
// and the Ctrl-C signal. RealTerminal is the process's own; RecordingTerminal
// (recording_terminal.h) is the test double.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

// What read_key gives besides key bytes.
constexpr int kKeyEnd = -1;          // standard input has ended
constexpr int kKeyInterrupted = -2;  // a SIGINT arrived while waiting
constexpr int kKeyFailed = -3;       // standard input could not be read
// Inside a terminal only, never returned: a read gave nothing to take (an
// unknown sequence, a shift key alone), so it reads again. Apart from the
// codes above, so that no outcome is taken for another.
constexpr int kKeyNone = -4;

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Writes bytes (UTF-8 already) to standard output; buffered until flush.
  virtual void write(std::string_view bytes) = 0;
  // Sends what is buffered on its way. A terminal may take it while the
  // program goes on; it is written before any key read that waits, any line
  // on standard error and the end of the program.
  virtual void flush() = 0;
  // Writes one line (UTF-8, without its line end) to standard error at once,
  // after what is buffered for standard output.
  virtual void write_error_line(std::string_view line) = 0;
  // Standard output is a terminal.
  virtual bool output_is_terminal() = 0;
  // Colours may be written: a terminal, TERM not "dumb", NO_COLOR unset or empty.
  virtual bool colours_allowed() = 0;
  // True at most every few hundredths of a second while output is a terminal:
  // then a progress line should be drawn. Cheap enough to ask once per line.
  virtual bool progress_due() = 0;
  // Waits (blocking, never spinning) for the next key byte; what is buffered
  // for standard output is written before the read waits. On a terminal one
  // key without echo and without Enter: a key without a character gives 0 and
  // then its DOS scan code, Escape alone gives 27. Otherwise each input byte is
  // one key; a file may be read ahead, and the bytes not taken are given back
  // to it by discard_keys and restore (a pipe is read a byte at a time). kKeyEnd at the end of
  // input, kKeyInterrupted after a SIGINT, kKeyFailed when the input cannot be read.
  virtual int read_key() = 0;
  // Drops the keys waiting to be read.
  virtual void discard_keys() = 0;
  // With check on, SIGINT is noted (take_interrupt); with it off, SIGINT is
  // ignored altogether.
  virtual void set_break_check(bool on) = 0;
  // True once after a SIGINT arrived.
  virtual bool take_interrupt() = 0;
  // Puts the terminal back as it was found (raw mode off). Safe to call twice.
  virtual void restore() = 0;
};

// The process's own terminal.
Terminal& real_terminal();
// The terminal in use: the real one unless a test installed another.
Terminal& terminal();
void set_terminal(Terminal* t);

}  // namespace host
