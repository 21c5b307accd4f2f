// POSIX implementation of the host file system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "host/filesystem.h"

namespace host {
namespace {

// The one place where host errno values become the layer's own codes.
Err from_errno(int e) {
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

bool fail(Err* err) {
  *err = from_errno(errno);
  return false;
}

FileType type_of(mode_t mode) {
  if (S_ISREG(mode)) return FileType::kFile;
  if (S_ISDIR(mode)) return FileType::kDirectory;
  return FileType::kOther;
}

class PosixFileSystem : public FileSystem {
 public:
  int open(const std::string& path, bool read_write, Err* err) override {
    const int fd = ::open(path.c_str(), (read_write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
      if (errno == EISDIR) {
        *err = Err::kIsDirectory;
        return -1;
      }
      return fail(err), -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      *err = S_ISDIR(st.st_mode) ? Err::kIsDirectory : Err::kAccessDenied;
      return -1;
    }
    // A file without any write permission is read-only in the DOS sense even
    // for a user whom the host would let write it (root).
    if (read_write && (st.st_mode & 0222) == 0) {
      ::close(fd);
      *err = Err::kAccessDenied;
      return -1;
    }
    return fd;
  }

  int create(const std::string& path, Err* err) override {
    if (type(path) == FileType::kDirectory) {
      *err = Err::kAccessDenied;
      return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(err), -1;
    return fd;
  }

  int create_new(const std::string& path, Err* err) override {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return fail(err), -1;
    return fd;
  }

  int64_t read_at(int handle, uint64_t offset, void* buf, size_t n, Err* err) override {
    size_t done = 0;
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

  bool sync_file_system(const std::string& path, Err* err) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(err);
    const bool ok = ::syncfs(fd) == 0 || fail(err);
    ::close(fd);
    return ok;
  }

  uint64_t file_system_id(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_dev) + 1 : 0;
  }

  bool copy_mode(int handle, const std::string& from_path, Err* err) override {
    struct stat st;
    if (::stat(from_path.c_str(), &st) != 0) return true;
    return ::fchmod(handle, st.st_mode & 07777) == 0 || fail(err);
  }

  bool close(int handle, Err* err) override { return ::close(handle) == 0 || fail(err); }

  bool remove(const std::string& path, Err* err) override {
    return ::unlink(path.c_str()) == 0 || fail(err);
  }

  bool rename(const std::string& from, const std::string& to, Err* err) override {
    return ::rename(from.c_str(), to.c_str()) == 0 || fail(err);
  }

  bool link(const std::string& existing, const std::string& new_path, Err* err) override {
    return ::link(existing.c_str(), new_path.c_str()) == 0 || fail(err);
  }

  FileType type(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return FileType::kNone;
    return type_of(st.st_mode);
  }

  bool is_link(const std::string& path) override {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  bool list(const std::string& dir, std::vector<DirEntry>* out, Err* err) override {
    out->clear();
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return fail(err);
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      DirEntry entry;
      entry.name = name;
      struct stat st;
      if (::stat((prefix + name).c_str(), &st) == 0) {
        entry.type = type_of(st.st_mode);
        entry.size = static_cast<uint64_t>(st.st_size);
      }
      out->push_back(std::move(entry));
    }
    ::closedir(d);
    return true;
  }

  std::string current_dir() override {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr) return "/";
    return buf;
  }

  std::string identity(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }

  std::string canonical(const std::string& path) override {
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf) == nullptr) return path;
    return buf;
  }
};

FileSystem* g_current = nullptr;

}  // namespace

int dos_code(Err err) {
  switch (err) {
    case Err::kOk:
      return 0;
    case Err::kNotFound:
      return 2;
    case Err::kPathNotFound:
      return 3;
    case Err::kAccessDenied:
    case Err::kIsDirectory:
    case Err::kExists:
      return 5;
    case Err::kBadHandle:
      return 6;
    case Err::kNoSpace:
      return 101;
    case Err::kIo:
      return 100;
  }
  return 100;
}

FileSystem& real_filesystem() {
  static PosixFileSystem fs;
  return fs;
}

FileSystem& filesystem() {
  return g_current != nullptr ? *g_current : real_filesystem();
}

void set_filesystem(FileSystem* fs) {
  g_current = fs;
}

}  // namespace host
