// Windows implementation of the host file system. Paths are code page 437
// bytes here and UTF-16 at the host (wide_names_win32.h). A handle is the
// Windows handle's value, which always fits in 32 bits.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

#include "host/filesystem.h"
#include "host/host_path.h"
#include "host/wide_names_win32.h"

namespace host {
namespace {

// Carries out the file system interface with wide Win32 calls, converting paths on the way in and
// out. The status lookup is the base for open, create, lock and sync_files, which use its answer
// to choose a refusal before they touch the host, and list uses it to follow links. Reads and
// writes name their own offsets, so callers share no file position. Failed host calls go through
// fail, which must run before another call replaces the thread's last error. Files are locked by
// byte range and directories by a named mutex, whose handle stays in a guarded set until close.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The attributes that a replacement takes over from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The one place where Windows error codes become the layer's own codes.
Err from_error(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
      return Err::kNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return Err::kPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
      return Err::kAccessDenied;
    case ERROR_LOCK_VIOLATION:
      return Err::kLocked;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Err::kExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return Err::kNoSpace;
    case ERROR_INVALID_HANDLE:
      return Err::kBadHandle;
    // Codes without a case above come out as kIo, so a caller that must tell one apart needs a new
    // case here.
    default:
      return Err::kIo;
  }
}

// Returns false so that a caller can write "call || fail(err)", or "fail(err), -1" where a handle
// is expected. It reads the thread's last error, so no other host call may come between the
// failure and this one.
bool fail(Err* err) {
  *err = from_error(GetLastError());
  return false;
}

// These two codes mean that nothing is at the path, which status reports as an answer and not as a
// failure.
bool absent(DWORD e) {
  return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
}

// Widens with the sign, so -1 becomes INVALID_HANDLE_VALUE again and from_handle is undone
// exactly.
HANDLE to_handle(int handle) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle));
}

int from_handle(HANDLE h) {
  return static_cast<int>(reinterpret_cast<intptr_t>(h));
}

// Shares reading, writing and deleting, so a handle opened here does not by its share mode make
// another open, rename or delete fail.
HANDLE open_path(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
  return CreateFileW(win32::wide_name(path).c_str(), access, kShareAll, nullptr, disposition, flags,
                     nullptr);
}

// Splits the offset into two 32-bit halves: 0x100000005 gives OffsetHigh 1 and Offset 5. Passing
// it with each call makes the transfer independent of the handle's file position.
OVERLAPPED at_offset(uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

void describe(const BY_HANDLE_FILE_INFORMATION& info, DWORD file_type, FileStatus* out) {
  const bool dir = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out->type = file_type != FILE_TYPE_DISK ? FileType::kOther
              : dir                       ? FileType::kDirectory
                                          : FileType::kFile;
  out->size = dir ? 0 : (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const uint64_t index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  // Volume and file index together name the file itself, so hard links to one file get equal
  // identities. The lock of a directory is named after this string too.
  out->identity = std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(index);
  // Widened before adding, so serial number 0 gives 1 and the largest one does not wrap round to
  // 0.
  out->file_system = static_cast<uint64_t>(info.dwVolumeSerialNumber) + 1;
  // DOS's read-only attribute is the only permission a Windows file has here.
  const bool read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  out->mode = dir ? 0777 : read_only ? 0444 : 0666;
  // Only attributes that a replacement may take over are kept; the directory and reparse point
  // bits are dropped.
  out->attributes = info.dwFileAttributes & kKeptAttributes;
  out->links = info.nNumberOfLinks;
}

// Limited to files because Windows does not refuse writes inside a directory that carries this
// attribute.
bool read_only(const FileStatus& st) {
  return st.type == FileType::kFile && (st.attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// The named mutexes that stand for the locks of directories, which Windows
// cannot lock as files; close() releases them.
std::mutex g_mutex_lock;
// Holds the handles that lock returned for directories, so that close can tell them from file
// handles. Access needs g_mutex_lock. A value left behind after close could match an unrelated
// handle that later gets the same number.
std::set<int> g_directory_locks;

// Has no fields. The caller owns each handle that open, create, create_new or lock returns, and
// gives it back through close; those four return -1 on failure, with the reason in err.
class WindowsFileSystem : public FileSystem {
 public:
  int open(const std::string& path, bool read_write, Err* err) override {
    FileStatus st;
    // The lookup comes first because it gives a more exact reason than the failed open would, such
    // as kIsDirectory.
    if (!status(path, &st, err)) return -1;
    if (st.type == FileType::kNone) {
      *err = st.is_link ? Err::kNotFound : missing_reason(path);
      return -1;
    }
    if (st.type != FileType::kFile) {
      *err = st.type == FileType::kDirectory ? Err::kIsDirectory : Err::kNotRegular;
      return -1;
    }
    // The read-only attribute refuses writing here, not only where the host
    // enforces it (Wine run by root does not).
    if (read_write && read_only(st)) {
      *err = Err::kAccessDenied;
      return -1;
    }
    const DWORD access = GENERIC_READ | (read_write ? GENERIC_WRITE : 0);
    const HANDLE h = open_path(path, access, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) return fail(err), -1;
    // Checked again on the handle itself, since the entry may have changed between the lookup and
    // the open.
    if (GetFileType(h) != FILE_TYPE_DISK) {
      CloseHandle(h);
      *err = Err::kNotRegular;
      return -1;
    }
    return from_handle(h);
  }

  int create(const std::string& path, Err* err) override {
    FileStatus st;
    // A kNone answer passes the checks below, and OPEN_ALWAYS then makes the file.
    if (!status(path, &st, err)) return -1;
    if (st.type == FileType::kDirectory || st.type == FileType::kOther || read_only(st)) {
      *err = Err::kAccessDenied;
      return -1;
    }
    // Opened and cut rather than made anew, so that the file keeps its attributes.
    const HANDLE h =
        open_path(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) return fail(err), -1;
    // The error is already in err when the handle is closed, so closing cannot replace the reason.
    if (!truncate(from_handle(h), 0, err)) {
      CloseHandle(h);
      return -1;
    }
    return from_handle(h);
  }

  // Makes no lookup first: the host tests for the name and creates it in one step, so two callers
  // cannot both succeed with the same name.
  int create_new(const std::string& path, Err* err) override {
    // CREATE_NEW fails on any entry of that name, a reparse point included.
    const HANDLE h = open_path(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) return fail(err), -1;
    return from_handle(h);
  }

  // Keeps reading until n bytes are there or the file ends, so a result below n means the end was
  // reached. An error gives -1 even if earlier rounds already filled part of buf.
  int64_t read_at(int handle, uint64_t offset, void* buf, size_t n, Err* err) override {
    size_t done = 0;
    while (done < n) {
      OVERLAPPED o = at_offset(offset + done);
      // The host counts in 32 bits, so large requests go in pieces of at most 1 GiB; 2.5 GiB takes
      // at least three rounds.
      const DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(to_handle(handle), static_cast<char*>(buf) + done, want, &got, &o)) {
        // With an explicit offset, a read at or past the end is reported as this error. Here it is
        // just the end of the data.
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        fail(err);
        return -1;
      }
      if (got == 0) break;
      done += got;
    }
    return static_cast<int64_t>(done);
  }

  // Writes until all n bytes are down. When a later round fails, the bytes of earlier rounds stay
  // in the file.
  bool write_at(int handle, uint64_t offset, const void* buf, size_t n, Err* err) override {
    size_t done = 0;
    while (done < n) {
      OVERLAPPED o = at_offset(offset + done);
      const DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
      DWORD put = 0;
      if (!WriteFile(to_handle(handle), static_cast<const char*>(buf) + done, want, &put, &o)) {
        return fail(err);
      }
      // A write that succeeds but puts down nothing would repeat forever, so it ends as a full
      // disk.
      if (put == 0) {
        *err = Err::kNoSpace;
        return false;
      }
      done += put;
    }
    return true;
  }

  // Sets the end of the file through the handle without moving its file position, and can both cut
  // and extend.
  bool truncate(int handle, uint64_t size, Err* err) override {
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(to_handle(handle), FileEndOfFileInfo, &info, sizeof info) ||
           fail(err);
  }

  int64_t size(int handle, Err* err) override {
    LARGE_INTEGER n;
    if (!GetFileSizeEx(to_handle(handle), &n)) return fail(err), -1;
    return n.QuadPart;
  }

  bool sync(int handle, Err* err) override {
    return FlushFileBuffers(to_handle(handle)) || fail(err);
  }

  bool sync_directory(const std::string& dir, Err* err) override {
    // The host opens a directory only with FILE_FLAG_BACKUP_SEMANTICS, and flushing needs write
    // access. The same call opens a plain file too, hence the check of the attributes below.
    const HANDLE h =
        open_path(dir, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE) return fail(err);
    BY_HANDLE_FILE_INFORMATION info;
    const bool looked = GetFileInformationByHandle(h, &info) != 0;
    // Recorded before CloseHandle below, which may change the last error.
    if (!looked) fail(err);
    if (looked && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      *err = Err::kPathNotFound;  // a file is no directory
    }
    if (!looked || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      CloseHandle(h);
      return false;
    }
    bool ok = FlushFileBuffers(h) != 0;
    // A file system that cannot flush a directory has written its entries
    // through already: every rename here is MOVEFILE_WRITE_THROUGH.
    if (!ok) ok = GetLastError() == ERROR_INVALID_FUNCTION || fail(err);
    CloseHandle(h);
    return ok;
  }

  bool sync_files(const std::vector<std::string>& paths, Err* err) override {
    // Windows flushes a whole volume only for an administrator: each file and
    // each directory that holds one is flushed on its own, once.
    std::set<std::string> dirs;
    for (const std::string& path : paths) {
      FileStatus st;
      if (!status(path, &st, err)) return false;
      if (st.type == FileType::kNone) {
        *err = Err::kNotFound;
        return false;
      }
      if (st.type == FileType::kFile && !sync_path(path, err)) return false;
      // A file adds its parent and a directory adds itself. Two files in one directory add the
      // same entry, so that directory is flushed once, after the files.
      dirs.insert(std::string(st.type == FileType::kDirectory ? path : parent_dir(path)));
    }
    for (const std::string& dir : dirs) {
      if (!sync_directory(dir, err)) return false;
    }
    return true;
  }

  bool set_owner_and_mode(int handle, const FileStatus& from, Err* err) override {
    // Windows files have no owner and mode here: the replacement takes the
    // old file's attributes instead.
    FILE_BASIC_INFO info{};
    // To the host, 0 here means "leave the attributes alone". FILE_ATTRIBUTE_NORMAL is what clears
    // them when the old file had none. The times stay 0 for the same reason and are not changed.
    info.FileAttributes = from.attributes != 0 ? from.attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(to_handle(handle), FileBasicInfo, &info, sizeof info) ||
           fail(err);
  }

  bool close(int handle, Err* err) override {
    {
      std::lock_guard<std::mutex> guard(g_mutex_lock);
      // Taken out of the set before the handle is closed: once closed, its number may be given to
      // a new lock on another thread, whose entry would then be erased. A mutex can be released
      // only by the thread that took it.
      if (g_directory_locks.erase(handle) != 0) ReleaseMutex(to_handle(handle));
    }
    return CloseHandle(to_handle(handle)) || fail(err);
  }

  bool remove(const std::string& path, Err* err) override {
    return DeleteFileW(win32::wide_name(path).c_str()) || fail(err);
  }

  // Write-through is a promise that sync_directory relies on. Copying is not allowed for, so a
  // file cannot be moved to another volume this way.
  bool rename(const std::string& from, const std::string& to, Err* err) override {
    return MoveFileExW(win32::wide_name(from).c_str(), win32::wide_name(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
           fail(err);
  }

  int lock(const std::string& path, int wait_ms, Err* err) override;

  // Returns true both for a found entry and for nothing there (kNone), and false only when the
  // host could not answer. The result is reset first, so no old field survives.
  bool status(const std::string& path, FileStatus* out, Err* err) override {
    *out = FileStatus{};
    const std::wstring wide = win32::wide_name(path);
    // This call looks at the link itself, while the open below follows it; together they give
    // is_link and the target's type.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD e = GetLastError();
      // A name that the host cannot hold cannot exist either, so it also counts as nothing there.
      if (absent(e) || e == ERROR_INVALID_NAME) return true;
      return fail(err);
    }
    out->is_link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // Opened for no access at all: only to be looked at, links followed.
    const HANDLE h = CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // Here is_link stays set while the type is kNone, which is how open recognizes such a link.
      if (absent(GetLastError())) return true;  // a link that leads nowhere
      *out = FileStatus{};
      return fail(err);
    }
    BY_HANDLE_FILE_INFORMATION info;
    const DWORD file_type = GetFileType(h);
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    if (ok) {
      describe(info, file_type, out);
    } else if (file_type != FILE_TYPE_DISK) {
      out->type = FileType::kOther;  // a device answers no file questions
    } else {
      *out = FileStatus{};
      fail(err);
    }
    CloseHandle(h);
    // A device counts as answered although its file information could not be read.
    return ok || out->type == FileType::kOther;
  }

  bool list(const std::string& dir, std::vector<DirEntry>* out, Err* err) override;

  bool current_dir(std::string* out, Err* err) override {
    // The first call gives the size with the terminating zero, the second the length without it:
    // for C:\tmp these are 7 and 6.
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return fail(err);
    std::wstring buf(n, L'\0');
    const DWORD got = GetCurrentDirectoryW(n, buf.data());
    // A result of n or more means that the directory changed to a longer one between the two
    // calls.
    if (got == 0 || got >= n) return fail(err);
    buf.resize(got);
    *out = win32::narrow_name(buf);
    return true;
  }

  bool canonical(const std::string& path, std::string* out, Err* err) override {
    const HANDLE h = open_path(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE) return fail(err);
    std::wstring buf(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), 0);
    // When the buffer is too small, the result is the size needed and not a length, so the buffer
    // grows and the call is made once more.
    if (n >= buf.size()) {
      buf.resize(n + 1);
      n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), 0);
    }
    const bool ok = (n != 0 && n < buf.size()) || fail(err);
    CloseHandle(h);
    if (!ok) return false;
    buf.resize(n);
    if (buf.rfind(L"\\\\?\\", 0) == 0 && buf.size() >= 6 && buf[5] == L':') buf.erase(0, 4);
    *out = win32::narrow_name(buf);
    return true;
  }

  bool takes_threads() const override { return true; }
  bool folds_case() const override { return true; }

 private:
  // Why nothing is at path: the name is missing, or a directory on the way.
  Err missing_reason(const std::string& path) {
    FileStatus st;
    Err err = Err::kOk;
    const std::string dir(parent_dir(path));
    // A root is its own parent, and the search ends there. If the parent cannot be looked up, the
    // plain kNotFound is used.
    if (dir == path || !status(dir, &st, &err)) return Err::kNotFound;
    // For a/b, a missing a or an a that is a file gives kPathNotFound; if a is a directory, only
    // the name b is missing.
    return st.type == FileType::kDirectory ? Err::kNotFound : Err::kPathNotFound;
  }

  bool sync_path(const std::string& path, Err* err) {
    // Opened for writing although nothing is written, because FlushFileBuffers asks for write
    // access.
    const HANDLE h = open_path(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE) return fail(err);
    const bool ok = FlushFileBuffers(h) || fail(err);
    CloseHandle(h);
    return ok;
  }
};

// Takes the lock: a byte-range lock on a file, a mutex named by the identity
// of a directory. Either ends with its handle and with the process.
bool take_lock(HANDLE h, bool directory, int wait_ms, Err* err) {
  if (directory) {
    const DWORD r =
        WaitForSingleObject(h, wait_ms == kWaitUntilFree ? INFINITE : static_cast<DWORD>(wait_ms));
    // WAIT_ABANDONED means that the last owner's thread ended without releasing the mutex. The
    // wait has still given it to this thread, so the lock is held.
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) return true;
    *err = r == WAIT_TIMEOUT ? Err::kLocked : from_error(GetLastError());
    return false;
  }
  // Matters only for a limited wait; with kWaitUntilFree, LockFileEx itself blocks until the range
  // is free.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  const DWORD flags =
      LOCKFILE_EXCLUSIVE_LOCK | (wait_ms == kWaitUntilFree ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  while (true) {
    OVERLAPPED o{};
    // The range starts at 0 and has the greatest length, so it reaches past the end and locks even
    // an empty file.
    if (LockFileEx(h, flags, 0, MAXDWORD, MAXDWORD, &o)) return true;
    if (GetLastError() != ERROR_LOCK_VIOLATION) return fail(err);
    // Checked after the attempt, so a wait of 0 still tries once. A wait of 50 ms tries at about
    // 0, 20, 40 and 60 ms.
    if (std::chrono::steady_clock::now() >= deadline) {
      *err = Err::kLocked;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int WindowsFileSystem::lock(const std::string& path, int wait_ms, Err* err) {
  FileStatus st;
  if (!status(path, &st, err)) return -1;
  if (st.type == FileType::kNone) {
    *err = missing_reason(path);
    return -1;
  }
  if (st.type != FileType::kFile && st.type != FileType::kDirectory) {
    *err = Err::kAccessDenied;
    return -1;
  }
  const bool directory = st.type == FileType::kDirectory;
  const HANDLE h =
      directory ? CreateMutexW(nullptr, FALSE,
                               (L"Local\\torvel-lock-" + win32::wide_name(st.identity)).c_str())
                : open_path(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  // The two calls fail differently: CreateMutexW returns null and CreateFileW
  // INVALID_HANDLE_VALUE. A mutex of that name that exists already is simply opened, which is how
  // a second locker meets the first.
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return fail(err), -1;
  if (!take_lock(h, directory, wait_ms, err)) {
    CloseHandle(h);
    return -1;
  }
  if (directory) {
    std::lock_guard<std::mutex> guard(g_mutex_lock);
    // Entered only once the mutex is held, so close does not try to release one whose wait failed.
    g_directory_locks.insert(from_handle(h));
  }
  return from_handle(h);
}

bool WindowsFileSystem::list(const std::string& dir, std::vector<DirEntry>* out, Err* err) {
  out->clear();
  WIN32_FIND_DATAW data;
  const std::wstring pattern = win32::wide_name(join_path(dir, "*"));
  const HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                    nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) {
    // A root has no "." entry: no match there is an empty directory.
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return fail(err);
    FileStatus st;
    if (!status(dir, &st, err)) return false;
    if (st.type == FileType::kDirectory) return true;
    *err = Err::kPathNotFound;
    return false;
  }
  bool ok = true;
  do {
    const std::string name = win32::narrow_name(data.cFileName);
    if (name == "." || name == "..") continue;
    DirEntry entry;
    entry.name = name;
    const DWORD a = data.dwFileAttributes;
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      FileStatus st;  // a link is followed
      // A failed lookup puts its reason in the entry's own error, and the listing goes on.
      if (status(join_path(dir, name), &st, &entry.error)) {
        entry.type = st.type;
        entry.size = st.type == FileType::kFile ? st.size : 0;
      }
    } else if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      entry.type = FileType::kDirectory;
    } else {
      entry.type = FileType::kFile;
      entry.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    out->push_back(std::move(entry));
  } while (FindNextFileW(h, &data));
  // The continue above also goes through the loop condition, so the last error here comes from
  // FindNextFileW. Any code but the normal end means that the listing is incomplete.
  if (GetLastError() != ERROR_NO_MORE_FILES) ok = fail(err);
  FindClose(h);
  // A failed listing leaves out empty and not half filled.
  if (!ok) out->clear();
  return ok;
}

}  // namespace

// The instance is made on the first call, which C++ guards against threads arriving together, and
// every caller shares it.
FileSystem& real_filesystem() {
  static WindowsFileSystem fs;
  return fs;
}

}  // namespace host
