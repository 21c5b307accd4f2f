// A library for LD_PRELOAD in whole-program tests: it counts the calls by
// which a program changes files (opens for writing, writes, renames, removes,
// links, truncations, permission changes, flushes) and kills the program with
// SIGKILL just before the one numbered TORVEL_KILL_AT (from 1), so that a test
// can stop a run at every point where the files on disk differ. With
// TORVEL_KILL_COUNT_FILE set, the number of such calls of a whole run is
// written into that file when the program exits. With TORVEL_FAIL_AT, that
// call is not made but fails with the error number TORVEL_FAIL_ERRNO (default
// EIO; ENOSPC for a full disk), the way the host reports a failure. Writes to
// descriptors 0 to 2 (the console) are not counted.
//
// Only headers that declare none of the functions defined here are included,
// so that their definitions cannot clash with the C library's declarations.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/types.h>

#include <atomic>

namespace {

std::atomic<long> Changes{0};

long Setting(const char* name, long otherwise) {
  const char* text = getenv(name);
  return text != nullptr ? atol(text) : otherwise;
}

// False when the call is to fail instead of being made.
bool Change() {
  static const long kill_at = Setting("TORVEL_KILL_AT", 0);
  static const long fail_at = Setting("TORVEL_FAIL_AT", 0);
  static const int fail_errno = static_cast<int>(Setting("TORVEL_FAIL_ERRNO", EIO));
  const long n = Changes.fetch_add(1) + 1;
  if (n == kill_at) raise(SIGKILL);
  if (n != fail_at) return true;
  errno = fail_errno;
  return false;
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool Writes(int flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

__attribute__((destructor)) void WriteCount() {
  const char* path = getenv("TORVEL_KILL_COUNT_FILE");
  if (path == nullptr) return;
  static auto real_open = Next<int (*)(const char*, int, ...)>("open");
  static auto real_write = Next<ssize_t (*)(int, const void*, size_t)>("write");
  static auto real_close = Next<int (*)(int)>("close");
  const int fd = real_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  char text[24];
  size_t at = sizeof text;
  text[--at] = '\n';
  unsigned long n = static_cast<unsigned long>(Changes.load());
  do {
    text[--at] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  real_write(fd, text + at, sizeof text - at);
  real_close(fd);
}

}  // namespace

extern "C" {

#define TORVEL_OPEN(name, ...)                     \
  mode_t mode = 0;                                 \
  if (flags & (O_CREAT | O_TMPFILE)) {             \
    va_list args;                                  \
    va_start(args, flags);                         \
    mode = static_cast<mode_t>(va_arg(args, int)); \
    va_end(args);                                  \
  }                                                \
  if (Writes(flags) && !Change()) return -1;       \
  static auto real = Next<int (*)(__VA_ARGS__, int, ...)>(#name);

int open(const char* path, int flags, ...) {
  TORVEL_OPEN(open, const char*)
  return real(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  TORVEL_OPEN(open64, const char*)
  return real(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
  TORVEL_OPEN(openat, int, const char*)
  return real(dir, path, flags, mode);
}
int openat64(int dir, const char* path, int flags, ...) {
  TORVEL_OPEN(openat64, int, const char*)
  return real(dir, path, flags, mode);
}

ssize_t write(int fd, const void* buf, size_t n) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (fd > 2 && !Change()) return -1;
  return real(fd, buf, n);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (fd > 2 && !Change()) return -1;
  return real(fd, buf, n, at);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  if (fd > 2 && !Change()) return -1;
  return real(fd, buf, n, at);
}

#define TORVEL_CHANGE(ret, name, params, args)     \
  ret name params {                                \
    static auto real = Next<ret(*) params>(#name); \
    if (!Change()) return -1;                      \
    return real args;                              \
  }

TORVEL_CHANGE(int, rename, (const char* from, const char* to), (from, to))
TORVEL_CHANGE(int, renameat, (int fd1, const char* from, int fd2, const char* to),
              (fd1, from, fd2, to))
TORVEL_CHANGE(int, renameat2, (int fd1, const char* from, int fd2, const char* to, unsigned flags),
              (fd1, from, fd2, to, flags))
TORVEL_CHANGE(int, unlink, (const char* path), (path))
TORVEL_CHANGE(int, unlinkat, (int fd, const char* path, int flags), (fd, path, flags))
TORVEL_CHANGE(int, link, (const char* from, const char* to), (from, to))
TORVEL_CHANGE(int, linkat, (int fd1, const char* from, int fd2, const char* to, int flags),
              (fd1, from, fd2, to, flags))
TORVEL_CHANGE(int, ftruncate, (int fd, off_t size), (fd, size))
TORVEL_CHANGE(int, ftruncate64, (int fd, off_t size), (fd, size))
TORVEL_CHANGE(int, fchmod, (int fd, mode_t mode), (fd, mode))
TORVEL_CHANGE(int, fsync, (int fd), (fd))
TORVEL_CHANGE(int, fdatasync, (int fd), (fd))
TORVEL_CHANGE(int, syncfs, (int fd), (fd))

}  // extern "C"
