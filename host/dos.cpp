#include "host/dos.h"

#include <algorithm>

#include "common/io_error.h"
#include "common/strings.h"
#include "host/console.h"
#include "host/filesystem.h"
#include "host/host_path.h"
#include "host/paths.h"

namespace dos {
namespace {

using host::Err;

bool failed(Err err) {
  io::set_io_error(host::dos_code(err), host::reason_text(err));
  return false;
}

bool resolve(std::string_view dos_path, std::string* host_path,
             PathSource source = PathSource::kDos) {
  Err err = Err::kOk;
  return host::to_host_path(dos_path, host_path, &err, source) || failed(err);
}

bool usable(const File& f) {
  if (io::io_pending()) return false;
  if (!f.is_open()) {
    io::set_io_error(io::kFileNotOpen);
    return false;
  }
  return true;
}

}  // namespace

bool open_file(File& f, std::string_view dos_path, uint8_t mode, PathSource source) {
  f = File{};
  if (io::io_pending()) return false;
  Resolved path;
  return resolve(dos_path, &path.host_path, source) && open_file(f, path, mode);
}

bool open_file(File& f, const Resolved& resolved, uint8_t mode) {
  f = File{};
  if (io::io_pending()) return false;
  const std::string& path = resolved.host_path;
  Err err = Err::kOk;
  const bool read_write = (mode & 0x03) != 0;
  const int h = host::filesystem().open(path, read_write, &err);
  if (h < 0) return failed(err);
  f.handle = h;
  f.writable = read_write;
  f.host_path = path;
  return true;
}

void tell_if_not_regular(std::string_view dos_path) {
  const std::string_view reason = host::reason_text(Err::kNotRegular);
  if (io::failure_reason() == reason) console::report_failure("cannot open", dos_path, reason);
}

bool create_file(File& f, std::string_view dos_path) {
  f = File{};
  if (io::io_pending()) return false;
  std::string path;
  if (!resolve(dos_path, &path)) return false;
  Err err = Err::kOk;
  const int h = host::filesystem().create(path, &err);
  host::entry_changed(path);
  if (h < 0) return failed(err);
  f.handle = h;
  f.writable = true;
  f.host_path = path;
  return true;
}

size_t read_some(File& f, void* buf, size_t n) {
  if (!usable(f)) return 0;
  Err err = Err::kOk;
  const int64_t got = host::filesystem().read_at(f.handle, f.pos, buf, n, &err);
  if (got < 0) {
    failed(err);
    return 0;
  }
  f.pos += static_cast<uint64_t>(got);
  return static_cast<size_t>(got);
}

bool read_exact(File& f, void* buf, size_t n) {
  if (!usable(f)) return false;
  const size_t got = read_some(f, buf, n);
  if (io::io_pending()) return false;
  if (got < n) {
    io::set_io_error(io::kDiskReadError, "the file ended early");
    return false;
  }
  return true;
}

bool write_block(File& f, const void* buf, size_t n) {
  if (!usable(f)) return false;
  if (!f.writable) {
    io::set_io_error(io::kAccessDenied);
    return false;
  }
  Err err = Err::kOk;
  if (!host::filesystem().write_at(f.handle, f.pos, buf, n, &err)) {
    io::set_io_error(err == Err::kNoSpace ? io::kDiskWriteError : host::dos_code(err),
                     host::reason_text(err));
    return false;
  }
  f.pos += n;
  return true;
}

bool truncate_file(File& f, uint64_t size) {
  if (!usable(f)) return false;
  if (!f.writable) {
    io::set_io_error(io::kAccessDenied);
    return false;
  }
  Err err = Err::kOk;
  return host::filesystem().truncate(f.handle, size, &err) || failed(err);
}

uint64_t file_size(File& f) {
  if (!usable(f)) return 0;
  Err err = Err::kOk;
  const int64_t size = host::filesystem().size(f.handle, &err);
  if (size < 0) return failed(err), 0;
  return static_cast<uint64_t>(size);
}

uint64_t file_pos(const File& f) {
  return f.pos;
}

bool seek(File& f, uint64_t pos) {
  if (!usable(f)) return false;
  f.pos = pos;
  return true;
}

bool eof(File& f) {
  if (!usable(f)) return true;
  return f.pos >= file_size(f);
}

bool flush_to_disk(File& f) {
  if (!usable(f)) return false;
  Err err = Err::kOk;
  return host::filesystem().sync(f.handle, &err) || failed(err);
}

bool flush_file_systems(const std::vector<std::string>& host_paths) {
  if (io::io_pending()) return false;
  Err err = Err::kOk;
  return host::filesystem().sync_files(host_paths, &err) || failed(err);
}

bool close_file(File& f) {
  if (!f.is_open()) return true;
  Err err = Err::kOk;
  const bool ok = host::filesystem().close(f.handle, &err);
  f.handle = -1;
  if (!ok && !io::io_pending()) return failed(err);
  return ok;
}

bool erase_file(std::string_view dos_path) {
  if (io::io_pending()) return false;
  std::string path;
  if (!resolve(dos_path, &path)) return false;
  Err err = Err::kOk;
  const bool ok = host::filesystem().remove(path, &err);
  host::entry_changed(path);
  return ok || failed(err);
}

bool rename_file(std::string_view from, std::string_view to) {
  if (io::io_pending()) return false;
  std::string from_host, to_host;
  if (!resolve(from, &from_host) || !resolve(to, &to_host)) return false;
  Err err = Err::kOk;
  const bool ok = host::filesystem().rename(from_host, to_host, &err);
  host::entry_changed(from_host);
  host::entry_changed(to_host);
  return ok || failed(err);
}

bool host_path_of(std::string_view dos_path, std::string* host_path, PathSource source) {
  return resolve(dos_path, host_path, source);
}

namespace {

bool take_lock(Lock& lock, const std::string& host_path, int wait_ms) {
  Err err = Err::kOk;
  lock.handle = host::filesystem().lock(host_path, wait_ms, &err);
  return lock.held() || failed(err);
}

}  // namespace

bool lock_directory_of(Lock& lock, std::string_view dos_path, int wait_ms) {
  lock = Lock{};
  if (io::io_pending()) return false;
  std::string path;
  if (!resolve(dos_path, &path)) return false;
  return take_lock(lock, std::string(host::parent_dir(path)), wait_ms);
}

bool lock_file(Lock& lock, const File& f, int wait_ms) {
  lock = Lock{};
  return usable(f) && take_lock(lock, f.host_path, wait_ms);
}

void release_lock(Lock& lock) {
  if (!lock.held()) return;
  // The handle, and with it the lock, is gone even when the close reports a
  // failure.
  Err err = Err::kOk;
  host::filesystem().close(lock.handle, &err);
  lock = Lock{};
}

std::string working_path(const std::string& target_host, std::string_view temp_name, int attempt) {
  std::string path = host::join_path(host::parent_dir(target_host), temp_name);
  if (attempt > 0) path += "." + std::to_string(attempt);
  return path;
}

bool find_replace_target(std::string_view dos_path, std::string* host_path,
                         host::FileStatus* status) {
  *status = host::FileStatus{};
  if (io::io_pending()) return false;
  Resolved path;
  return resolve(dos_path, &path.host_path) && find_replace_target(path, host_path, status);
}

bool find_replace_target(const Resolved& path, std::string* host_path, host::FileStatus* status) {
  *status = host::FileStatus{};
  if (io::io_pending()) return false;
  Err err = Err::kOk;
  return replaced_file(path.host_path, host_path, status, &err) || failed(err);
}

bool replaced_file(const std::string& host_path, std::string* target, host::FileStatus* status,
                   host::Err* err) {
  host::FileSystem& fs = host::filesystem();
  *target = host_path;
  if (!fs.status(host_path, status, err)) return false;
  if (!status->is_link) return true;
  // A link that leads nowhere is not replaced by a file of its own name.
  if (status->type == host::FileType::kNone) {
    *err = Err::kPathNotFound;
    return false;
  }
  return fs.canonical(host_path, target, err) && fs.status(*target, status, err);
}

KeptAsIs kept_as_is(const host::FileStatus& status) {
  if (status.type != host::FileType::kFile) return KeptAsIs::kNo;
  if ((status.mode & 0222) == 0) return KeptAsIs::kReadOnly;
  return status.links > 1 ? KeptAsIs::kLinked : KeptAsIs::kNo;
}

bool begin_replace(Replacement& r, std::string_view target_dos_path, std::string_view temp_name,
                   const TempNote& note) {
  r = Replacement{};
  if (io::io_pending()) return false;
  Resolved path;
  return resolve(target_dos_path, &path.host_path) && begin_replace(r, path, temp_name, note);
}

bool begin_replace(Replacement& r, const Resolved& target, std::string_view temp_name,
                   const TempNote& note) {
  r = Replacement{};
  if (!find_replace_target(target, &r.target_host, &r.target_status)) return false;
  r.named_host = target.host_path;
  if (kept_as_is(r.target_status) != KeptAsIs::kNo) return failed(Err::kAccessDenied);
  host::FileSystem& fs = host::filesystem();
  Err err = Err::kOk;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string temp = working_path(r.target_host, temp_name, attempt);
    if (note && !note(r.named_host, temp, true)) return false;
    const int h = fs.create_new(temp, &err);
    host::entry_changed(temp);
    if (h < 0 && note && !note(r.named_host, temp, false)) return false;
    if (h >= 0) {
      r.file.handle = h;
      r.file.writable = true;
      r.file.host_path = temp;
      r.temp_host = temp;
      return true;
    }
    if (err != Err::kExists) break;
  }
  return failed(err);
}

bool keep_owner_and_mode(Replacement& r) {
  if (!usable(r.file)) return false;
  if (r.target_status.type != host::FileType::kFile) return true;
  Err err = Err::kOk;
  return host::filesystem().set_owner_and_mode(r.file.handle, r.target_status, &err) || failed(err);
}

bool commit_replace(Replacement& r) {
  if (!keep_owner_and_mode(r)) {
    abandon_replace(r);
    return false;
  }
  host::FileSystem& fs = host::filesystem();
  Err err = Err::kOk;
  const bool ok = fs.sync(r.file.handle, &err);
  Err close_err = Err::kOk;
  const bool closed = fs.close(r.file.handle, &close_err);
  r.file.handle = -1;
  const bool renamed = ok && closed && fs.rename(r.temp_host, r.target_host, &err);
  host::entry_changed(r.temp_host);
  host::entry_changed(r.target_host);
  if (!renamed) {
    Err ignored;
    fs.remove(r.temp_host, &ignored);
    return failed(ok && !closed ? close_err : err);
  }
  r.placed = true;
  return fs.sync_directory(std::string(host::parent_dir(r.target_host)), &err) || failed(err);
}

void abandon_replace(Replacement& r) {
  host::FileSystem& fs = host::filesystem();
  Err ignored = Err::kOk;
  if (r.file.is_open()) fs.close(r.file.handle, &ignored);
  r.file.handle = -1;
  if (!r.temp_host.empty()) {
    fs.remove(r.temp_host, &ignored);
    host::entry_changed(r.temp_host);
  }
  r.temp_host.clear();
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  // A trailing ".*" also matches names without an extension, as on DOS.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return wildcard_match(pattern.substr(0, pattern.size() - 2), name);
  }
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || text::upper_case_char(pattern[p]) ==
                                                        text::upper_case_char(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool find_first(std::string_view pattern, uint8_t mask, SearchRec& rec, PathSource source) {
  rec = SearchRec{};
  size_t cut = pattern.find_last_of("\\/:");
  const std::string_view dir_part = cut == std::string_view::npos ? "" : pattern.substr(0, cut + 1);
  const std::string_view name_part =
      cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  std::string dir;
  std::vector<host::DirEntry> entries;
  if (!host::to_host_path(dir_part.empty() ? "." : dir_part, &dir, &rec.failed, source) ||
      !host::filesystem().list(dir, &entries, &rec.failed)) {
    return false;
  }
  std::sort(entries.begin(), entries.end(),
            [](const host::DirEntry& a, const host::DirEntry& b) { return a.name < b.name; });
  const auto offer = [&](const std::string& name, host::FileType type, uint64_t size,
                         Err error = Err::kOk) {
    SearchRec found;
    found.name = name;
    found.size = size;
    found.error = error;
    if (error != Err::kOk) {
      const bool hidden = name[0] == '.' && !(mask & kAttrHidden);
      if (!hidden && wildcard_match(name_part, name)) rec.pending.push_back(std::move(found));
      return;
    }
    if (type == host::FileType::kDirectory)
      found.attr |= kAttrDirectory;
    else if (type == host::FileType::kFile)
      found.attr |= kAttrArchive;
    else
      return;  // devices, sockets and broken links are no DOS entries
    if (name[0] == '.' && name != "." && name != "..") found.attr |= kAttrHidden;
    if ((found.attr & kAttrDirectory) && !(mask & kAttrDirectory)) return;
    if ((found.attr & kAttrHidden) && !(mask & kAttrHidden)) return;
    if (!wildcard_match(name_part, name)) return;
    rec.pending.push_back(std::move(found));
  };
  offer(".", host::FileType::kDirectory, 0);
  offer("..", host::FileType::kDirectory, 0);
  for (const host::DirEntry& e : entries) offer(e.name, e.type, e.size, e.error);
  return find_next(rec);
}

bool find_next(SearchRec& rec) {
  if (rec.next >= rec.pending.size()) return false;
  const SearchRec& e = rec.pending[rec.next++];
  rec.name = e.name;
  rec.attr = e.attr;
  rec.size = e.size;
  rec.error = e.error;
  return true;
}

}  // namespace dos
