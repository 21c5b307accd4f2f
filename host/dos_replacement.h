// The replacement of a file by a new one written beside it (dos.h's rules of
// errors and threads apply): the old or the new file exists at every instant,
// never a mixture or neither, and the new file takes the old one's owner,
// group and mode. For a symbolic link the file the link leads to is replaced,
// in its own directory, so that the link stays.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/dos.h"
#include "host/filesystem.h"

namespace dos {

// The file that a replacement of dos_path replaces: its host path (for a
// symbolic link the file the link leads to) and its status. Sets the pending
// code on failure; a link that leads nowhere is error 3.
bool find_replace_target(std::string_view dos_path, std::string* host_path,
                         host::FileStatus* status);
// For a path resolved once (resolve_path) that is no link, the status its
// lookup took.
bool find_replace_target(const Resolved& path, std::string* host_path, host::FileStatus* status);
// The same for a host path: host_path itself or the file its link leads to.
// False with *err set when that cannot be looked at (kPathNotFound for a link
// that leads nowhere).
bool replaced_file(const std::string& host_path, std::string* target, host::FileStatus* status,
                   host::Err* err);
// Why an existing file must not be replaced: it is read-only (no write
// permission at all), or it has further names (hard links) that a rename
// would part from the new file.
enum class KeptAsIs { kNo, kReadOnly, kLinked };
KeptAsIs kept_as_is(const host::FileStatus& status);
// The host path of a new file beside target_host: temp_name at attempt 0,
// temp_name.N at attempt N.
std::string working_path(const std::string& target_host, std::string_view temp_name, int attempt);

// Called with the named path (a link itself when it is one) and each new
// file's host path before the new file is created under it (taking true) and
// again (taking false) when no file could be made there, so that a record of
// the files of a run can name every one it made. A note that returns false
// ends Replacement::begin; it sets the pending code.
using TempNote =
    std::function<bool(const std::string& named_host, const std::string& temp_host, bool taking)>;

// One replacement, from the new file's creation to its place. The object owns
// its working file: while that is open, abandoning the object (abandon, the
// destructor, a move over it, another begin) closes and removes it, so that no
// path of a run leaves a half-written file. A sealed file is closed and
// complete under its working name; it stays there until put_in_place or
// abandon, as the caller's protocol (a journal) decides.
class Replacement {
 public:
  Replacement() = default;
  ~Replacement();
  Replacement(Replacement&& other) noexcept;
  Replacement& operator=(Replacement&& other) noexcept;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Creates the new file under temp_name in the target's directory
  // (find_replace_target). A file or link that already stands under that name
  // is never reused: another free name (working_path) is taken. A target that
  // is kept as it is (kept_as_is) is refused with error 5 before anything is
  // made. The note, when given, is told each name (TempNote). Sets the
  // pending code on failure; nothing is owned then.
  bool begin(std::string_view target_dos_path, std::string_view temp_name,
             const TempNote& note = {});
  bool begin(const Resolved& target, std::string_view temp_name, const TempNote& note = {});
  // Writes n bytes behind those written before. Sets the pending code on
  // failure.
  bool write(const void* buf, size_t n);
  // The open new file, for writes at positions of its own (write_at).
  const File& file() const { return file_; }

  // Gives the new file the old one's owner, group and mode (nothing when there
  // was no old file) and closes it; it is put in place later (put_in_place)
  // together with other files flushed at once (flush_file_systems). Sets the
  // pending code on failure; then abandon removes the new file.
  bool seal();
  // Renames the sealed new file over the target, without a flush. Sets the
  // pending code on failure; the new file then stays under its working name.
  bool put_in_place();
  // Seals the new file, flushes it to disk, renames it over the target and
  // flushes the target's directory. Sets the pending code on failure; then the
  // target is as it was and the new file is removed, unless only the flush of
  // the directory failed: placed tells that the new file has taken the
  // target's place, though maybe not yet on disk.
  bool commit();
  // Closes and removes the new file; the target stays as it was. Nothing once
  // the new file is placed.
  void abandon();

  bool placed() const { return placed_; }
  const std::string& target_host() const { return target_host_; }
  const std::string& temp_host() const { return temp_host_; }
  // The old file's status (type kNone when there was none).
  const host::FileStatus& target_status() const { return target_status_; }

 private:
  bool keep_owner_and_mode();

  File file_;
  std::string named_host_;          // the host path that was named (maybe a link)
  std::string target_host_;         // the target's host path (existing spelling kept)
  std::string temp_host_;           // the host path of the new file
  host::FileStatus target_status_;  // type kNone when there was no old file
  bool placed_ = false;             // the new file has taken the target's place
};

}  // namespace dos
