// The DOS file services of the programs, over the host file system. Paths are
// DOS paths (see paths.h). Failures set the pending I/O error code
// (common/io_error.h); while a code is pending every operation here does
// nothing: reads give nothing, end-of-file tests answer yes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/filesystem.h"
#include "host/paths.h"

namespace dos {

using host::PathSource;

// Open-mode bytes of the DOS open call.
constexpr uint8_t kReadOnly = 0x00;
constexpr uint8_t kReadWrite = 0x02;
constexpr uint8_t kReadOnlyDenyNone = 0x40;
constexpr uint8_t kReadWriteDenyNone = 0x42;

// An open file: the host handle and the file position.
struct File {
  int handle = -1;
  uint64_t pos = 0;
  bool writable = false;
  std::string host_path;
  bool is_open() const { return handle >= 0; }
};

// Opens an existing file; the access bits of mode (0 read, 2 read/write) are
// used, sharing bits take no host lock. Directories cannot be opened. A path
// typed on the command line (source) may be a host path (host/paths.h).
bool open_file(File& f, std::string_view dos_path, uint8_t mode,
               PathSource source = PathSource::kDos);
// After a failed open_file: when the file was refused for being no regular
// file (a FIFO, a device), one line on standard error says so. For programs
// that go on as if such a file were missing, so that the user learns why.
void tell_if_not_regular(std::string_view dos_path);
// Creates a file, or truncates an existing one, for reading and writing.
bool create_file(File& f, std::string_view dos_path);
// Reads exactly n bytes at the position; a short read sets error 100 and
// leaves the bytes that were read (the rest of buf is untouched).
bool read_exact(File& f, void* buf, size_t n);
// Reads up to n bytes at the position; returns how many (0 at the end or on
// failure). Reaching the end is no error.
size_t read_some(File& f, void* buf, size_t n);
// Writes n bytes at the position; a failure (full disk) sets error 101.
bool write_block(File& f, const void* buf, size_t n);
// Cuts the file to size bytes; the position stays. Sets the pending code on
// failure.
bool truncate_file(File& f, uint64_t size);
uint64_t file_size(File& f);
uint64_t file_pos(const File& f);
bool seek(File& f, uint64_t pos);
// True when the position is at or behind the current size.
bool eof(File& f);
// Flushes the file's data to disk.
bool flush_to_disk(File& f);
// Flushes to disk what was written to the files at the given host paths and
// to their directories (host::FileSystem::sync_files): one call instead of one
// flush per file when many new files are written at once.
bool flush_file_systems(const std::vector<std::string>& host_paths);
// Closes the file (a no-op for a file that is not open).
bool close_file(File& f);
bool erase_file(std::string_view dos_path);
// Renames in one step; an existing target is replaced.
bool rename_file(std::string_view from, std::string_view to);

// The host path that a DOS path stands for. False, with the pending code set,
// when it cannot be found (a drive without a mapping, a directory on the way
// that cannot be looked at).
bool host_path_of(std::string_view dos_path, std::string* host_path,
                  PathSource source = PathSource::kDos);

// A DOS path resolved once (host_path_of), for a file that several calls
// take in turn: the open, the replacement and the journal then all name one
// host file, even if a later lookup of the DOS path would fail or find
// another spelling.
struct Resolved {
  std::string host_path;
};
bool open_file(File& f, const Resolved& path, uint8_t mode);

// A new file written beside target that replaces it in one step: the old or
// the new file exists at every instant, never a mixture or neither. It takes
// the old file's owner, group and mode.
struct Replacement {
  File file;
  std::string named_host;          // the host path that was named (maybe a link)
  std::string target_host;         // the target's host path (existing spelling kept)
  std::string temp_host;           // the host path of the new file
  host::FileStatus target_status;  // type kNone when there was no old file
  bool placed = false;             // the new file has taken the target's place
};
// The file that a replacement of dos_path replaces: its host path (for a
// symbolic link the file the link leads to, which is replaced in its own
// directory so that the link stays) and its status. Sets the pending code on
// failure; a link that leads nowhere is error 3.
bool find_replace_target(std::string_view dos_path, std::string* host_path,
                         host::FileStatus* status);
bool find_replace_target(const Resolved& path, std::string* host_path, host::FileStatus* status);
// Why an existing file must not be replaced: it is read-only (no write
// permission at all), or it has further names (hard links) that a rename
// would part from the new file.
// The same for a host path: host_path itself or the file its link leads to.
// False with *err set when that cannot be looked at (kPathNotFound for a link
// that leads nowhere).
bool replaced_file(const std::string& host_path, std::string* target, host::FileStatus* status,
                   host::Err* err);
enum class KeptAsIs { kNo, kReadOnly, kLinked };
KeptAsIs kept_as_is(const host::FileStatus& status);
// The host path of a new file beside target_host: temp_name at attempt 0,
// temp_name.N at attempt N.
std::string working_path(const std::string& target_host, std::string_view temp_name, int attempt);
// Creates the new file under temp_name in the target's directory
// (find_replace_target). A file or link that already stands under that name
// is never reused: another free name (working_path) is taken. A target that
// is kept as it is (kept_as_is) is refused with error 5 before anything is
// made. Sets the pending code on failure.
//
// A note, when given, is called with the named path (named_host: a link
// itself when it is one) and each new file's host path before the new file is
// created under it (taking true) and again (taking false) when no file could
// be made there, so that a record of the files of a run can name every one it
// made. A note that returns false ends
// begin_replace; it sets the pending code.
using TempNote =
    std::function<bool(const std::string& named_host, const std::string& temp_host, bool taking)>;
bool begin_replace(Replacement& r, std::string_view target_dos_path, std::string_view temp_name,
                   const TempNote& note = {});
bool begin_replace(Replacement& r, const Resolved& target, std::string_view temp_name,
                   const TempNote& note = {});
// Gives the new file the old file's owner, group and mode (nothing when there
// was no old file). Sets the pending code on failure.
bool keep_owner_and_mode(Replacement& r);
// Gives the new file the old one's owner, group and mode, flushes it to disk,
// renames it over the target and flushes the target's directory. Sets the
// pending code on failure; then the target is as it was and the new file is
// removed, unless only the flush of the directory failed: placed tells that
// the new file has taken the target's place, though maybe not yet on disk.
bool commit_replace(Replacement& r);
// Closes and removes the new file; the target stays as it was.
void abandon_replace(Replacement& r);

// Advisory locks between runs of the programs (host::FileSystem::lock): held
// until release_lock or the end of the process, however it ends.
struct Lock {
  int handle = -1;
  bool held() const { return handle >= 0; }
};
// Takes the lock of the directory that holds dos_path (the file itself need
// not exist), with the wait of host::FileSystem::lock. Sets the pending code
// on failure (33 when another run holds it).
bool lock_directory_of(Lock& lock, std::string_view dos_path, int wait_ms);
// Takes the lock of the file that f was opened under (its host path).
bool lock_file(Lock& lock, const File& f, int wait_ms);
// Releases the lock; a no-op when none is held.
void release_lock(Lock& lock);

// Attribute bits of directory entries and search masks.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

struct SearchRec {
  std::string name;
  uint8_t attr = 0;
  uint64_t size = 0;
  host::Err error = host::Err::kOk;   // why the entry found could not be looked at
  host::Err failed = host::Err::kOk;  // why find_first found nothing, when the search failed
  // The search itself.
  std::vector<SearchRec> pending;
  size_t next = 0;
};

// Finds the first entry matching pattern (a DOS path whose last component may
// hold * and ?, matched without regard to case). Entries come in byte order of
// their names, "." and ".." first. Directories are found only when mask has the
// directory bit, hidden entries (names beginning with ".") only with the hidden
// bit. Returns false when nothing (more) is found; this is not an I/O error.
// An entry that could not be looked at is found whatever its kind may be,
// with attr 0 and the reason in error. A search that fails (a directory that
// cannot be listed) finds nothing and says why in failed.
bool find_first(std::string_view pattern, uint8_t mask, SearchRec& rec,
                PathSource source = PathSource::kDos);
bool find_next(SearchRec& rec);

// True when name matches a DOS wildcard pattern (* and ?), without regard to
// case; "*.*" matches every name.
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace dos
