#include "tordlc/journal_check.h"

#include <algorithm>
#include <string_view>

#include "common/strings.h"
#include "host/dos.h"
#include "host/dos_replacement.h"
#include "host/host_path.h"
#include "host/paths.h"

namespace {

// The files that a run replaces and the working names of their new files.
struct ReplacedFile {
  const char* Name;     // without regard to case, as the existing spelling is kept
  const char* Working;  // as the program spells it
  bool InCurrentDir;    // the notepad and the hint file; lists lie anywhere inside the drives
};
constexpr ReplacedFile kReplaced[] = {
    {"FILES.BBS", "FILES.DLC", false},
    {"TORDLC.DAT", "TORDLC.NEW", true},
    {"TORDLC.HNT", "TORDLC.NHT", true},
};
// Working names go from temp_name to temp_name.999 (dos::working_path).
constexpr int kWorkingNames = 1000;

bool NotThere(host::Err err) {
  return err == host::Err::kNotFound || err == host::Err::kPathNotFound;
}

// The directory is reached through no link: it is its own canonical form. A
// directory that is gone holds no file to act on; one that cannot be looked
// at is not taken.
bool NoLinkOnTheWay(std::string_view dir) {
  std::string canonical;
  host::Err err = host::Err::kOk;
  if (dos::canonical_host_path(std::string(dir), &canonical, &err)) return canonical == dir;
  return NotThere(err);
}

// The canonical current directory; false when it cannot be had.
bool CurrentDir(std::string* out) {
  std::string cwd;
  host::Err err = host::Err::kOk;
  return dos::current_host_dir(&cwd, &err) && dos::canonical_host_path(cwd, out, &err);
}

bool InsideTheDrives(std::string_view dir, const std::string& cwd) {
  if (host::lies_under(dir, cwd)) return true;
  for (const std::string& root : host::drive_table().roots) {
    if (!root.empty() && host::lies_under(dir, root)) return true;
  }
  return false;
}

// temp is dos::working_path(target, working, n) for an n that it takes.
bool IsWorkingPath(const std::string& target, const std::string& temp, const char* working) {
  const std::string first = dos::working_path(target, working, 0);
  if (temp == first) return true;
  const std::string_view number =
      std::string_view(temp).substr(std::min(temp.size(), first.size() + 1));
  if (number.empty() || number.size() > 3 || number[0] == '0' ||
      number.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  int attempt = 0;
  for (const char c : number) attempt = attempt * 10 + (c - '0');
  return attempt < kWorkingNames && dos::working_path(target, working, attempt) == temp;
}

}  // namespace

bool JournalPath(const std::string& host_path, std::string* out) {
  const std::string dir(host::parent_dir(host_path));
  std::string canonical;
  host::Err err = host::Err::kOk;
  if (!dos::canonical_host_path(dir, &canonical, &err)) {
    if (!NotThere(err)) return false;
    canonical = dir;  // nothing is made in a directory that is not there
  }
  *out = host::join_path(canonical, host::file_name(host_path));
  return true;
}

bool OwnNewFile(const NamedFile& f) {
  std::string cwd;
  if (!host::is_plain_host_path(f.Target) || !host::is_plain_host_path(f.Temp) || !CurrentDir(&cwd))
    return false;
  // The new file of a list or notepad that is a symbolic link lies beside the
  // file the link leads to (dos::replaced_file).
  std::string replaced;
  host::FileStatus status;
  host::Err err = host::Err::kOk;
  if (!dos::replaced_file(f.Target, &replaced, &status, &err) ||
      host::parent_dir(replaced) != host::parent_dir(f.Temp)) {
    return false;
  }
  const std::string name = text::upper_case(host::file_name(f.Target));
  const std::string_view dir = host::parent_dir(f.Target);
  for (const ReplacedFile& r : kReplaced) {
    if (name != r.Name || !IsWorkingPath(replaced, f.Temp, r.Working)) continue;
    const bool placed = r.InCurrentDir ? dir == cwd : InsideTheDrives(dir, cwd);
    return placed && NoLinkOnTheWay(dir);
  }
  return false;
}
