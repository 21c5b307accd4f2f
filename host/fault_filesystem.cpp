// The file system and the terminal of the kill-point and fault layer: each
// call is counted, and made unless it is the one to fail.
#include "host/fault_layer_parts.h"

namespace host {

// Only an open for writing is checked against the sweep root. The check comes before the count, so
// a path outside is reported even when this very call is the one made to fail.
int FaultFileSystem::open(const std::string& path, bool read_write, Err* err) {
  if (read_write) count_.check(path);
  if (!count_.count(read_write ? CallKind::kOpenWrite : CallKind::kOpen, err)) return -1;
  return host_.open(path, read_write, err);
}

int FaultFileSystem::create(const std::string& path, Err* err) {
  count_.check(path);
  if (!count_.count(CallKind::kOpenWrite, err)) return -1;
  return host_.create(path, err);
}

// Both ways of creating share the kind of an open for writing, so the report does not tell them
// apart.
int FaultFileSystem::create_new(const std::string& path, Err* err) {
  count_.check(path);
  if (!count_.count(CallKind::kOpenWrite, err)) return -1;
  return host_.create_new(path, err);
}

int64_t FaultFileSystem::read_at(int handle, uint64_t offset, void* buf, size_t n, Err* err) {
  if (!count_.count(CallKind::kRead, err)) return -1;
  return host_.read_at(handle, offset, buf, n, err);
}

bool FaultFileSystem::write_at(int handle, uint64_t offset, const void* buf, size_t n, Err* err) {
  // The && keeps the host from being called when count says no; *err then already holds the chosen
  // error. The other one-line calls rely on the same order.
  return count_.count(CallKind::kWrite, err) && host_.write_at(handle, offset, buf, n, err);
}

bool FaultFileSystem::truncate(int handle, uint64_t size, Err* err) {
  return count_.count(CallKind::kTruncate, err) && host_.truncate(handle, size, err);
}

int64_t FaultFileSystem::size(int handle, Err* err) {
  if (!count_.count(CallKind::kStatus, err)) return -1;
  return host_.size(handle, err);
}

bool FaultFileSystem::sync(int handle, Err* err) {
  return count_.count(CallKind::kSync, err) && host_.sync(handle, err);
}

bool FaultFileSystem::sync_directory(const std::string& dir, Err* err) {
  return count_.count(CallKind::kSync, err) && host_.sync_directory(dir, err);
}

// A flush of several files takes one number, however many paths are given, so no stop falls
// between two of them.
bool FaultFileSystem::sync_files(const std::vector<std::string>& paths, Err* err) {
  return count_.count(CallKind::kSync, err) && host_.sync_files(paths, err);
}

bool FaultFileSystem::set_owner_and_mode(int handle, const FileStatus& from, Err* err) {
  return count_.count(CallKind::kOwner, err) && host_.set_owner_and_mode(handle, from, err);
}

bool FaultFileSystem::close(int handle, Err* err) {
  // A failing close still releases the handle, as the host's does.
  Err failed = Err::kOk;
  // The chosen error is held in a local, because the host's close is still made and has *err to
  // write to. It is stored last, so the caller sees it whatever that close reports.
  const bool made = count_.count(CallKind::kClose, &failed);
  const bool closed = host_.close(handle, err);
  if (made) return closed;
  *err = failed;
  return false;
}

bool FaultFileSystem::remove(const std::string& path, Err* err) {
  count_.check(path);
  return count_.count(CallKind::kRemove, err) && host_.remove(path, err);
}

bool FaultFileSystem::rename(const std::string& from, const std::string& to, Err* err) {
  // Both names are checked, since a rename changes the directory of each.
  count_.check(from);
  count_.check(to);
  return count_.count(CallKind::kRename, err) && host_.rename(from, to, err);
}

bool FaultFileSystem::status(const std::string& path, FileStatus* out, Err* err) {
  // The result is reset, so a caller that ignores the failure finds no status from an earlier call
  // in it.
  if (!count_.count(CallKind::kStatus, err)) {
    *out = FileStatus{};
    return false;
  }
  return host_.status(path, out, err);
}

// A lock takes one number, even when the host is asked twice below.
int FaultFileSystem::lock(const std::string& path, int wait_ms, Err* err) {
  if (!count_.count(CallKind::kLock, err)) return -1;
  if (wait_ms == 0 || !count_.reports_lock_waits()) return host_.lock(path, wait_ms, err);
  // Tried once first, so that a wait for another's lock is reported before it.
  const int handle = host_.lock(path, 0, err);
  // Only kLocked means that another holds the lock. Success or any other error is the final
  // answer, and no wait is reported.
  if (handle >= 0 || *err != Err::kLocked) return handle;
  count_.note_lock_wait(path);
  return host_.lock(path, wait_ms, err);
}

bool FaultFileSystem::list(const std::string& dir, std::vector<DirEntry>* out, Err* err) {
  if (!count_.count(CallKind::kList, err)) {
    out->clear();
    return false;
  }
  // With every call counted, a listing of one directory and two files takes three numbers: one for
  // the list and one for each file.
  if (!host_.list(dir, out, err)) return false;
  // The host looks at each entry that its listing does not tell a directory.
  for (DirEntry& entry : *out) {
    if (entry.type == FileType::kDirectory) continue;
    Err failed = Err::kOk;
    // The entry keeps its name but loses type and size and carries the error, while the listing as
    // a whole still succeeds.
    if (!count_.count(CallKind::kStatus, &failed)) entry = {entry.name, FileType::kNone, 0, failed};
  }
  return true;
}

bool FaultFileSystem::current_dir(std::string* out, Err* err) {
  return count_.count(CallKind::kCurrentDir, err) && host_.current_dir(out, err);
}

bool FaultFileSystem::canonical(const std::string& path, std::string* out, Err* err) {
  return count_.count(CallKind::kCanonical, err) && host_.canonical(path, out, err);
}

// A key read has no error to hand back, so the chosen one is dropped and kKeyFailed stands for it.
int FaultTerminal::read_key() {
  Err err = Err::kOk;
  if (!count_.count(CallKind::kKey, &err)) return kKeyFailed;
  return host_.read_key();
}

}  // namespace host
