/*
 * Runs a program on the console the test itself has, and works out what the terminal showed. A
 * ConsoleRun writes a start marker to the console before it starts the program, and wait_exit
 * writes an end marker once the program is gone; the log between the two is the run's output.
 * screen_rows replays such output on a small model of a screen, so tests compare text and colours,
 * not escape sequences. The log is read again for each look, so waiting for text means polling.
 */
#include "host/testing/wine_console.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "host/testing/process_win32.h"
#include "host/testing/scratch.h"

namespace testing_support {
namespace {

std::wstring wide(const std::string& utf8) {
  std::wstring out(utf8.size(), L'\0');
  // UTF-16 never needs more units than UTF-8 needs bytes, so a buffer of the input's length is
  // enough; it is then cut to the units written. "\xC3\xA9" has 2 bytes and becomes 1 unit.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    out.data(), static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(n < 0 ? 0 : n));
  return out;
}

void write_console(const std::string& line) {
  const std::wstring text = wide(line + "\r\n");
  DWORD n = 0;
  WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &n,
                nullptr);
}

// The terminal's log so far: the pseudo-terminal's bytes, as the Unix path
// that TORVEL_CONSOLE_LOG names appears under Wine's drive Z:.
std::string read_log() {
  const char* path = std::getenv("TORVEL_CONSOLE_LOG");
  if (path == nullptr) throw std::runtime_error("TORVEL_CONSOLE_LOG is not set");
  return read_file(std::string("Z:") + path);
}

// One screen position: a whole UTF-8 character and the SGR parameters in force when it was drawn.
// A position never drawn on is a blank.
struct Cell {
  std::string ch = " ";
  std::string sgr;
};

// The cursor's row exists at all times, because rows starts with one and move_row adds what is
// needed. The column may lie beyond the row's end until put fills the gap.
struct Screen {
  std::vector<std::vector<Cell>> rows{1};
  size_t row = 0, col = 0;
  std::string sgr;

  void put(std::string ch) {
    std::vector<Cell>& r = rows[row];
    // Pads the gap a cursor move left: "a", ESC [3C, "b" puts the b in column 4 and gives "a   b".
    if (r.size() <= col) r.resize(col + 1);
    r[col++] = Cell{std::move(ch), sgr};
  }
  void move_row(long by) {
    // Worked out as signed numbers, since an unsigned row would wrap: row 1 moved by -3 stops at
    // 0.
    row = static_cast<size_t>(std::max(0L, static_cast<long>(row) + by));
    if (rows.size() <= row) rows.resize(row + 1);
  }
  // A control sequence "ESC [ params final".
  void control(const std::string& params, char final) {
    // A missing or zero count moves by 1, as on a terminal.
    const long n = params.empty() || params[0] == '?' ? 1 : std::max(1L, std::atol(params.c_str()));
    switch (final) {
      case 'm':
        // ESC [0m and ESC [m both leave the empty string, which stands for normal.
        sgr = params == "0" ? "" : params;
        break;
      case 'C':
        col += static_cast<size_t>(n);
        break;
      case 'D':
        col -= std::min(col, static_cast<size_t>(n));
        break;
      case 'A':
        move_row(-n);
        break;
      case 'B':
        move_row(n);
        break;
      case 'K':
        if (rows[row].size() > col) rows[row].resize(col);
        break;
      default:  // cursor shown or hidden, and the like
        break;
    }
  }
};

size_t utf8_length(unsigned char lead) {
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

std::vector<std::string> screen_rows(std::string_view shown, bool colours) {
  Screen s;
  for (size_t i = 0; i < shown.size();) {
    const unsigned char c = static_cast<unsigned char>(shown[i]);
    if (c == 0x1b && i + 1 < shown.size() && shown[i + 1] == '[') {
      // Parameters such as digits and ";" lie below 0x40, so the first byte from 0x40 to 0x7E ends
      // the sequence. One cut off at the end of the log draws nothing.
      size_t end = i + 2;
      while (end < shown.size() && (shown[end] < 0x40 || shown[end] > 0x7e)) ++end;
      if (end < shown.size()) s.control(std::string(shown.substr(i + 2, end - i - 2)), shown[end]);
      i = end + 1;
    } else if (c == 0x1b && i + 1 < shown.size() && shown[i + 1] == ']') {
      // A window title: up to the bell or the string terminator.
      const size_t end = shown.find_first_of("\a\x1b", i + 2);
      // The bell is one byte, the string terminator two (ESC and a backslash).
      i = end == std::string_view::npos ? shown.size() : end + (shown[end] == '\a' ? 1 : 2);
    } else if (c == '\r') {
      s.col = 0, ++i;
    } else if (c == '\n') {  // as a terminal shows it (onlcr)
      s.col = 0, s.move_row(1), ++i;
    } else if (c < 0x20 || c == 0x7f) {
      ++i;
    } else {
      const size_t n = std::min(utf8_length(c), shown.size() - i);
      s.put(std::string(shown.substr(i, n)));
      i += n;
    }
  }
  std::vector<std::string> out;
  for (const std::vector<Cell>& r : s.rows) {
    size_t used = r.size();
    while (used > 0 && r[used - 1].ch == " ") --used;
    // A blank's colour does not show (and Wine may draw it as a cursor move).
    std::string text, sgr;
    for (size_t i = 0; i < used; ++i) {
      // Each row starts as normal, so plain text gets no mark there: a red "a" and a normal "b"
      // give "{31}a{}b".
      if (colours && r[i].ch != " " && r[i].sgr != sgr) {
        text += "{" + r[i].sgr + "}";
        sgr = r[i].sgr;
      }
      text += r[i].ch;
    }
    out.push_back(text);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

ConsoleCodePage::ConsoleCodePage(UINT cp) : old_(GetConsoleOutputCP()) {
  set_ = SetConsoleOutputCP(cp) != 0;
}

ConsoleCodePage::~ConsoleCodePage() {
  SetConsoleOutputCP(old_);
}

ConsoleRun::ConsoleRun(const std::string& name, const std::vector<std::string>& args,
                       const RunOptions& options) {
  static int runs = 0;
  // The log also holds earlier runs, so the process id and a counter keep each run's markers
  // apart.
  const std::string id = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs);
  // Markers without blanks: Wine draws a blank as a cursor move.
  begin_ = "@@start" + id + "@@";
  end_ = "@@end" + id + "@@";
  RunOptions o = options;
  if (!o.env.count("TERM")) o.env["TERM"] = "xterm";
  const std::wstring path = wide(program_path(name));
  std::wstring command = quoted(path);
  for (const std::string& arg : args) command += L" " + quoted(wide(arg));
  std::wstring env = environment_block(o);
  const std::wstring cwd = wide(o.cwd);
  // Keys that an earlier run left unread are not this run's.
  FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
  // Must come before the program starts, or its first output could precede the marker and be left
  // out.
  write_console(begin_);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  process_ =
      create_process(path, command, false, CREATE_UNICODE_ENVIRONMENT, env, cwd, &si).hProcess;
}

// wait_exit clears process_, so this ends only a program that was never waited for. Waiting after
// the kill keeps it from drawing into a later run.
ConsoleRun::~ConsoleRun() {
  if (process_ == nullptr) return;
  TerminateProcess(process_, 1);
  WaitForSingleObject(process_, INFINITE);
  CloseHandle(process_);
}

std::string ConsoleRun::log_since_start() const {
  const std::string log = read_log();
  const size_t at = log.find(begin_);
  if (at == std::string::npos) return {};
  const size_t line_end = log.find('\n', at);
  return line_end == std::string::npos ? std::string() : log.substr(line_end + 1);
}

// Rows are joined with "\n", so text may span rows. Their trailing blanks are gone, so a prompt
// must be given without its last blank.
bool ConsoleRun::wait_shown(const std::string& text) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    std::string screen;
    for (const std::string& row : screen_rows(log_since_start(), false)) screen += row + "\n";
    if (screen.find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool ConsoleRun::running() const {
  return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

// Closes the process handle, so it can be called once per run; shown() is empty until then.
int ConsoleRun::wait_exit(int timeout_seconds) {
  const DWORD ms = static_cast<DWORD>(timeout_seconds) * 1000;
  const bool ended = WaitForSingleObject(process_, ms) == WAIT_OBJECT_0;
  DWORD code = 0;
  // TerminateProcess returns before the process is gone, and the end marker must follow its last
  // output.
  if (!ended) TerminateProcess(process_, 1), WaitForSingleObject(process_, INFINITE);
  GetExitCodeProcess(process_, &code);
  CloseHandle(process_);
  process_ = nullptr;
  // The console draws what came before the marker first: once the marker is
  // in the log, so is everything the program showed.
  write_console(end_);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string since;
  size_t at = std::string::npos;
  while (at == std::string::npos && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    since = log_since_start();
    at = since.find(end_);
  }
  // If the marker has not appeared after 20 s, everything logged so far is kept.
  shown_ = at == std::string::npos ? since : since.substr(0, at);
  return ended ? static_cast<int>(code) : -1;
}

void type_keys(const std::wstring& keys) {
  std::vector<INPUT_RECORD> records;
  for (const wchar_t ch : keys) {
    INPUT_RECORD rec{};
    rec.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = rec.Event.KeyEvent;
    key.bKeyDown = TRUE;
    key.wRepeatCount = 1;
    key.uChar.UnicodeChar = ch;
    // Character 3 is sent as the C key with Ctrl held, as a keyboard would send it.
    if (ch == 3) key.wVirtualKeyCode = 'C', key.dwControlKeyState = LEFT_CTRL_PRESSED;
    records.push_back(rec);
    // push_back copied the record, so the same one serves again as the key's release.
    key.bKeyDown = FALSE;
    records.push_back(rec);
  }
  DWORD written = 0;
  WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), records.data(),
                     static_cast<DWORD>(records.size()), &written);
}

bool press_ctrl_c() {
  return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
}

}  // namespace testing_support
