/*
 * Replaces a file by writing the new contents under a spare name in the same directory and
 * renaming that over the old one. The target is settled first, with links followed, and its status
 * decides whether it may be replaced and later supplies the owner and mode. After begin and the
 * writes, a caller either commits, which flushes and renames at once, or seals and later puts the
 * file in place. An open handle marks a working file that still has to be cleaned up, and the
 * placed flag stops that cleanup from removing anything after the rename.
 */
#include "host/dos_replacement.h"

#include <utility>

#include "common/io_error.h"
#include "host/host_path.h"
#include "host/paths.h"

namespace dos {
namespace {

using host::Err;

// Names tried for the new file before giving up (working_path's numbers).
constexpr int kWorkingNames = 1000;

}  // namespace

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
  return host_path_of(dos_path, &path.host_path) && find_replace_target(path, host_path, status);
}

bool find_replace_target(const Resolved& path, std::string* host_path, host::FileStatus* status) {
  *status = host::FileStatus{};
  if (io::io_pending()) return false;
  // The status the lookup took is the file's own unless the path is a link.
  if (path.facts.looked_at && !path.facts.status.is_link) {
    *host_path = path.host_path;
    *status = path.facts.status;
    return true;
  }
  Err err = Err::kOk;
  // set_pending returns false, so a failure gives false with the code set.
  return replaced_file(path.host_path, host_path, status, &err) || set_pending(err);
}

bool replaced_file(const std::string& host_path, std::string* target, host::FileStatus* status,
                   host::Err* err) {
  *target = host_path;
  if (!file_status(host_path, status, err)) return false;
  // A missing file also returns here, with type kNone and host_path itself as target, so a new
  // file can be made.
  if (!status->is_link) return true;
  // A link that leads nowhere is not replaced by a file of its own name.
  if (status->type == host::FileType::kNone) {
    *err = Err::kPathNotFound;
    return false;
  }
  // The link's own path will not do as target: a rename over it would replace the link. The second
  // look overwrites the link's status with that of the file.
  return canonical_host_path(host_path, target, err) && file_status(*target, status, err);
}

// Mode 0444 & 0222 is 0, so the file is read-only, even with two links; 0644 & 0222 leaves 0200,
// and the link count decides.
KeptAsIs kept_as_is(const host::FileStatus& status) {
  if (status.type != host::FileType::kFile) return KeptAsIs::kNo;
  if ((status.mode & 0222) == 0) return KeptAsIs::kReadOnly;
  return status.links > 1 ? KeptAsIs::kLinked : KeptAsIs::kNo;
}

Replacement::~Replacement() {
  if (file_.is_open()) abandon();
}

// The handle is a plain number that a move would leave behind; exchange empties the source, whose
// destructor would otherwise close and remove the file now owned here.
Replacement::Replacement(Replacement&& other) noexcept
    : file_(std::exchange(other.file_, File{})),
      named_host_(std::move(other.named_host_)),
      target_host_(std::move(other.target_host_)),
      temp_host_(std::exchange(other.temp_host_, std::string())),
      target_status_(other.target_status_),
      placed_(other.placed_) {}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    if (file_.is_open()) abandon();
    file_ = std::exchange(other.file_, File{});
    named_host_ = std::move(other.named_host_);
    target_host_ = std::move(other.target_host_);
    temp_host_ = std::exchange(other.temp_host_, std::string());
    target_status_ = other.target_status_;
    placed_ = other.placed_;
  }
  return *this;
}

bool Replacement::begin(std::string_view target_dos_path, std::string_view temp_name,
                        const TempNote& note) {
  *this = Replacement{};
  if (io::io_pending()) return false;
  Resolved path;
  return host_path_of(target_dos_path, &path.host_path) && begin(path, temp_name, note);
}

bool Replacement::begin(const Resolved& target, std::string_view temp_name, const TempNote& note) {
  *this = Replacement{};
  if (!find_replace_target(target, &target_host_, &target_status_)) return false;
  named_host_ = target.host_path;
  switch (kept_as_is(target_status_)) {
    case KeptAsIs::kNo:
      break;
    case KeptAsIs::kReadOnly:
      return set_pending(Err::kAccessDenied);
    case KeptAsIs::kLinked:
      // Refused by this program, not by the host: a rename would part the
      // file's names.
      io::set_io_error(host::dos_code(Err::kAccessDenied),
                       "it has more than one name (hard links)");
      return false;
  }
  Err err = Err::kOk;
  // Only a name already taken leads to another try: if X and X.1 exist, the third pass makes X.2.
  // After attempt 999 the error left is kExists.
  for (int attempt = 0; attempt < kWorkingNames; ++attempt) {
    const std::string temp = working_path(target_host_, temp_name, attempt);
    if (note && !note(named_host_, temp, true)) return false;
    const bool made = create_new_file(file_, temp, &err);
    // The note is told before the error is judged, so names skipped as taken are withdrawn too.
    if (!made && note && !note(named_host_, temp, false)) return false;
    if (made) {
      temp_host_ = temp;
      return true;
    }
    if (err != Err::kExists) break;
  }
  return set_pending(err);
}

bool Replacement::write(const void* buf, size_t n) {
  return write_block(file_, buf, n);
}

bool Replacement::keep_owner_and_mode() {
  if (io::io_pending()) return false;
  if (!file_.is_open()) {
    io::set_io_error(io::kFileNotOpen);
    return false;
  }
  // With no old file there is nothing to copy, and the new file keeps the mode it was created
  // with.
  if (target_status_.type != host::FileType::kFile) return true;
  Err err = Err::kOk;
  return host::filesystem().set_owner_and_mode(file_.handle, target_status_, &err) ||
         set_pending(err);
}

bool Replacement::seal() {
  return keep_owner_and_mode() && close_file(file_);
}

bool Replacement::put_in_place() {
  Err err = Err::kOk;
  if (!rename_host_file(temp_host_, target_host_, &err)) return set_pending(err);
  placed_ = true;
  return true;
}

// The order matters: owner and mode are set while the handle is open, and the data is flushed
// before the rename, so the target's name never leads to unflushed contents.
bool Replacement::commit() {
  if (!keep_owner_and_mode()) {
    abandon();
    return false;
  }
  Err err = Err::kOk;
  bool ok = flush_file(file_, &err);
  Err close_err = Err::kOk;
  // The close runs even after a failed flush, but the first error is the one reported.
  if (!close_file(file_, &close_err) && ok) {
    ok = false;
    err = close_err;
  }
  ok = ok && rename_host_file(temp_host_, target_host_, &err);
  if (!ok) {
    Err ignored = Err::kOk;
    remove_host_file(temp_host_, &ignored);
    temp_host_.clear();
    return set_pending(err);
  }
  // Set before the directory flush, so that a failure there still shows the file as placed.
  placed_ = true;
  return flush_directory(std::string(host::parent_dir(target_host_)), &err) || set_pending(err);
}

// Uses the calls with their own error, because the others do nothing while a code is pending,
// which is often why a replacement is abandoned.
void Replacement::abandon() {
  Err ignored = Err::kOk;
  close_file(file_, &ignored);
  if (!placed_ && !temp_host_.empty()) remove_host_file(temp_host_, &ignored);
  temp_host_.clear();
}

}  // namespace dos
