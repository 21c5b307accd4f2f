// The host's file system as the DOS file layer sees it: host paths, handles and
// positional reads and writes. RealFileSystem talks to the operating system;
// MemFileSystem (mem_filesystem.h) is the in-memory double of the tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Why a host operation failed. Host errno values are turned into these in one
// place (the real implementation), and these into DOS codes by dos_code().
enum class Err {
  kOk,
  kNotFound,
  kPathNotFound,
  kAccessDenied,
  kIsDirectory,
  kNotRegular,  // a FIFO, a device or a socket where a file is wanted
  kExists,
  kNoSpace,
  kBadHandle,
  kIo,
  kLocked,  // another run holds the lock
};

// The DOS error number that stands for err in the pending I/O error code.
int dos_code(Err err);
// The host's reason for err as a short text for a person, such as
// "no such file or directory".
std::string_view reason_text(Err err);

enum class FileType { kNone, kFile, kDirectory, kOther };

// What a status call tells about the entry at a path.
struct FileStatus {
  FileType type = FileType::kNone;  // links followed; kNone: nothing there
  bool is_link = false;             // the path itself is a symbolic link
  uint64_t size = 0;
  std::string identity;           // the same for two paths that name one file
  uint64_t file_system = 0;       // the same for two paths on one file system
  uint32_t mode = 0;              // permission bits, set-id and sticky bits (07777)
  uint32_t owner = 0, group = 0;  // host user and group numbers
  uint64_t links = 0;             // names of the file (hard links)
  uint32_t attributes = 0;        // Windows file attributes kept by a replacement
};

// The wait of FileSystem::lock that lasts until the lock is free.
constexpr int kWaitUntilFree = -1;

struct DirEntry {
  std::string name;
  FileType type = FileType::kNone;  // links are followed
  uint64_t size = 0;                // of a file; 0 for a directory
  Err error = Err::kOk;             // why the entry could not be looked at (type kNone)
};

// Every call is also made through the fault layer of the test build
// (FaultFileSystem, host/fault_layer_parts.h), which counts and can fail it.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing regular file, for reading, or for reading and writing when
  // read_write is set. Success: a handle >= 0. Failure: -1 with *err set
  // (kNotFound, kPathNotFound, kAccessDenied, kIsDirectory).
  virtual int open(const std::string& path, bool read_write, Err* err) = 0;
  // Creates a file, or truncates an existing one, open for reading and writing.
  virtual int create(const std::string& path, Err* err) = 0;
  // Creates a file that must not exist yet; a link or any other entry standing
  // under that name is never followed or reused (kExists).
  virtual int create_new(const std::string& path, Err* err) = 0;
  // Reads up to n bytes at offset. Returns the number read (0 at the end), or -1
  // with *err set.
  virtual int64_t read_at(int handle, uint64_t offset, void* buf, size_t n, Err* err) = 0;
  // Writes all n bytes at offset. A write that cannot be completed fails
  // (kNoSpace for a full disk); then some of the bytes may stand.
  virtual bool write_at(int handle, uint64_t offset, const void* buf, size_t n, Err* err) = 0;
  // Cuts the open file to size bytes (a larger size adds zeros behind).
  virtual bool truncate(int handle, uint64_t size, Err* err) = 0;
  // Size of the open file at this moment, or -1 with *err set.
  virtual int64_t size(int handle, Err* err) = 0;
  // Flushes the file's data to the disk.
  virtual bool sync(int handle, Err* err) = 0;
  // Flushes the entries of a directory (names made, renamed or removed in it)
  // to disk.
  virtual bool sync_directory(const std::string& dir, Err* err) = 0;
  // Flushes to disk everything written to the files at paths and to the
  // directories that hold them, in the way the host does that best for many
  // files at once (a POSIX host flushes each file system that holds one of
  // them, once). Failure: false with *err set; a path with nothing there fails
  // with kNotFound.
  virtual bool sync_files(const std::vector<std::string>& paths, Err* err) = 0;
  // The same for paths whose file systems the caller knows already
  // (FileStatus::file_system of each, 0 for one it does not know): a host
  // that flushes whole file systems needs no status call for those. A path
  // of a known file system is not looked at, so it need not be there.
  virtual bool sync_files_on(const std::vector<std::string>& paths,
                             const std::vector<uint64_t>& file_systems, Err* err) {
    (void)file_systems;
    return sync_files(paths, err);
  }
  // Gives the open file the owner and group of from, then its mode (in this
  // order: a change of owner clears the set-id bits).
  virtual bool set_owner_and_mode(int handle, const FileStatus& from, Err* err) = 0;
  // Closes the handle; it is invalid afterwards even when closing failed.
  virtual bool close(int handle, Err* err) = 0;
  // Removes a file (not a directory).
  virtual bool remove(const std::string& path, Err* err) = 0;
  // Renames from to to in one step; an existing file at to is replaced.
  virtual bool rename(const std::string& from, const std::string& to, Err* err) = 0;
  // Looks at the entry at path (links followed for all but is_link).
  // Found: true, *out describes it. Not there (no entry of that name, a
  // missing directory on the way, or a link that leads nowhere): true,
  // out->type == kNone, out->is_link tells a dangling link and the other fields
  // are empty. Failure (the host cannot tell): false with *err set and *out
  // reset; that is no answer, least of all "not there".
  virtual bool status(const std::string& path, FileStatus* out, Err* err) = 0;
  // Advisory locks between runs of the programs (the BBS takes none): takes
  // the exclusive lock of the file or directory at path on a handle of its
  // own, which holds it until it is closed or the process ends, however it
  // ends. Another handle's lock of the same file or directory excludes it,
  // also within one process. wait_ms 0 tries once, kWaitUntilFree waits as
  // long as another holds it, any other number at most that many
  // milliseconds. Fails with kLocked when another holds the lock after that
  // (or a signal ended the wait), with the open's reasons when path cannot be
  // opened, and with kAccessDenied for anything but a file or directory.
  virtual int lock(const std::string& path, int wait_ms, Err* err) = 0;
  // The entries of a directory other than . and .., in no particular order.
  // An entry that is gone by the time it is looked at, or a link that leads
  // nowhere, is listed with type kNone; one that cannot be looked at with type
  // kNone and its error. Failure of the listing: false with *err set and *out
  // empty. Where the listing itself tells a directory, no status call is made
  // for it.
  virtual bool list(const std::string& dir, std::vector<DirEntry>* out, Err* err) = 0;
  // The absolute current directory. Failure: false with *err set, *out as it was.
  virtual bool current_dir(std::string* out, Err* err) = 0;
  // The canonical absolute form of an existing path (links resolved). Not
  // there: false with kNotFound or kPathNotFound; other failures: false with
  // *err set. *out stays as it was on false.
  virtual bool canonical(const std::string& path, std::string* out, Err* err) = 0;
  // True when calls on different handles may come from several threads at
  // once and are worth spreading over them: the operating system's file
  // system. A test double keeps its calls on one thread.
  virtual bool takes_threads() const { return false; }
  // True when a name in other letter case reaches an entry, so that a status
  // call that succeeds does not tell the entry's own spelling (Windows).
  virtual bool folds_case() const { return false; }
};

// The operating system's file system.
FileSystem& real_filesystem();
// The file system in use: the real one unless a test installed another.
FileSystem& filesystem();
// Installs fs for the following operations; nullptr restores the real one.
void set_filesystem(FileSystem* fs);

}  // namespace host
