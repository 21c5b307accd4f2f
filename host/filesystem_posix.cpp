// POSIX implementation of the host file system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

#include "host/filesystem.h"

namespace host {
namespace {

// The one place where host errno values become the layer's own codes.
Err from_errno(int e) {
  // Anything not listed, such as EMFILE, ends as kIo. The groups decide what the DOS side sees:
  // EROFS becomes kAccessDenied, which dos_code() turns into 5, while an unlisted value gives 100.
  switch (e) {
    case ENOENT:
      return Err::kNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return Err::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EBUSY:
      return Err::kAccessDenied;
    case EISDIR:
      return Err::kIsDirectory;
    case EEXIST:
      return Err::kExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Err::kNoSpace;
    case EBADF:
      return Err::kBadHandle;
    default:
      return Err::kIo;
  }
}

// Reads errno, so it has to run before any other call that may change it. It returns false so that
// a caller can write "call == 0 || fail(err)"; methods that return a number use "fail(err), -1".
bool fail(Err* err) {
  *err = from_errno(errno);
  return false;
}

FileType type_of(mode_t mode) {
  if (S_ISREG(mode)) return FileType::kFile;
  if (S_ISDIR(mode)) return FileType::kDirectory;
  return FileType::kOther;
}

// flock(2) on fd: the lock belongs to the open file description, so it ends
// with its last descriptor, and with the process.
bool take_lock(int fd, int wait_ms, Err* err) {
  if (wait_ms == kWaitUntilFree) {
    if (::flock(fd, LOCK_EX) == 0) return true;
    // The break signal ends the wait; the lock was held all along.
    *err = errno == EINTR ? Err::kLocked : from_errno(errno);
    return false;
  }
  // With wait_ms 0 the deadline has passed by the first refusal, so the lock is tried once. With
  // 50 the tries fall at about 0, 20, 40 and 60 ms: the sleep is not shortened to fit, so the wait
  // can run over by about one sleep.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return fail(err);
    if (std::chrono::steady_clock::now() >= deadline) {
      *err = Err::kLocked;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Holds no data of its own: a handle is the plain file descriptor, and all state lies with the
// operating system. Descriptors are opened with O_CLOEXEC, so a program started by exec does not
// inherit them or keep a lock alive through them.
class PosixFileSystem : public FileSystem {
 public:
  int open(const std::string& path, bool read_write, Err* err) override {
    // Without blocking, so that a FIFO or a device is refused instead of
    // waiting for a writer; the flag is cleared once the file is known regular.
    const int fd =
        ::open(path.c_str(), (read_write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(err), -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
      // The error is taken before the close, which may overwrite errno.
      fail(err);
      ::close(fd);
      return -1;
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      *err = S_ISDIR(st.st_mode) ? Err::kIsDirectory : Err::kNotRegular;
      return -1;
    }
    // A file without any write permission is read-only in the DOS sense even
    // for a user whom the host would let write it (root).
    if (read_write && (st.st_mode & 0222) == 0) {
      ::close(fd);
      *err = Err::kAccessDenied;
      return -1;
    }
    // F_SETFL replaces the whole set of status flags, so the present ones are read first and only
    // O_NONBLOCK is taken out.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      fail(err);
      ::close(fd);
      return -1;
    }
    return fd;
  }

  int create(const std::string& path, Err* err) override {
    FileStatus st;
    // A missing file is no failure here: status succeeds with kNone and the open below creates it.
    // A directory is refused before the open, so that it gives kAccessDenied and not the
    // kIsDirectory that EISDIR would become.
    if (!status(path, &st, err)) return -1;
    if (st.type == FileType::kDirectory) {
      *err = Err::kAccessDenied;
      return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return fail(err), -1;
    return fd;
  }

  int create_new(const std::string& path, Err* err) override {
    // O_EXCL makes the check and the creation one step, so no other process can put an entry there
    // in between.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return fail(err), -1;
    return fd;
  }

  int64_t read_at(int handle, uint64_t offset, void* buf, size_t n, Err* err) override {
    size_t done = 0;
    // A single pread may return less than asked, so it is repeated until n bytes or the end. For n
    // = 8 on a 3-byte file the first call gives 3, the second 0, and the result is 3. An error
    // after some bytes still gives -1.
    while (done < n) {
      const ssize_t got = ::pread(handle, static_cast<char*>(buf) + done, n - done,
                                  static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        fail(err);
        return -1;
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
  }

  bool write_at(int handle, uint64_t offset, const void* buf, size_t n, Err* err) override {
    size_t done = 0;
    while (done < n) {
      const ssize_t put = ::pwrite(handle, static_cast<const char*>(buf) + done, n - done,
                                   static_cast<off_t>(offset + done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return fail(err);
      }
      // Without this a pwrite that makes no progress would repeat for ever.
      if (put == 0) {
        *err = Err::kNoSpace;
        return false;
      }
      done += static_cast<size_t>(put);
    }
    return true;
  }

  bool truncate(int handle, uint64_t size, Err* err) override {
    while (::ftruncate(handle, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return fail(err);
    }
    return true;
  }

  int64_t size(int handle, Err* err) override {
    struct stat st;
    if (fstat(handle, &st) != 0) return fail(err), -1;
    return st.st_size;
  }

  bool sync(int handle, Err* err) override { return ::fsync(handle) == 0 || fail(err); }

  bool sync_directory(const std::string& dir, Err* err) override {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(err);
    const bool ok = ::fsync(fd) == 0 || fail(err);
    ::close(fd);
    return ok;
  }

  bool sync_files(const std::vector<std::string>& paths, Err* err) override {
    return sync_files_on(paths, {}, err);
  }

  bool sync_files_on(const std::vector<std::string>& paths,
                     const std::vector<uint64_t>& file_systems, Err* err) override {
    std::vector<uint64_t> done;
    for (size_t i = 0; i < paths.size(); ++i) {
      // 0 stands for unknown, also where the list is shorter than paths; sync_files passes an
      // empty one, so each of its paths gets a status call.
      uint64_t file_system = i < file_systems.size() ? file_systems[i] : 0;
      if (file_system == 0) {
        FileStatus st;
        if (!status(paths[i], &st, err)) return false;
        // A path with nothing there keeps 0, so the search below cannot skip it, and the open in
        // sync_file_system reports the error. For file systems 5, 0, 5 the first path flushes 5,
        // the second is looked up, and the third is skipped.
        if (st.type != FileType::kNone) file_system = st.file_system;
      }
      if (file_system != 0 && std::find(done.begin(), done.end(), file_system) != done.end()) {
        continue;
      }
      if (!sync_file_system(paths[i], err)) return false;
      if (file_system != 0) done.push_back(file_system);
    }
    return true;
  }

  bool set_owner_and_mode(int handle, const FileStatus& from, Err* err) override {
    return (::fchown(handle, from.owner, from.group) == 0 && ::fchmod(handle, from.mode) == 0) ||
           fail(err);
  }

  // Not repeated after EINTR: Linux has released the descriptor by then, and another thread may
  // already have been given its number.
  bool close(int handle, Err* err) override { return ::close(handle) == 0 || fail(err); }

  bool remove(const std::string& path, Err* err) override {
    return ::unlink(path.c_str()) == 0 || fail(err);
  }

  bool rename(const std::string& from, const std::string& to, Err* err) override {
    return ::rename(from.c_str(), to.c_str()) == 0 || fail(err);
  }

  int lock(const std::string& path, int wait_ms, Err* err) override {
    // Not blocking on a FIFO that stands under the name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(err), -1;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 || fail(err);
    if (ok && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      *err = Err::kAccessDenied;
      ok = false;
    }
    // The descriptor itself is the returned handle, so close() on it releases the lock.
    if (ok && take_lock(fd, wait_ms, err)) return fd;
    ::close(fd);
    return -1;
  }

  bool status(const std::string& path, FileStatus* out, Err* err) override {
    *out = FileStatus{};
    struct stat st;
    // lstat comes first because stat alone could not tell a dangling link from an empty place.
    if (::lstat(path.c_str(), &st) != 0) return absent() || fail(err);
    out->is_link = S_ISLNK(st.st_mode);
    // On success st now describes the target, so the fields set by describe() are the target's and
    // is_link alone speaks of the link.
    if (out->is_link && ::stat(path.c_str(), &st) != 0) {
      if (absent() || errno == ELOOP) return true;  // a link that leads nowhere
      *out = FileStatus{};
      return fail(err);
    }
    describe(st, out);
    return true;
  }

  bool list(const std::string& dir, std::vector<DirEntry>* out, Err* err) override {
    out->clear();
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return fail(err);
    bool ok = true;
    while (ok) {
      // readdir returns null both at the end and on failure; only errno tells them apart, and the
      // fstatat of an earlier entry may have left a value in it.
      errno = 0;
      const dirent* e = ::readdir(d);
      if (e == nullptr) {
        ok = errno == 0 || fail(err);
        break;
      }
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      DirEntry entry;
      entry.name = name;
      // A directory entry of a directory needs no status call of its own (a
      // link is listed as a link, so it is followed below as any other).
      if (e->d_type == DT_DIR) {
        entry.type = FileType::kDirectory;
        out->push_back(std::move(entry));
        continue;
      }
      struct stat st;
      // Looked up relative to the open directory, with flags 0 so that links are followed. File
      // systems that give no type in d_type (DT_UNKNOWN) come through here too.
      if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0) {
        entry.type = type_of(st.st_mode);
        if (entry.type == FileType::kFile) entry.size = static_cast<uint64_t>(st.st_size);
      } else if (!absent() && errno != ELOOP) {  // else a link that leads nowhere
        entry.error = from_errno(errno);
      }
      out->push_back(std::move(entry));
    }
    ::closedir(d);
    // Entries read before a failure are dropped, so a partial listing cannot pass for a whole one.
    if (!ok) out->clear();
    return ok;
  }

  bool current_dir(std::string* out, Err* err) override {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr) return fail(err);
    *out = buf;
    return true;
  }

  bool canonical(const std::string& path, std::string* out, Err* err) override {
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf) == nullptr) return fail(err);
    *out = buf;
    return true;
  }

  bool takes_threads() const override { return true; }

 private:
  // True when the last call failed because nothing is at the path.
  static bool absent() { return errno == ENOENT || errno == ENOTDIR; }

  // Flushes everything written to the file system that holds path.
  static bool sync_file_system(const std::string& path, Err* err) {
    // The descriptor merely tells syncfs which file system is meant; any file or directory on it
    // would do.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(err);
    const bool ok = ::syncfs(fd) == 0 || fail(err);
    ::close(fd);
    return ok;
  }

  static void describe(const struct stat& st, FileStatus* out) {
    out->type = type_of(st.st_mode);
    out->size = static_cast<uint64_t>(st.st_size);
    // Inode numbers repeat across devices, so both are needed; the colon keeps 1 and 23 apart from
    // 12 and 3.
    out->identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    // One is added so that device 0 does not become 0, the mark for an unknown file system in
    // sync_files_on.
    out->file_system = static_cast<uint64_t>(st.st_dev) + 1;
    out->mode = static_cast<uint32_t>(st.st_mode & 07777);
    out->owner = st.st_uid;
    out->group = st.st_gid;
    out->links = static_cast<uint64_t>(st.st_nlink);
  }
};

}  // namespace

FileSystem& real_filesystem() {
  // Built on the first call, which C++ makes safe between threads, so it is ready even for code
  // that runs before main.
  static PosixFileSystem fs;
  return fs;
}

}  // namespace host
