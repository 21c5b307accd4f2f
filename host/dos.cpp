/*
 * Gives the programs DOS-style file operations on top of host::filesystem(), in two layers.
 * Functions without an Err* parameter mostly report through the pending I/O error, and most do
 * nothing while one is pending, so after a failure a chain of calls stays idle until the error is
 * read. Functions with an Err* leave that state alone and hand the host's error to the caller; the
 * first layer often calls them. The position lives in File, and host reads and writes get an
 * explicit offset. Whatever creates, removes or renames an entry also calls host::entry_changed,
 * so that no outdated directory listing is used.
 */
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

bool resolve(std::string_view dos_path, std::string* host_path,
             PathSource source = PathSource::kDos) {
  Err err = Err::kOk;
  // set_pending returns false, so this form, used throughout, gives true on success and otherwise
  // records the error and gives false.
  return host::to_host_path(dos_path, host_path, &err, source) || set_pending(err);
}

// The entry check for operations on an open file. An error already pending stays as it is, so the
// first cause is the one reported.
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
  // Reset before any check, so a refused or failed open does not leave the values of an earlier
  // file in f.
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
  // Only the low two bits of mode count: 0x40 opens for reading, while 0x41 and 0x42 both open for
  // reading and writing.
  return open_host_file(f, path, (mode & 0x03) != 0, &err) || set_pending(err);
}

// Recognises the cause by the reason text of the last failure, which is still there after the
// pending error has been read. Call it before another file operation can fail; for other causes it
// prints nothing.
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
  // Called after a failure too: at worst the directory is listed once more.
  host::entry_changed(path);
  if (h < 0) return set_pending(err);
  f.handle = h;
  f.writable = true;
  f.host_path = path;
  return true;
}

// A short count is no error here. 0 can mean the end of the file or a failure, and only the
// pending error tells them apart.
size_t read_some(File& f, void* buf, size_t n) {
  if (!usable(f)) return 0;
  Err err = Err::kOk;
  const int64_t got = read_at(f, f.pos, buf, n, &err);
  if (got < 0) {
    set_pending(err);
    return 0;
  }
  f.pos += static_cast<uint64_t>(got);
  return static_cast<size_t>(got);
}

bool read_exact(File& f, void* buf, size_t n) {
  if (!usable(f)) return false;
  const size_t got = read_some(f, buf, n);
  if (io::io_pending()) return false;
  // The position has already moved by what was read: when 36 of 64 bytes arrive, it stands 36
  // further on although the call fails.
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
  if (!write_at(f, f.pos, buf, n, &err)) return set_pending(err);
  // Moves only after a successful write, so a failed one leaves the position at the start of the
  // block.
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
  // The position is not adjusted; after a cut below it, eof is true until a seek back.
  return host::filesystem().truncate(f.handle, size, &err) || set_pending(err);
}

// 0 stands for an empty file as well as a failure; the pending error tells which.
uint64_t file_size(File& f) {
  if (!usable(f)) return 0;
  Err err = Err::kOk;
  const int64_t size = host::filesystem().size(f.handle, &err);
  if (size < 0) return set_pending(err), 0;
  return static_cast<uint64_t>(size);
}

uint64_t file_pos(const File& f) {
  return f.pos;
}

// The position is not compared with the size, so it may lie past the end.
bool seek(File& f, uint64_t pos) {
  if (!usable(f)) return false;
  f.pos = pos;
  return true;
}

// Also true when the file is unusable or its size cannot be had (file_size then gives 0), so a
// loop that reads until eof ends on an error.
bool eof(File& f) {
  if (!usable(f)) return true;
  return f.pos >= file_size(f);
}

bool flush_to_disk(File& f) {
  if (!usable(f)) return false;
  Err err = Err::kOk;
  return flush_file(f, &err) || set_pending(err);
}

bool flush_file_systems(const std::vector<std::string>& host_paths) {
  if (io::io_pending()) return false;
  Err err = Err::kOk;
  return host::filesystem().sync_files(host_paths, &err) || set_pending(err);
}

bool flush_file_systems(const std::vector<std::string>& host_paths,
                        const std::vector<uint64_t>& file_systems) {
  if (io::io_pending()) return false;
  Err err = Err::kOk;
  return host::filesystem().sync_files_on(host_paths, file_systems, &err) || set_pending(err);
}

// Closes even while an error is pending, unlike its neighbours, so that cleaning up after a
// failure works. That earlier error is kept and a failure of the close does not replace it.
bool close_file(File& f) {
  Err err = Err::kOk;
  if (close_file(f, &err)) return true;
  return io::io_pending() ? false : set_pending(err);
}

bool erase_file(std::string_view dos_path) {
  if (io::io_pending()) return false;
  std::string path;
  if (!resolve(dos_path, &path)) return false;
  Err err = Err::kOk;
  return remove_host_file(path, &err) || set_pending(err);
}

bool rename_file(std::string_view from, std::string_view to) {
  if (io::io_pending()) return false;
  std::string from_host, to_host;
  // Both names are resolved before anything is renamed, so a bad target leaves the source
  // untouched.
  if (!resolve(from, &from_host) || !resolve(to, &to_host)) return false;
  Err err = Err::kOk;
  return rename_host_file(from_host, to_host, &err) || set_pending(err);
}

bool host_path_of(std::string_view dos_path, std::string* host_path, PathSource source) {
  return resolve(dos_path, host_path, source);
}

bool resolve_path(std::string_view dos_path, Resolved* out) {
  *out = Resolved{};
  if (io::io_pending()) return false;
  Err err = Err::kOk;
  return host::to_host_path(dos_path, &out->host_path, &out->facts, &err) || set_pending(err);
}

bool set_pending(Err err) {
  io::set_io_error(host::dos_code(err), host::reason_text(err));
  return false;
}

// Neither uses nor moves f.pos; the caller keeps track of the offset, as with write_at.
int64_t read_at(const File& f, uint64_t offset, void* buf, size_t n, Err* err) {
  return host::filesystem().read_at(f.handle, offset, buf, n, err);
}

bool write_at(const File& f, uint64_t offset, const void* buf, size_t n, Err* err) {
  return host::filesystem().write_at(f.handle, offset, buf, n, err);
}

bool file_status(const std::string& host_path, host::FileStatus* out, Err* err) {
  return host::filesystem().status(host_path, out, err);
}

namespace {

// Fills f only for a valid handle. The callers reset f beforehand, so it stays in its default
// state on failure.
bool opened(File& f, int handle, bool writable, const std::string& host_path) {
  if (handle < 0) return false;
  f.handle = handle;
  f.writable = writable;
  f.host_path = host_path;
  return true;
}

}  // namespace

bool open_host_file(File& f, const std::string& host_path, bool read_write, Err* err) {
  f = File{};
  return opened(f, host::filesystem().open(host_path, read_write, err), read_write, host_path);
}

bool create_new_file(File& f, const std::string& host_path, Err* err) {
  f = File{};
  const int h = host::filesystem().create_new(host_path, err);
  host::entry_changed(host_path);
  return opened(f, h, true, host_path);
}

bool flush_file(const File& f, Err* err) {
  return host::filesystem().sync(f.handle, err);
}

bool close_file(File& f, Err* err) {
  if (!f.is_open()) return true;
  const bool ok = host::filesystem().close(f.handle, err);
  // Cleared even when the close failed, so the same handle is not closed twice; a second call
  // returns true.
  f.handle = -1;
  return ok;
}

bool flush_directory(const std::string& host_dir, Err* err) {
  return host::filesystem().sync_directory(host_dir, err);
}

bool remove_host_file(const std::string& host_path, Err* err) {
  const bool ok = host::filesystem().remove(host_path, err);
  host::entry_changed(host_path);
  return ok;
}

bool rename_host_file(const std::string& from, const std::string& to, Err* err) {
  const bool ok = host::filesystem().rename(from, to, err);
  // A rename changes the listings at both ends, which may be two directories.
  host::entry_changed(from);
  host::entry_changed(to);
  return ok;
}

bool canonical_host_path(const std::string& host_path, std::string* out, Err* err) {
  return host::filesystem().canonical(host_path, out, err);
}

bool current_host_dir(std::string* out, Err* err) {
  return host::filesystem().current_dir(out, err);
}

bool shared_by_threads() {
  return host::filesystem().takes_threads();
}

namespace {

bool take_lock(Lock& lock, const std::string& host_path, int wait_ms) {
  Err err = Err::kOk;
  lock.handle = host::filesystem().lock(host_path, wait_ms, &err);
  return lock.held() || set_pending(err);
}

}  // namespace

// Locks the directory that holds the path, not the file: C:\BBS\TORVEL.OKF locks BBS.
bool lock_directory_of(Lock& lock, std::string_view dos_path, int wait_ms) {
  lock = Lock{};
  if (io::io_pending()) return false;
  std::string path;
  if (!resolve(dos_path, &path)) return false;
  return take_lock(lock, std::string(host::parent_dir(path)), wait_ms);
}

// Locks by the path kept at opening and through a handle of its own, so release_lock does not
// close f.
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

bool wildcard_match(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  // A trailing ".*" also matches names without an extension, as on DOS.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    // "README.*" is tried as "README" against the name README.
    return wildcard_match(pattern.substr(0, pattern.size() - 2), name);
  }
  // star is the place of the last '*' and mark the name position where the text after it is being
  // tried. With "*.ZIP" and "A.B.ZIP", the try at the first dot fails on 'B', mark moves on to 2
  // and then 3, and ".ZIP" matches from there.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    // '?' takes exactly one character: "A?" matches "AB" but not "A".
    if (p < pattern.size() && (pattern[p] == '?' || text::upper_case_char(pattern[p]) ==
                                                        text::upper_case_char(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last '*' swallows one more character and the rest of the pattern starts
      // over.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Collects all matches at once into rec.pending, so later changes to the directory do not disturb
// a running search. A directory that cannot be resolved or listed is told in rec.failed, not as a
// pending I/O error.
bool find_first(std::string_view pattern, uint8_t mask, SearchRec& rec, PathSource source) {
  rec = SearchRec{};
  // The separator stays with the directory: "C:\FILES\*.ZIP" splits into "C:\FILES\" and "*.ZIP",
  // "C:*.ZIP" into "C:" and "*.ZIP". Without a separator the current directory is searched.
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
  // Byte order of the names makes the results independent of the order in which the host lists
  // them.
  std::sort(entries.begin(), entries.end(),
            [](const host::DirEntry& a, const host::DirEntry& b) { return a.name < b.name; });
  const auto offer = [&](const std::string& name, host::FileType type, uint64_t size,
                         Err error = Err::kOk) {
    SearchRec found;
    found.name = name;
    found.size = size;
    found.error = error;
    // An entry that could not be looked at has no known type, so only the hidden and name tests
    // apply. It is handed out with its error instead of vanishing from the search.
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
    // The mask adds directories and hidden entries to the result; plain files come whatever it
    // says.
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
  // Copied field by field, since assigning the whole element would replace rec's own list and
  // place in it. At the end of the list rec keeps the last match.
  const SearchRec& e = rec.pending[rec.next++];
  rec.name = e.name;
  rec.attr = e.attr;
  rec.size = e.size;
  rec.error = e.error;
  return true;
}

}  // namespace dos
