/*
 * Starts a program in a child process, feeds its input, gathers its output and turns its end into
 * an exit code. Environment and argument arrays are built before the fork, and the child only
 * rearranges descriptors and calls execve. A piped run goes through start_program, collect_output
 * and wait_exit, in that order, with StartedProgram carrying the process number and the parent's
 * pipe ends between them. A pseudo-terminal run has its own loop, which types replies as expected
 * text appears, but shares the same preparation and the same wait.
 */
#include "host/testing/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "host/testing/scratch.h"

#ifndef TORVEL_BIN_DIR
#define TORVEL_BIN_DIR "build/bin"
#endif

namespace testing_support {
namespace {

// Later assignments win: kept variables, then term, then o.env, then fake_time. With term "dumb"
// and an o.env entry TERM=vt100, the program sees TERM=vt100. The map leaves one entry per name.
std::vector<std::string> make_env(const RunOptions& o, const char* term) {
  std::map<std::string, std::string> env;
  for (const char* keep : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* v = getenv(keep)) env[keep] = v;
  }
  env["TERM"] = term;
  for (const auto& [k, v] : o.env) env[k] = v;
  if (!o.fake_time.empty()) env["TORVEL_FAKE_TIME"] = o.fake_time;
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// Everything a child needs to start a program, made before fork: the child
// of a process with threads may take no lock that another thread held at the
// fork (the sanitizers' allocator spins on it forever), so between fork and
// execve it allocates nothing and calls only async-signal-safe functions.
class Exec {
 public:
  Exec(const std::vector<std::string>& launcher, const std::string& path,
       const std::vector<std::string>& args, std::vector<std::string> env, std::string cwd)
      : env_(std::move(env)), cwd_(std::move(cwd)) {
    args_ = launcher;
    args_.push_back(path);
    args_.insert(args_.end(), args.begin(), args.end());
    // The pointers go into the strings of args_, so they are taken only once args_ is complete:
    // another push_back could move the strings and leave them dangling.
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (std::string& e : env_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
  }

  // A copy would hold pointers into the strings of the object it was copied from.
  Exec(const Exec&) = delete;
  Exec& operator=(const Exec&) = delete;

  [[noreturn]] void run() const {
    // The program starts as from a shell: the test process ignores SIGPIPE
    // (start_program), which an exec would hand on.
    signal(SIGPIPE, SIG_DFL);
    // _exit skips the exit handlers and stdio buffers inherited from the parent. 126 tells a
    // failed chdir from 127, a failed execve.
    if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) _exit(126);
    // execve does not search PATH, so the first word of a launcher has to be a path, such as
    // /usr/bin/env.
    execve(argv_[0], argv_.data(), envp_.data());
    _exit(127);
  }

 private:
  std::vector<std::string> args_, env_;
  std::string cwd_;
  std::vector<char*> argv_, envp_;
};

// Appends until end of file or an error other than EINTR. On a pseudo-terminal the end shows as
// EIO, which stops it too.
void drain(int fd, std::string* into) {
  char buf[65536];
  while (true) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      into->append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
}

}  // namespace

std::string program_path(const std::string& name) {
  return std::string(TORVEL_BIN_DIR) + "/" + name;
}

std::string program_path(const std::string& name, const RunOptions& options) {
  // A fake time alone selects the test build: "reqimport" then becomes "fault-layer/reqimport"
  // under the binary directory.
  const bool test_build = options.fault_layer || !options.fake_time.empty();
  return program_path(test_build ? "fault-layer/" + name : name);
}

// Polls every 2 ms, because waitpid has no timeout of its own. The call reaps the child, so pid
// must not be used afterwards.
int wait_exit(int pid, int timeout_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int status = 0;
  while (true) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this blocking wait ends soon and leaves no zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(2000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

StartedProgram start_program(const std::string& name, const std::vector<std::string>& args,
                             const RunOptions& options) {
  int in[2], out[2], err[2];
  // Close-on-exec, so that a program started meanwhile from another thread
  // does not hold this one's pipes open.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  const Exec exec(options.launcher, program_path(name, options), args, make_env(options, "dumb"),
                  options.cwd);
  // Closed before the fork, so that neither process holds a read end and the program's writes fail
  // from the first one. The -1 tells the child's close loop and collect_output that there is
  // nothing here.
  if (options.output_gone) {
    close(out[0]);
    out[0] = -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // dup2 gives descriptors 0 to 2 without the close-on-exec flag, so these copies survive execve
    // while the originals do not.
    dup2(options.input_unreadable ? in[1] : in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      if (fd >= 0) close(fd);
    }
    exec.run();
  }
  // While the parent kept its copies of the write ends, reading the outputs would never reach end
  // of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Writing to a program that has closed its input now gives EPIPE instead of killing the test
  // process. The setting is process-wide and stays.
  signal(SIGPIPE, SIG_IGN);
  return StartedProgram{pid, in[1], out[0], err[0]};
}

void collect_output(StartedProgram& p, const std::string& input, int timeout_seconds,
                    RunResult* result) {
  // Feed input and collect both outputs without blocking on any of them.
  size_t fed = 0;
  if (input.empty()) close(p.in);
  bool in_open = !input.empty(), out_open = p.out >= 0, err_open = true;
  // Even when poll reports room, a blocking write larger than that room would stall here while the
  // program stalls on its own full output pipe.
  fcntl(p.in, F_SETFL, O_NONBLOCK);
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {p.out, POLLIN, 0};
    if (err_open) fds[n++] = {p.err, POLLIN, 0};
    if (in_open) fds[n++] = {p.in, POLLOUT, 0};
    // The timeout limits each silent spell, not the whole run. Whatever was collected before it
    // stays in result.
    if (poll(fds, n, timeout_seconds * 1000) <= 0) break;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == p.in) {
        const ssize_t w = write(p.in, input.data() + fed, input.size() - fed);
        // A write may take only a part: of 100000 bytes, a pipe with 65536 free takes 65536, and
        // the other 34464 wait for a later round.
        if (w > 0) fed += static_cast<size_t>(w);
        if (w < 0 || fed == input.size()) {
          close(p.in);
          in_open = false;
        }
        continue;
      }
      char buf[65536];
      const ssize_t r = read(fds[i].fd, buf, sizeof buf);
      std::string* into = fds[i].fd == p.out ? &result->out : &result->err;
      if (r > 0) {
        into->append(buf, static_cast<size_t>(r));
      } else {
        if (fds[i].fd == p.out)
          out_open = false;
        else
          err_open = false;
      }
    }
  }
  if (in_open) close(p.in);
  if (p.out >= 0) close(p.out);
  close(p.err);
  p.in = p.out = p.err = -1;
}

RunResult run_program(const std::string& name, const std::vector<std::string>& args,
                      const RunOptions& options) {
  StartedProgram p = start_program(name, args, options);
  // The child stays unreaped until the killer has ended, so that its process
  // number cannot be taken by another process in between.
  std::thread killer;
  if (options.kill_after_us > 0) {
    killer = std::thread([pid = p.pid, us = options.kill_after_us] {
      std::this_thread::sleep_for(std::chrono::microseconds(us));
      kill(pid, SIGKILL);
    });
  }
  RunResult result;
  collect_output(p, options.input, options.timeout_seconds, &result);
  if (killer.joinable()) killer.join();
  // A run ended by the killer gives -1 here, since a death by signal is not an exit. The wait
  // starts a fresh timeout after the one used for collecting.
  result.exit_code = wait_exit(p.pid, options.timeout_seconds);
  return result;
}

// Standard error reaches the same terminal, so its text lands in out and err stays empty.
// options.input is not used; the steps do the typing.
RunResult run_on_pty(const std::string& name, const std::vector<std::string>& args,
                     const std::vector<PtyStep>& steps, const RunOptions& options) {
  RunOptions o = options;
  const Exec exec(o.launcher, program_path(name, o), args,
                  make_env(o, o.env.count("TERM") ? o.env.at("TERM").c_str() : "xterm"), o.cwd);
  int master = -1;
  struct winsize ws = {24, 80, 0, 0};
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) throw std::runtime_error("forkpty");
  if (pid == 0) exec.run();
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.timeout_seconds);
  size_t step = 0;
  bool open = true;
  while (open && std::chrono::steady_clock::now() < deadline) {
    // The search covers all output so far, so two steps waiting for the same prompt both fire
    // after its first appearance. An empty wait_for matches at once.
    if (step < steps.size() && result.out.find(steps[step].wait_for) != std::string::npos) {
      // Give the program a moment to enter its key read after the prompt.
      usleep(100000);
      const std::string& s = steps[step].send;
      if (write(master, s.data(), s.size()) < 0) break;
      ++step;
      continue;
    }
    pollfd p = {master, POLLIN, 0};
    // The short wait brings the loop back to check the deadline even when the program is silent.
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[65536];
    const ssize_t r = read(master, buf, sizeof buf);
    if (r > 0)
      result.out.append(buf, static_cast<size_t>(r));
    else
      open = false;  // EIO once the child has gone
  }
  result.exit_code = wait_exit(pid, 5);
  // Picks up what the terminal still held when the loop ended. It comes after the wait, since a
  // read while the program still ran could block.
  drain(master, &result.out);
  close(master);
  return result;
}

}  // namespace testing_support
