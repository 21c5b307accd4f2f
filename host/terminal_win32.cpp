// The process's own console on Windows. Output to a console is written as
// UTF-16 (WriteConsoleW), by a thread of its own, with virtual-terminal
// processing for the colours; redirected output gets the bytes as they are,
// at once. Keys come from
// ReadConsoleInputW, Ctrl-C and Ctrl-Break through the console control handler.
#include "host/terminal_win32.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <system_error>
#include <thread>

#include "common/codepage.h"
#include "host/batch_queue.h"
#include "host/terminal.h"
#include "host/wide_names_win32.h"

namespace host {
namespace {

std::atomic<bool> g_interrupt{false};
std::atomic<bool> g_break_check{true};
HANDLE g_break_event = nullptr;  // set by the handler, so that a key wait ends
HANDLE g_main_thread = nullptr;  // its blocking read of a pipe is cancelled
// The main thread waits in a read of a pipe or a file. Only that read is
// cancelled: a write to the console or to a file goes on to its end.
std::atomic<bool> g_in_read{false};

}  // namespace

// With the break check off, Ctrl-C and Ctrl-Break are taken and do nothing.
// The console drops Ctrl-C itself then, but Ctrl-Break always comes here, and
// without a handler that takes it the process would end.
BOOL WINAPI console_break_handler(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  if (!g_break_check) return TRUE;
  g_interrupt = true;
  SetEvent(g_break_event);
  if (g_in_read && g_main_thread != nullptr) CancelSynchronousIo(g_main_thread);
  return TRUE;
}

namespace {

bool is_console(HANDLE h, DWORD* mode) {
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, mode) != 0;
}

// Writes all bytes; output that is gone (a closed pipe) drops the rest.
void write_all(HANDLE h, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(h, bytes.data() + done, want, &n, nullptr) || n == 0) break;
    done += n;
  }
}

void write_console(HANDLE h, std::string_view utf8) {
  const std::wstring text = win32::wide_text(utf8);
  size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 14));
    if (!WriteConsoleW(h, text.data() + done, want, &n, nullptr) || n == 0) break;
    done += n;
  }
}

// The DOS scan code of a key without a character, 0 for none.
int scan_code(WORD vk) {
  switch (vk) {
    case VK_HOME:
      return 71;
    case VK_UP:
      return 72;
    case VK_PRIOR:
      return 73;
    case VK_LEFT:
      return 75;
    case VK_RIGHT:
      return 77;
    case VK_END:
      return 79;
    case VK_DOWN:
      return 80;
    case VK_NEXT:
      return 81;
    case VK_INSERT:
      return 82;
    case VK_DELETE:
      return 83;
    case VK_F11:
      return 133;
    case VK_F12:
      return 134;
    default:
      return vk >= VK_F1 && vk <= VK_F10 ? 59 + (vk - VK_F1) : 0;
  }
}

class WindowsTerminal : public Terminal {
 public:
  WindowsTerminal() {
    // The last line of a program that cannot go on (console::fatal) is written
    // with stdio: without a CR in front of its line end, as every other line.
    _setmode(_fileno(stderr), _O_BINARY);
    out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    err_ = GetStdHandle(STD_ERROR_HANDLE);
    in_ = GetStdHandle(STD_INPUT_HANDLE);
    out_console_ = is_console(out_, &out_mode_);
    const char* term = std::getenv("TERM");
    const char* no_color = std::getenv("NO_COLOR");
    colours_ = out_console_ && !(term != nullptr && std::strcmp(term, "dumb") == 0) &&
               (no_color == nullptr || *no_color == '\0') &&
               SetConsoleMode(out_, out_mode_ | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    DWORD mode = 0;
    err_console_ = is_console(err_, &mode);
    in_console_ = is_console(in_, &in_mode_);
    g_break_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &g_main_thread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(console_break_handler, TRUE);
  }

  void write(std::string_view bytes) override {
    buf_.append(bytes);
    if (buf_.size() >= 1 << 16) flush();
  }

  // A console takes its text slowly, so its batches queue for a writer
  // thread (host/batch_queue.h); redirected output is written at once.
  void flush() override {
    if (buf_.empty()) return;
    if (out_console_ && start_writer()) {
      writer_->wait_for_room();
      writer_->push(buf_);
      return;
    }
    if (out_console_) {
      write_console(out_, buf_);
    } else {
      write_all(out_, buf_);
    }
    buf_.clear();
  }

  void write_error_line(std::string_view line) override {
    flush_and_wait();
    const std::string text = std::string(line) + "\n";
    if (err_console_) {
      write_console(err_, text);
    } else {
      write_all(err_, text);
    }
  }

  bool output_is_terminal() override { return out_console_; }
  bool colours_allowed() override { return colours_; }

  bool progress_due() override {
    if (!out_console_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_draw_ < std::chrono::milliseconds(50)) return false;
    last_draw_ = now;
    return true;
  }

  int read_key() override {
    flush_and_wait();
    while (true) {
      if (!pending_.empty()) {
        const int k = pending_.front();
        pending_.pop_front();
        return k;
      }
      if (g_interrupt) return kKeyInterrupted;
      const int k = in_console_ ? read_console_key() : read_byte();
      if (k != kKeyNone) return k;
    }
  }

  void discard_keys() override {
    pending_.clear();
    if (in_console_) FlushConsoleInputBuffer(in_);
  }

  void set_break_check(bool on) override {
    g_break_check = on;
    SetConsoleCtrlHandler(nullptr, on ? FALSE : TRUE);  // TRUE: Ctrl-C ignored
  }

  bool take_interrupt() override {
    if (!g_interrupt.exchange(false)) return false;
    ResetEvent(g_break_event);
    return true;
  }

  void restore() override {
    flush_and_wait();
    if (in_console_) SetConsoleMode(in_, in_mode_);
    // The console's virtual-terminal processing as it was found.
    if (colours_) SetConsoleMode(out_, out_mode_);
  }

 private:
  // Everything buffered is on the console when this returns.
  void flush_and_wait() {
    flush();
    if (writer_ != nullptr) writer_->wait_written();
  }

  // The writer thread, started with the first batch for the console; false
  // when no thread could be had (the text is then written at once). Its
  // queue lives as long as the process: the thread still waits on it while
  // the process ends.
  bool start_writer() {
    if (writer_ != nullptr) return true;
    if (no_writer_) return false;
    BatchQueue* w = new BatchQueue;
    const HANDLE out = out_;
    try {
      std::thread([w, out] {
        w->run([out](std::string_view b) { write_console(out, b); });
      }).detach();
    } catch (const std::system_error&) {
      delete w;
      no_writer_ = true;
      return false;
    }
    writer_ = w;
    return true;
  }

  int read_byte() {
    unsigned char c;
    DWORD n = 0;
    g_in_read = true;
    const bool read = !g_interrupt && ReadFile(in_, &c, 1, &n, nullptr) != 0;
    g_in_read = false;
    if (read && n == 1) return c;
    if (g_interrupt) return kKeyInterrupted;
    // The end of the input is a read of nothing, or a pipe whose writer has
    // gone; any other refusal is a failure, not the end.
    const DWORD error = read ? ERROR_HANDLE_EOF : GetLastError();
    return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE ? kKeyEnd : kKeyFailed;
  }

  // One key from the console, with Ctrl-C as the key 3 while it is read.
  int read_console_key() {
    SetConsoleMode(in_, in_mode_ & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                       ENABLE_PROCESSED_INPUT));
    int result = kKeyNone;
    const HANDLE waits[] = {in_, g_break_event};
    while (result == kKeyNone) {
      const DWORD w = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      if (w != WAIT_OBJECT_0) {
        result = w == WAIT_OBJECT_0 + 1 ? kKeyInterrupted : kKeyFailed;
        break;
      }
      INPUT_RECORD rec;
      DWORD n = 0;
      if (!ReadConsoleInputW(in_, &rec, 1, &n)) {
        result = kKeyFailed;
        break;
      }
      if (n == 1 && rec.EventType == KEY_EVENT && rec.Event.KeyEvent.bKeyDown) {
        result = take(rec.Event.KeyEvent);
      }
    }
    SetConsoleMode(in_, in_mode_);
    return result;
  }

  int take(const KEY_EVENT_RECORD& key) {
    const wchar_t ch = key.uChar.UnicodeChar;
    if (ch != 0) {
      const int byte = ch < 128 ? static_cast<int>(ch) : cp437::from_unicode(ch);
      return byte < 0 ? kKeyNone : byte;
    }
    const int code = scan_code(key.wVirtualKeyCode);
    if (code == 0) return kKeyNone;  // a shift key alone, or one DOS did not know
    pending_.push_back(code);
    return 0;
  }

  HANDLE out_ = nullptr, err_ = nullptr, in_ = nullptr;
  DWORD in_mode_ = 0, out_mode_ = 0;
  std::string buf_;
  BatchQueue* writer_ = nullptr;  // never freed: see start_writer
  bool no_writer_ = false;
  std::deque<int> pending_;
  bool out_console_ = false, err_console_ = false, in_console_ = false, colours_ = false;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace

Terminal& real_terminal() {
  static WindowsTerminal t;
  return t;
}

}  // namespace host
