// The process's own terminal on a POSIX host.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <system_error>
#include <thread>

#include "host/batch_queue.h"
#include "host/keys.h"
#include "host/terminal.h"

namespace host {
namespace {

volatile sig_atomic_t g_interrupt = 0;
volatile sig_atomic_t g_draw_due = 1;
bool g_raw = false;
struct termios g_saved;

void restore_tty() {
  if (g_raw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    g_raw = false;
  }
}

void on_interrupt(int) {
  g_interrupt = 1;
}
void on_timer(int) {
  g_draw_due = 1;
}

// The bytes buffered for standard output, for a termination signal to write
// out; not while the buffer is being changed.
const std::string* g_out = nullptr;
volatile sig_atomic_t g_out_busy = 0;
// The batches handed to the writer thread for the terminal and not all
// written yet; a termination signal lets them go out first.
std::atomic<int> g_batches_due{0};

void write_all(int fd, std::string_view bytes);

// Key bytes read ahead from standard input (a pipe or a file) and not taken yet.
volatile sig_atomic_t g_keys_ahead = 0;

// Moves standard input back in front of the keys read ahead and not taken,
// so that a file keeps them for whoever reads it next (a pipe cannot take
// them back). Safe in a signal handler.
void give_back_keys() {
  if (g_keys_ahead > 0) lseek(STDIN_FILENO, -static_cast<off_t>(g_keys_ahead), SEEK_CUR);
  g_keys_ahead = 0;
}

// Termination signals write out the buffered text, give back the keys read
// ahead and put the terminal back before the default action runs.
void on_fatal_signal(int sig) {
  // The batches handed over come first; a terminal that does not take them
  // (output stopped) is given two seconds.
  for (int waited = 0; g_batches_due.load() > 0 && waited < 2000; ++waited) {
    const struct timespec ms = {0, 1000000};
    nanosleep(&ms, nullptr);
  }
  if (g_out != nullptr && !g_out_busy) write_all(STDOUT_FILENO, *g_out);
  give_back_keys();
  restore_tty();
  signal(sig, SIG_DFL);
  raise(sig);
}

void install(int sig, void (*handler)(int), bool restart) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = restart ? SA_RESTART : 0;
  sigaction(sig, &sa, nullptr);
}

// Standard input, output and error that the program was started without are
// opened on /dev/null before any file is opened: a file must never take their
// numbers, or its bytes would be read as keys and the screen's text written
// into it.
void open_missing_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself: the ones below it are open.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

// Writes all bytes; output that is gone (a closed pipe) drops the rest.
void write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

class PosixTerminal : public Terminal {
 public:
  PosixTerminal() {
    open_missing_standard_streams();
    // A reader of the output that has gone (a pager that was quit) ends
    // nothing: the rest of the text is dropped and the run does its work.
    install(SIGPIPE, SIG_IGN, false);
    out_tty_ = isatty(STDOUT_FILENO) == 1;
    in_tty_ = isatty(STDIN_FILENO) == 1;
    in_seekable_ = !in_tty_ && lseek(STDIN_FILENO, 0, SEEK_CUR) != -1;
    const char* term = std::getenv("TERM");
    const char* no_color = std::getenv("NO_COLOR");
    colours_ = out_tty_ && !(term != nullptr && std::strcmp(term, "dumb") == 0) &&
               (no_color == nullptr || *no_color == '\0');
    g_out = &buf_;
    install(SIGTERM, on_fatal_signal, false);
    install(SIGHUP, on_fatal_signal, false);
    install(SIGQUIT, on_fatal_signal, false);
  }

  ~PosixTerminal() override {
    stop_writer();
    g_out = nullptr;
  }

  void write(std::string_view bytes) override {
    busy(true);
    buf_.append(bytes);
    busy(false);
    if (buf_.size() >= 1 << 16) flush();
  }

  // A terminal takes its text slowly (each piece of it waits for the reading
  // side), so its batches queue for a writer thread while the run goes on
  // (host/batch_queue.h). Files and pipes are written at once.
  void flush() override {
    if (buf_.empty()) return;
    if (!out_tty_ || !start_writer()) {
      busy(true);
      write_all(STDOUT_FILENO, buf_);
      buf_.clear();
      busy(false);
      return;
    }
    batches_.wait_for_room();
    // No termination signal on this thread while it holds the queue's lock:
    // its handler would wait for the writer, which waits for the lock.
    const SignalsHeld held;
    busy(true);
    batches_.push(buf_);
    busy(false);
  }

  void write_error_line(std::string_view line) override {
    flush_and_wait();
    write_all(STDERR_FILENO, std::string(line) + "\n");
  }

  bool output_is_terminal() override { return out_tty_; }
  bool colours_allowed() override { return colours_; }

  bool progress_due() override {
    if (!out_tty_) return false;
    if (!timer_started_) start_timer();
    if (!g_draw_due) return false;
    g_draw_due = 0;
    return true;
  }

  // The buffered text goes out before every read that may wait, so that a
  // prompt is seen before its key is waited for; a key that was read ahead
  // is taken at once.
  int read_key() override {
    while (true) {
      if (!pending_.empty()) {
        const int k = pending_.front();
        pending_.pop_front();
        return k;
      }
      if (g_interrupt) return kKeyInterrupted;
      if (in_tty_) flush_and_wait();
      const int r = in_tty_ ? read_tty_key() : read_input_key();
      if (r != kKeyNone) return r;
    }
  }

  void discard_keys() override {
    pending_.clear();
    ahead_at_ = ahead_end_ = 0;
    give_back_keys();
    if (in_tty_) tcflush(STDIN_FILENO, TCIFLUSH);
  }

  void set_break_check(bool on) override {
    if (on) {
      install(SIGINT, on_interrupt, false);
    } else {
      signal(SIGINT, SIG_IGN);
    }
    break_check_ = on;
  }

  bool take_interrupt() override {
    if (!g_interrupt) return false;
    g_interrupt = 0;
    return true;
  }

  void restore() override {
    flush_and_wait();
    ahead_at_ = ahead_end_ = 0;
    give_back_keys();
    restore_tty();
  }

 private:
  // Blocks the termination signals for this thread while it lives.
  class SignalsHeld {
   public:
    SignalsHeld() {
      sigset_t set;
      sigemptyset(&set);
      for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
      pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

   private:
    sigset_t old_;
  };

  // Everything buffered is on the terminal when this returns.
  void flush_and_wait() {
    flush();
    if (writer_.joinable()) batches_.wait_written();
  }

  // The writer thread, started with the first batch. It takes no signals:
  // they stay with the thread that reads keys and handles them. Without a
  // thread the text is written at once.
  bool start_writer() {
    if (writer_.joinable()) return true;
    if (writer_stopped_) return false;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
      writer_ = std::thread(
          [this] { batches_.run([](std::string_view b) { write_all(STDOUT_FILENO, b); }); });
    } catch (const std::system_error&) {
      writer_stopped_ = true;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return writer_.joinable();
  }

  // Writes what is queued and ends the thread; later text is written at once.
  void stop_writer() {
    if (!writer_.joinable()) return;
    batches_.wait_written();
    batches_.stop();
    writer_.join();
    writer_stopped_ = true;
  }

  static void busy(bool on) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_out_busy = on;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }

  void start_timer() {
    timer_started_ = true;
    install(SIGALRM, on_timer, true);
    struct itimerval tv;
    tv.it_interval.tv_sec = 0;
    tv.it_interval.tv_usec = 50000;
    tv.it_value = tv.it_interval;
    setitimer(ITIMER_REAL, &tv, nullptr);
  }

  bool enter_raw() {
    if (tcgetattr(STDIN_FILENO, &g_saved) != 0) return false;
    struct termios raw = g_saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_raw = true;
    return tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }

  // Reads one key in raw mode; the terminal is restored before returning.
  int read_tty_key() {
    enter_raw();
    std::string bytes;
    int result = kKeyNone;
    while (true) {
      unsigned char c;
      const bool more_expected = !bytes.empty();
      if (more_expected) {
        // The rest of an escape sequence follows at once; a lone Escape does not.
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) {
          const DecodedKey k = decode_key(bytes, true);
          result = take(k);
          break;
        }
      }
      const ssize_t n = ::read(STDIN_FILENO, &c, 1);
      if (n < 0 && errno == EINTR) {
        if (g_interrupt) {
          result = kKeyInterrupted;
          break;
        }
        continue;
      }
      if (n < 0) {
        result = kKeyFailed;
        break;
      }
      if (n == 0) {
        result = bytes.empty() ? kKeyEnd : take(decode_key(bytes, true));
        break;
      }
      bytes += static_cast<char>(c);
      const DecodedKey k = decode_key(bytes, false);
      if (k.first >= 0) {
        result = take(k);
        break;
      }
    }
    restore_tty();
    return result;
  }

  // One byte of a pipe or a file is one key. Nothing else in the process
  // reads standard input, so a file is read in blocks (what is not taken goes
  // back at the end). A pipe cannot take bytes back, so it is read a byte at
  // a time, and the text goes out only when the read would wait.
  int read_input_key() {
    if (ahead_at_ == ahead_end_) {
      int waiting = 0;
      if (in_seekable_ || ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting <= 0) {
        flush_and_wait();
      }
      const size_t want = in_seekable_ ? ahead_.size() : 1;
      const ssize_t n = ::read(STDIN_FILENO, ahead_.data(), want);
      if (n < 0 && errno == EINTR) return g_interrupt ? kKeyInterrupted : kKeyNone;
      if (n <= 0) return n < 0 ? kKeyFailed : kKeyEnd;
      ahead_at_ = 0;
      ahead_end_ = static_cast<size_t>(n);
    }
    const int k = ahead_[ahead_at_++];
    g_keys_ahead = static_cast<sig_atomic_t>(ahead_end_ - ahead_at_);
    return k;
  }

  int take(const DecodedKey& k) {
    if (k.first == 0 && k.second == 0) return kKeyNone;  // an unknown sequence
    if (k.second >= 0) pending_.push_back(k.second);
    return k.first;
  }

  std::string buf_;
  BatchQueue batches_{&g_batches_due};
  std::thread writer_;
  bool writer_stopped_ = false;
  std::deque<int> pending_;
  std::array<unsigned char, 4096> ahead_{};
  size_t ahead_at_ = 0, ahead_end_ = 0;
  bool out_tty_ = false, in_tty_ = false, in_seekable_ = false, colours_ = false;
  bool timer_started_ = false;
  bool break_check_ = true;
};

}  // namespace

Terminal& real_terminal() {
  static PosixTerminal t;
  return t;
}

}  // namespace host
