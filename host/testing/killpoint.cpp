// A library for LD_PRELOAD in whole-program tests. It counts the program's
// calls into the C library's file functions, from the moment main starts (the
// dynamic loader and the set-up of the libraries before main are not counted):
//
// - by default only the calls that change files (opens for writing, writes,
//   renames, removes, links, truncations, permission and owner changes,
//   flushes), so that a test can stop a run at every point where the files on
//   disk differ;
// - with TORVEL_EVERY_CALL=1 every file call: opens (also for reading), reads,
//   status calls, directory listings, the current directory, resolved paths,
//   locks and closes as well.
//
// TORVEL_KILL_AT=N kills the program with SIGKILL just before call N (from 1).
// TORVEL_STOP_AT=N stops it there with SIGSTOP instead, so that a test can let
// another run go while this one waits at a known point (SIGCONT goes on).
// TORVEL_FAIL_AT=N makes call N fail with the error number TORVEL_FAIL_ERRNO
// (default EIO; ENOSPC for a full disk), the way the host reports a failure;
// a failing close or closedir still releases the descriptor, as on Linux.
// With TORVEL_KILL_COUNT_FILE set, a report is written into that file when
// the program exits: "calls N", then "call NAME" for each counted call in
// order, then "outside PATH" for each path outside TORVEL_SWEEP_ROOT (when
// set) that the program tried to change. Console writes (descriptors 1 and 2)
// are not counted.
//
// Only headers that declare none of the functions defined here, or declare
// them exactly as they are defined, are included, so that the definitions
// cannot clash with the C library's declarations.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "host/testing/killpoint_calls.h"

extern "C" {
struct stat;
struct stat64;
struct statx;
struct dirent;
struct dirent64;
typedef struct __dirstream DIR;
}

namespace {

using testing_support::Call;

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

long Setting(const char* name, long otherwise) {
  const char* text = getenv(name);
  return text != nullptr ? atol(text) : otherwise;
}

std::atomic<bool> Started{false};
std::atomic<long> Calls{0};
constexpr long kKept = 1 << 20;  // calls whose kind the report names
unsigned char Kinds[kKept];

bool EveryCall() {
  static const bool every = Setting("TORVEL_EVERY_CALL", 0) != 0;
  return every;
}

// Counts a call of that kind; false when it is to fail instead of being made.
bool Count(Call kind) {
  if (!Started.load(std::memory_order_relaxed)) return true;
  if (!EveryCall() && !testing_support::Changes(kind)) return true;
  static const long kill_at = Setting("TORVEL_KILL_AT", 0);
  static const long fail_at = Setting("TORVEL_FAIL_AT", 0);
  static const int fail_errno = static_cast<int>(Setting("TORVEL_FAIL_ERRNO", EIO));
  const long n = Calls.fetch_add(1) + 1;
  if (n <= kKept) Kinds[n - 1] = static_cast<unsigned char>(kind);
  static const long stop_at = Setting("TORVEL_STOP_AT", 0);
  if (n == kill_at) raise(SIGKILL);
  if (n == stop_at) raise(SIGSTOP);
  if (n != fail_at) return true;
  errno = fail_errno;
  return false;
}

bool Writes(int flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

// Paths outside TORVEL_SWEEP_ROOT that the program tried to change.
std::mutex OutsideLock;
std::vector<std::string>* Outside = nullptr;

std::string Normal(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string DirOf(int dir) {
  static auto real_getcwd = Next<char* (*)(char*, size_t)>("getcwd");
  static auto real_readlink = Next<ssize_t (*)(const char*, char*, size_t)>("readlink");
  char buf[4096];
  if (dir == AT_FDCWD) return real_getcwd(buf, sizeof buf) ? buf : "?";
  const std::string link = "/proc/self/fd/" + std::to_string(dir);
  const ssize_t n = real_readlink(link.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "?";
}

// Notes path (relative to dir) when it lies outside the sweep's tree.
void Check(int dir, const char* path) {
  static const char* root = getenv("TORVEL_SWEEP_ROOT");
  if (root == nullptr || path == nullptr || !Started.load()) return;
  const std::string full = Normal(path[0] == '/' ? path : DirOf(dir) + "/" + path);
  const std::string inside = Normal(root) + "/";
  if (full.compare(0, inside.size(), inside) == 0) return;
  const std::lock_guard<std::mutex> hold(OutsideLock);
  if (Outside == nullptr) Outside = new std::vector<std::string>;
  Outside->push_back(full);
}

void Check(const char* path) {
  Check(AT_FDCWD, path);
}

__attribute__((destructor)) void WriteReport() {
  const char* path = getenv("TORVEL_KILL_COUNT_FILE");
  if (path == nullptr) return;
  static auto real_open = Next<int (*)(const char*, int, ...)>("open");
  static auto real_write = Next<ssize_t (*)(int, const void*, size_t)>("write");
  static auto real_close = Next<int (*)(int)>("close");
  const long n = Calls.load();
  std::string text = "calls " + std::to_string(n) + "\n";
  for (long i = 0; i < n && i < kKept; ++i) {
    text += std::string("call ") + testing_support::CallName(static_cast<Call>(Kinds[i])) + "\n";
  }
  if (Outside != nullptr) {
    for (const std::string& p : *Outside) text += "outside " + p + "\n";
  }
  const int fd = real_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  for (size_t done = 0; done < text.size();) {
    const ssize_t put = real_write(fd, text.data() + done, text.size() - done);
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  real_close(fd);
}

using Main = int (*)(int, char**, char**);
Main RealMain = nullptr;

int CountedMain(int argc, char** argv, char** envp) {
  Started = true;
  return RealMain(argc, argv, envp);
}

}  // namespace

extern "C" {

int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtld_fini)(), void* stack_end) {
  RealMain = main;
  static auto real = Next<int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*)>(
      "__libc_start_main");
  return real(CountedMain, argc, argv, init, fini, rtld_fini, stack_end);
}

// Opens: a mode follows the flags only when a file may be created.
#define TORVEL_OPEN(name, dir, ...)                                      \
  mode_t mode = 0;                                                       \
  if (flags & (O_CREAT | O_TMPFILE)) {                                   \
    va_list args;                                                        \
    va_start(args, flags);                                               \
    mode = static_cast<mode_t>(va_arg(args, int));                       \
    va_end(args);                                                        \
  }                                                                      \
  if (Writes(flags)) Check(dir, path);                                   \
  if (!Count(Writes(flags) ? Call::kOpenWrite : Call::kOpen)) return -1; \
  static auto real = Next<int (*)(__VA_ARGS__, int, ...)>(#name);

int open(const char* path, int flags, ...) {
  TORVEL_OPEN(open, AT_FDCWD, const char*)
  return real(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  TORVEL_OPEN(open64, AT_FDCWD, const char*)
  return real(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
  TORVEL_OPEN(openat, dir, int, const char*)
  return real(dir, path, flags, mode);
}
int openat64(int dir, const char* path, int flags, ...) {
  TORVEL_OPEN(openat64, dir, int, const char*)
  return real(dir, path, flags, mode);
}

// A call of kind `kind` that fails with `fails` (after `check`) or is passed on.
#define TORVEL_CALL(kind, fails, ret, name, params, args, check) \
  ret name params {                                              \
    static auto real = Next<ret(*) params>(#name);               \
    check;                                                       \
    if (!Count(Call::kind)) return fails;                        \
    return real args;                                            \
  }
#define TORVEL_FD_CALL(kind, ret, name, params, args) \
  TORVEL_CALL(kind, -1, ret, name, params, args, )
#define TORVEL_PATH_CALL(kind, ret, name, params, args, path) \
  TORVEL_CALL(kind, -1, ret, name, params, args, Check(path))
#define TORVEL_AT_CALL(kind, ret, name, params, args, dir, path) \
  TORVEL_CALL(kind, -1, ret, name, params, args, Check(dir, path))

int creat(const char* path, mode_t mode) {
  return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}
int creat64(const char* path, mode_t mode) {
  return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

// Console writes are not counted; reading the keys is.
#define TORVEL_IO(kind, ret, name, params, args, counted) \
  ret name params {                                       \
    static auto real = Next<ret(*) params>(#name);        \
    if (counted && !Count(Call::kind)) return -1;         \
    return real args;                                     \
  }
TORVEL_IO(kRead, ssize_t, read, (int fd, void* buf, size_t n), (fd, buf, n), true)
TORVEL_IO(kRead, ssize_t, pread, (int fd, void* buf, size_t n, off_t at), (fd, buf, n, at), true)
TORVEL_IO(kRead, ssize_t, pread64, (int fd, void* buf, size_t n, off_t at), (fd, buf, n, at), true)
TORVEL_IO(kWrite, ssize_t, write, (int fd, const void* buf, size_t n), (fd, buf, n), fd > 2)
TORVEL_IO(kWrite, ssize_t, pwrite, (int fd, const void* buf, size_t n, off_t at), (fd, buf, n, at),
          fd > 2)
TORVEL_IO(kWrite, ssize_t, pwrite64, (int fd, const void* buf, size_t n, off_t at),
          (fd, buf, n, at), fd > 2)
TORVEL_FD_CALL(kSeek, off_t, lseek, (int fd, off_t at, int whence), (fd, at, whence))
TORVEL_FD_CALL(kSeek, off_t, lseek64, (int fd, off_t at, int whence), (fd, at, whence))

TORVEL_FD_CALL(kStat, int, fstat, (int fd, struct stat* st), (fd, st))
TORVEL_FD_CALL(kStat, int, fstat64, (int fd, struct stat64* st), (fd, st))
TORVEL_FD_CALL(kStat, int, stat, (const char* path, struct stat* st), (path, st))
TORVEL_FD_CALL(kStat, int, stat64, (const char* path, struct stat64* st), (path, st))
TORVEL_FD_CALL(kStat, int, lstat, (const char* path, struct stat* st), (path, st))
TORVEL_FD_CALL(kStat, int, lstat64, (const char* path, struct stat64* st), (path, st))
TORVEL_FD_CALL(kStat, int, fstatat, (int dir, const char* path, struct stat* st, int flags),
               (dir, path, st, flags))
TORVEL_FD_CALL(kStat, int, fstatat64, (int dir, const char* path, struct stat64* st, int flags),
               (dir, path, st, flags))
TORVEL_FD_CALL(kStat, int, statx,
               (int dir, const char* path, int flags, unsigned mask, struct statx* st),
               (dir, path, flags, mask, st))
TORVEL_FD_CALL(kStat, int, access, (const char* path, int how), (path, how))
TORVEL_FD_CALL(kStat, int, faccessat, (int dir, const char* path, int how, int flags),
               (dir, path, how, flags))
TORVEL_FD_CALL(kStat, ssize_t, readlink, (const char* path, char* buf, size_t n), (path, buf, n))

TORVEL_CALL(kList, nullptr, DIR*, opendir, (const char* path), (path), )
TORVEL_CALL(kList, nullptr, DIR*, fdopendir, (int fd), (fd), )
TORVEL_CALL(kList, nullptr, struct dirent*, readdir, (DIR * dir), (dir), )
TORVEL_CALL(kList, nullptr, struct dirent64*, readdir64, (DIR * dir), (dir), )
TORVEL_CALL(kCwd, nullptr, char*, getcwd, (char* buf, size_t n), (buf, n), )
TORVEL_CALL(kResolve, nullptr, char*, realpath, (const char* path, char* buf), (path, buf), )

// A failing close still releases the descriptor.
int close(int fd) {
  static auto real = Next<int (*)(int)>("close");
  const bool made = fd <= 2 || Count(Call::kClose);
  const int result = real(fd);
  if (made) return result;
  errno = static_cast<int>(Setting("TORVEL_FAIL_ERRNO", EIO));
  return -1;
}
int closedir(DIR* dir) {
  static auto real = Next<int (*)(DIR*)>("closedir");
  const bool made = Count(Call::kClose);
  const int result = real(dir);
  if (made) return result;
  errno = static_cast<int>(Setting("TORVEL_FAIL_ERRNO", EIO));
  return -1;
}

int fcntl(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  static auto real = Next<int (*)(int, int, ...)>("fcntl");
  if (!Count(Call::kLock)) return -1;
  return real(fd, cmd, arg);
}
TORVEL_FD_CALL(kFlock, int, flock, (int fd, int how), (fd, how))
TORVEL_FD_CALL(kLock, int, lockf, (int fd, int how, off_t n), (fd, how, n))

TORVEL_CALL(kRename, -1, int, rename, (const char* from, const char* to), (from, to), Check(from);
            Check(to))
TORVEL_CALL(kRename, -1, int, renameat, (int fd1, const char* from, int fd2, const char* to),
            (fd1, from, fd2, to), Check(fd1, from);
            Check(fd2, to))
TORVEL_CALL(kRename, -1, int, renameat2,
            (int fd1, const char* from, int fd2, const char* to, unsigned flags),
            (fd1, from, fd2, to, flags), Check(fd1, from);
            Check(fd2, to))
TORVEL_PATH_CALL(kRemove, int, unlink, (const char* path), (path), path)
TORVEL_AT_CALL(kRemove, int, unlinkat, (int fd, const char* path, int flags), (fd, path, flags), fd,
               path)
TORVEL_PATH_CALL(kRemove, int, rmdir, (const char* path), (path), path)
TORVEL_PATH_CALL(kRemove, int, remove, (const char* path), (path), path)
TORVEL_AT_CALL(kLink, int, link, (const char* from, const char* to), (from, to), AT_FDCWD, to)
TORVEL_AT_CALL(kLink, int, linkat, (int fd1, const char* from, int fd2, const char* to, int flags),
               (fd1, from, fd2, to, flags), fd2, to)
TORVEL_PATH_CALL(kLink, int, symlink, (const char* from, const char* to), (from, to), to)
TORVEL_PATH_CALL(kMakeDir, int, mkdir, (const char* path, mode_t mode), (path, mode), path)
TORVEL_FD_CALL(kTruncate, int, ftruncate, (int fd, off_t size), (fd, size))
TORVEL_FD_CALL(kTruncate, int, ftruncate64, (int fd, off_t size), (fd, size))
TORVEL_PATH_CALL(kTruncate, int, truncate, (const char* path, off_t size), (path, size), path)
TORVEL_FD_CALL(kOwner, int, fchmod, (int fd, mode_t mode), (fd, mode))
TORVEL_PATH_CALL(kOwner, int, chmod, (const char* path, mode_t mode), (path, mode), path)
TORVEL_AT_CALL(kOwner, int, fchmodat, (int dir, const char* path, mode_t mode, int flags),
               (dir, path, mode, flags), dir, path)
TORVEL_FD_CALL(kOwner, int, fchown, (int fd, uid_t uid, gid_t gid), (fd, uid, gid))
TORVEL_PATH_CALL(kOwner, int, chown, (const char* path, uid_t uid, gid_t gid), (path, uid, gid),
                 path)
TORVEL_PATH_CALL(kOwner, int, lchown, (const char* path, uid_t uid, gid_t gid), (path, uid, gid),
                 path)
TORVEL_AT_CALL(kOwner, int, fchownat, (int dir, const char* path, uid_t uid, gid_t gid, int flags),
               (dir, path, uid, gid, flags), dir, path)
TORVEL_FD_CALL(kSync, int, fsync, (int fd), (fd))
TORVEL_FD_CALL(kSync, int, fdatasync, (int fd), (fd))
TORVEL_FD_CALL(kSync, int, syncfs, (int fd), (fd))

}  // extern "C"
