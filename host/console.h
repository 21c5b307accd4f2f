// The text console of the programs: code page 437 text in the current
// attribute, colours of the 16-colour palette, progress lines, the Ctrl-Break
// check and single key reads. It writes through host::terminal().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// Sets up the console: the normal attribute (light grey on black) is the
// current one, and the Ctrl-Break check is on.
void init(std::string_view program_name);
// Ctrl-Break check: on, a Ctrl-C makes the next write or key read show "^C"
// and end the program with exit code 255; off, Ctrl-C does nothing.
void set_break_check(bool on);

// The foreground becomes colour's low four bits; blink is set for colours
// above 15, cleared otherwise; the background stays.
void set_text_colour(int colour);
// The current attribute becomes the normal attribute.
void restore_normal_colour();
uint8_t text_attr();
uint8_t normal_attr();

// Writes text at the cursor. Does nothing while an I/O error is pending.
// Texts carry names and lines from files: a control byte in them shows as its
// DOS screen symbol and never acts on the terminal. The programs' own control
// characters are the console's: the line end of write_line and the carriage
// return of progress. On a terminal the text is written in batches: at the
// next drawing tick (progress_due), key read that waits, line on standard
// error or end.
void write(std::string_view text);
// Writes text and a line end.
void write_line(std::string_view text = {});
// A progress line: text followed by a carriage return, overwritten by the next.
// Lines that a later one overwrites before anybody could see them may be
// skipped; the last one before other text is always written.
void progress(std::string_view text);
// True when a progress line given now would be drawn at once. Callers that
// make progress very often may compose their line only then; they must give
// their last line through progress() before writing anything else.
bool progress_due();
// Sends what is buffered to the screen (a terminal may still be writing it
// when this returns; see host/terminal.h).
void flush();

// Waits for one key without echo and returns its character; a key without one
// gives 0 and then its scan code. At the end of standard input: 'S'. When
// standard input cannot be read: host::kKeyFailed, with a line on standard
// error.
int read_key();

// Ends the program: pending output written, colours and terminal restored.
[[noreturn]] void exit_program(int code);
// One line "<program>: <text>" on standard error; the program goes on.
void note(std::string_view text);
// For failures the rules cannot meet: one line "<program>: <cause>" on
// standard error, then exit code 1.
[[noreturn]] void fatal(std::string_view cause);

// For a run that could not do what it was asked: one line on standard error,
// "<program>: <what> <file>: <reason>", such as "reqimport: cannot open
// LIST.OK: no such file or directory". Without a reason, the host's reason of
// the last failed file operation (io::failure_reason), or "not usable as it
// stands" when no file operation failed. The file is shown as on the screen. The caller goes on as
// its rules say and ends with exit code 1.
void report_failure(std::string_view what, std::string_view file);
void report_failure(std::string_view what, std::string_view file, std::string_view reason);
// The same line without "<program>: " in front, for a caller that adds to it.
std::string failure_text(std::string_view what, std::string_view file, std::string_view reason);

}  // namespace console
