// The DOS file services of the programs, over the host file system. Paths are
// DOS paths (see paths.h) where a call does not say host path.
//
// Errors. The calls without a host::Err* set the pending I/O error code
// (common/io_error.h) on failure; while a code is pending they do nothing:
// reads give nothing, end-of-file tests answer yes. The calls that take a
// host::Err* neither read nor set the pending code: each gives its own
// failure in *err.
//
// Threads. The pending code, the lookup of DOS paths (with its cache of
// directory listings), the calls that make, remove or rename entries,
// replacements, locks and searches belong to the run's main thread. Other
// threads may call read_at, write_at and file_status, over a file system that
// takes calls from several threads at once: the host's own
// (shared_by_threads()) or a test double made for that. read_at and write_at
// take a File that the main thread opened and keeps open until those threads
// are done with it; one thread at a time writes a File.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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
// The same with the file system of each path where the caller knows it
// (host::FileSystem::sync_files_on; 0 where it does not).
bool flush_file_systems(const std::vector<std::string>& host_paths,
                        const std::vector<uint64_t>& file_systems);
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
// Makes a host failure the pending code, with the host's reason (unless a
// code is pending already). Returns false, for the caller to return.
bool set_pending(host::Err err);

// Calls on host paths and open files with the error per call (see the top).
// f.pos is neither used nor moved by them.
//
// Reads up to n bytes at offset: the number read (0 at the end), or -1.
int64_t read_at(const File& f, uint64_t offset, void* buf, size_t n, host::Err* err);
// Writes all n bytes at offset; after a failure some of them may stand.
bool write_at(const File& f, uint64_t offset, const void* buf, size_t n, host::Err* err);
// Looks at the entry at a host path (host::FileSystem::status): nothing
// there is success with type kNone, a failure is no answer.
bool file_status(const std::string& host_path, host::FileStatus* out, host::Err* err);
// Opens an existing file at a host path, for reading and writing when
// read_write is set.
bool open_host_file(File& f, const std::string& host_path, bool read_write, host::Err* err);
// Creates a file at a host path that must not exist yet: an entry under that
// name, a link included, is never followed or reused (kExists).
bool create_new_file(File& f, const std::string& host_path, host::Err* err);
// Flushes the file's data to disk.
bool flush_file(const File& f, host::Err* err);
// Closes the file (a no-op for one that is not open); it is closed
// afterwards even when closing failed.
bool close_file(File& f, host::Err* err);
// Flushes the entries of the directory at a host path to disk.
bool flush_directory(const std::string& host_dir, host::Err* err);
bool remove_host_file(const std::string& host_path, host::Err* err);
// Renames in one step; an existing file at to is replaced.
bool rename_host_file(const std::string& from, const std::string& to, host::Err* err);
// Renames each pair's first path over its second (rename_host_file), with up
// to threads threads beside the caller's, else one after the other in order:
// a rename that replaces a file may wait for the file system to free the old
// one. threads is 0 unless the file system in use may take calls from several
// threads (the host's own one, or a test double behind a lock). After a
// failure no further rename is begun. done[i] tells whether rename i was
// made. Returns the index of the first rename, in the order given, that
// failed, with its reason in *err; renames.size() when all were.
using HostRename = std::pair<std::string, std::string>;
size_t rename_host_files(const std::vector<HostRename>& renames, size_t threads,
                         std::vector<unsigned char>* done, host::Err* err);
// The canonical absolute form of an existing host path, links resolved
// (kNotFound or kPathNotFound when it is not there); *out stays on failure.
bool canonical_host_path(const std::string& host_path, std::string* out, host::Err* err);
// The absolute current directory; *out stays on failure.
bool current_host_dir(std::string* out, host::Err* err);

// True when file work is worth spreading over threads: the file system in use
// is the host's own (host::FileSystem::takes_threads). A test double says no;
// a test that wants workers over one made for threads asks for them itself.
bool shared_by_threads();
// A DOS path resolved once (host_path_of), for a file that several calls
// take in turn: the open, the replacement and the journal then all name one
// host file, even if a later lookup of the DOS path would fail or find
// another spelling.
struct Resolved {
  std::string host_path;
  // What the lookup learnt of the path (resolve_path): its status as it was
  // then, whether its directory is canonical. Nothing for a Resolved made
  // from a host path alone.
  host::PathFacts facts;
};
// Resolves a DOS path once, with its facts. Sets the pending code on failure
// (as host_path_of).
bool resolve_path(std::string_view dos_path, Resolved* out);
bool open_file(File& f, const Resolved& path, uint8_t mode);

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
