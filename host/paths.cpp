/*
 * Translates DOS paths to host paths and back through a table that gives each drive letter a host
 * directory. A DOS path is walked component by component from a start directory; each name is
 * looked up exactly first and then without regard to case, and parts that do not exist are kept as
 * typed. The way back resolves the existing part of a host path and picks the deepest drive that
 * holds it. One shared resolver, built on first use, remembers directories and roots between
 * calls, so changes to entries must be told to it through entry_changed.
 */
#include "host/paths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "common/strings.h"
#include "host/console.h"
#include "host/host_path.h"

namespace host {
namespace {

// Filled from the environment on first use and then kept; later changes to the variables have no
// effect on it.
std::optional<DriveTable> g_table;
std::unique_ptr<PathResolver> g_resolver;

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool has_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// These wrappers keep the walk below free of any host's separator.
std::vector<std::string> split_host(const std::string& path) {
  return split_host_path(path);
}

std::string join_host(const std::vector<std::string>& parts, size_t n) {
  return join_host_path(parts, n);
}

std::string join_host(const std::vector<std::string>& parts) {
  return join_host(parts, parts.size());
}

// Whether an entry stands at path (a link that leads nowhere counts) and its
// type. False when the host cannot tell.
bool look_at(FileSystem& fs, const std::string& path, bool* exists, FileType* type, Err* err) {
  // On failure neither exists nor type is written, so a caller must not read them.
  FileStatus status;
  if (!fs.status(path, &status, err)) return false;
  *type = status.type;
  *exists = status.type != FileType::kNone || status.is_link;
  return true;
}

// A listing that fails because the directory is not there (any more) is a
// true answer: nothing in it matches.
bool gone(Err err) {
  return err == Err::kNotFound || err == Err::kPathNotFound;
}

}  // namespace

DriveTable drive_table_from_environment() {
  DriveTable table;
  for (int i = 0; i < 26; ++i) {
    const std::string name = std::string("DOSDRIVE_") + static_cast<char>('A' + i);
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || *value == '\0') {
      // An unset and an empty variable are treated alike. Where the host has no drive letters this
      // root is empty, which marks the drive as unmapped.
      table.roots[i] = native_drive_root(static_cast<char>('A' + i));
      continue;
    }
    // A root that cannot be made absolute or resolved is kept as given: the
    // host then answers for every path on it, failures included.
    std::string root = value;
    std::string cwd;
    Err err = Err::kOk;
    // A relative root is tied to the directory that is current now, so that a later change of
    // directory does not move the drive.
    if (!is_absolute_host_path(root) && filesystem().current_dir(&cwd, &err)) {
      root = join_path(cwd, root);
    }
    table.roots[i] = root;
    filesystem().canonical(root, &table.roots[i], &err);
  }
  return table;
}

const DriveTable& drive_table() {
  if (!g_table) g_table = drive_table_from_environment();
  return *g_table;
}

void set_drive_table(const DriveTable& table) {
  g_table = table;
  // The resolver was built from the previous table and its remembered answers belong to that
  // table's roots.
  reset_path_resolver();
}

// Where the components of a path are added: the host directory they are
// relative to, and the directory that ".." does not leave.
struct PathResolver::Start {
  std::string base, floor;
};

// Returns the index of the drive whose root is the longest one holding path, or -1. With C at
// "/bbs" and D at "/bbs/files", "/bbs/files/X" belongs to D. For equal roots the earlier letter
// wins, because only a longer root replaces the best.
int PathResolver::deepest_drive(const std::string& path) const {
  int best = -1;
  for (int d = 0; d < 26; ++d) {
    const std::string& root = table_.roots[d];
    if (root.empty() || !lies_under(path, root)) continue;
    if (best < 0 || root.size() > table_.roots[best].size()) best = d;
  }
  return best;
}

bool PathResolver::current(std::string* cwd, char* drive, Err* err) {
  // Programs look up many paths in one directory: the answer is kept for the
  // current directory it was found for.
  std::string dir;
  if (!fs_.current_dir(&dir, err)) return false;
  // An empty current_cwd_ means that nothing has been resolved yet.
  if (dir != last_cwd_ || current_cwd_.empty()) {
    std::string canonical;
    if (!fs_.canonical(dir, &canonical, err)) return false;
    current_cwd_ = canonical;
    const int drive_index = deepest_drive(current_cwd_);
    // 0 stands for a current directory that no drive's root holds.
    current_drive_ = drive_index < 0 ? 0 : static_cast<char>('A' + drive_index);
    // Set only after canonical succeeded, so a failure leaves the earlier pair intact and the next
    // call tries again.
    last_cwd_ = dir;
  }
  *cwd = current_cwd_;
  *drive = current_drive_;
  return true;
}

// A failure to find the current directory also gives 0, the same answer as for a directory outside
// all drives.
char PathResolver::current_drive() {
  std::string cwd;
  char drive = 0;
  Err err = Err::kOk;
  return current(&cwd, &drive, &err) ? drive : 0;
}

void PathResolver::report_unmapped(char drive) {
  const int i = drive - 'A';
  // One note per drive letter for the life of the resolver. The letter must be upper case, as the
  // index runs from 0 for 'A' to 25 for 'Z'.
  if (reported_[i]) return;
  reported_.set(i);
  console::note(std::string("drive ") + drive + ": is not mapped (set DOSDRIVE_" + drive + ")");
}

bool PathResolver::start_of(std::string_view* rest, PathSource source, Start* start, Err* err) {
  // This comes before current() so that a typed host path works even when the current directory
  // cannot be found.
  if (source == PathSource::kCommandLine && is_typed_host_path(*rest)) {
    start->base = start->floor = host_root_of(*rest);
    return true;
  }
  std::string cwd;
  char current_drv = 0;
  if (!current(&cwd, &current_drv, err)) return false;
  if (has_drive(*rest)) {
    const char drive = text::upper_case_char((*rest)[0]);
    const std::string& root = table_.roots[drive - 'A'];
    if (root.empty()) {
      report_unmapped(drive);
      *err = Err::kPathNotFound;
      return false;
    }
    // Only the drive prefix is taken off; a separator after it stays in rest and tells an absolute
    // path from a relative one.
    rest->remove_prefix(2);
    start->floor = root;
    const bool relative = rest->empty() || !is_separator((*rest)[0]);
    // No current directory is kept per drive: "D:X" starts at the current directory if D is the
    // current drive, else at D's root.
    start->base = relative && drive == current_drv ? cwd : root;
    return true;
  }
  // Without a current drive, a typed path has the host's root and a path read
  // from a file has the current directory in its place.
  const std::string home = current_drv != 0                     ? table_.roots[current_drv - 'A']
                           : source == PathSource::kCommandLine ? host_root_of(cwd)
                                                                : cwd;
  start->floor = home;
  start->base = !rest->empty() && is_separator((*rest)[0]) ? home : cwd;
  return true;
}

// Fills found with the entry that component names in dir, or with an empty match when there is
// none; both return true. False means that the host could not answer.
bool PathResolver::find(const std::string& dir, const std::string& component,
                        DirListings::Match* found, FileStatus* status, Err* err) {
  // The exact spelling is tried first, so where "a.txt" and "A.TXT" both exist, each can still be
  // reached by its own name.
  if (!fs_.status(join_path(dir, component), status, err)) return false;
  if (status->type != FileType::kNone || status->is_link) {
    *found = DirListings::Match{component, status->type};
    return true;
  }
  if (listings_.find(fs_, dir, text::upper_case(component), found, err)) return true;
  if (!gone(*err)) return false;
  *found = DirListings::Match{};
  return true;
}

// Tells whether root is its own canonical form. Both verdicts are remembered; without look an
// unknown root simply counts as not canonical, which costs the walk its shortcuts but spares a
// host call.
bool PathResolver::canonical_root(const std::string& root, bool look, bool* canonical, Err* err) {
  *canonical = canonical_roots_.count(root) != 0;
  if (*canonical || !look || other_roots_.count(root) != 0) return true;
  std::string found;
  if (!fs_.canonical(root, &found, err)) return false;
  *canonical = found == root;
  (*canonical ? canonical_roots_ : other_roots_).insert(root);
  return true;
}

bool PathResolver::to_host(std::string_view dos_path, PathSource source, std::string* host_path,
                           Err* err) {
  PathFacts facts;
  // This caller wants no facts, so the root is not examined just for them.
  return walk(dos_path, source, host_path, &facts, false, err);
}

bool PathResolver::to_host(std::string_view dos_path, PathSource source, std::string* host_path,
                           PathFacts* facts, Err* err) {
  return walk(dos_path, source, host_path, facts, true, err);
}

bool PathResolver::walk(std::string_view dos_path, PathSource source, std::string* host_path,
                        PathFacts* facts, bool look_at_root, Err* err) {
  *facts = PathFacts{};
  Start start;
  std::string_view rest = dos_path;
  if (!start_of(&rest, source, &start, err)) return false;
  bool canonical = false;  // the parts so far are a canonical directory
  if (!canonical_root(start.base, look_at_root, &canonical, err)) return false;
  std::vector<std::string> parts = split_host(start.base);
  // The number of leading parts that ".." may not remove. With floor "/d" and base "/d/FILES",
  // "..\..\X" drops FILES, stops at depth 1 and gives "/d/X".
  const size_t floor_depth =
      lies_under(start.base, start.floor) ? split_host(start.floor).size() : 0;
  size_t existing = parts.size();  // leading parts known to be directories
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && is_separator(rest[i])) ++i;
    const size_t begin = i;
    while (i < rest.size() && !is_separator(rest[i])) ++i;
    const std::string component(rest.substr(begin, i - begin));
    if (component.empty() || component == ".") continue;
    *facts = PathFacts{};
    if (component == "..") {
      if (parts.size() > floor_depth) parts.pop_back();
      // Without this, a missing name added after ".." would be counted among the known
      // directories. Stepping back out of a missing part, in turn, lets the lookups resume.
      existing = std::min(existing, parts.size());
      continue;
    }
    // The parent is missing or not a directory, so there is nothing to look in and the name is
    // kept as typed.
    if (parts.size() > existing) {
      parts.push_back(component);
      canonical = false;
      continue;
    }
    const std::string dir = join_host(parts);
    const std::string exact = join_path(dir, component);
    // A remembered directory needs no host call; facts then stay at their defaults for this
    // component. The set holds canonical paths, so it is asked only while the walk is on one.
    if (canonical && known_dirs_.count(exact) != 0) {
      parts.push_back(component);
      existing = parts.size();
      continue;
    }
    DirListings::Match found;
    FileStatus status;
    if (!find(dir, component, &found, &status, err)) return false;
    const bool exact_entry = found.name == component;
    // An existing entry lends its own spelling; a missing one keeps the typed spelling, which a
    // file created there will then get.
    parts.push_back(found.name.empty() ? component : found.name);
    // A file or a missing name leaves existing behind parts.size(), which turns off lookups for
    // whatever follows.
    if (found.type == FileType::kDirectory) existing = parts.size();
    facts->looked_at = exact_entry;
    if (exact_entry) facts->status = status;
    facts->canonical_dir = canonical;
    // On a disk that ignores letter case the status call finds the entry under
    // any spelling: the path is not known to spell it as it is.
    const bool spelled = exact_entry && !fs_.folds_case();
    // Once false, this stays false for the rest of the walk: below a link or an uncertain spelling
    // no path is known to be canonical.
    canonical = canonical && spelled && !status.is_link && found.type == FileType::kDirectory;
    if (canonical) known_dirs_.insert(exact);
  }
  *host_path = join_host(parts);
  return true;
}

void PathResolver::entry_changed(const std::string& host_path) {
  listings_.forget(host_path);
  if (known_dirs_.erase(host_path) == 0) return;
  // Whole components are compared: "/d/FILES" takes "/d/FILES/NEW" along and leaves "/d/FILES2".
  std::erase_if(known_dirs_, [&](const std::string& d) { return lies_under(d, host_path); });
}

bool PathResolver::to_dos(const std::string& host_path, std::string* dos_path, Err* err) {
  if (host_path.empty()) {
    *err = Err::kPathNotFound;
    return false;
  }
  std::string cwd;
  char drive = 0;
  if (!current(&cwd, &drive, err)) return false;
  // The lexical form first (. and .. taken out), then the links of the part
  // that exists resolved, so that a path through a link to a drive counts.
  std::vector<std::string> parts;
  for (std::string& p :
       split_host(is_absolute_host_path(host_path) ? host_path : join_path(cwd, host_path))) {
    if (p == "..") {
      // ".." at the root stays at the root.
      if (!parts.empty()) parts.pop_back();
    } else if (p != ".") {
      parts.push_back(std::move(p));
    }
  }
  size_t n = parts.size();
  // Drops trailing parts until an entry is there, so a path to a file not yet made can be
  // translated too. At n == 0 only the host's root is left and the loop ends in any case.
  for (;; --n) {
    bool exists = false;
    FileType type = FileType::kNone;
    if (!look_at(fs_, join_host(parts, n), &exists, &type, err)) return false;
    if (exists || n == 0) break;
  }
  std::string path;
  if (!fs_.canonical(join_host(parts, n), &path, err)) return false;
  // The missing tail goes back on as written; it holds no links that could be resolved.
  for (size_t k = n; k < parts.size(); ++k) path = join_path(path, parts[k]);
  const int best = deepest_drive(path);
  if (best < 0) {
    *err = Err::kPathNotFound;
    return false;
  }
  const std::string& root = table_.roots[best];
  std::string out = std::string(1, static_cast<char>('A' + best)) + ":";
  // What is left may or may not begin with a separator, depending on whether the root ends in one;
  // splitting drops it either way. With D at "/d", "/d/FILES/A.TXT" becomes "D:\FILES\A.TXT", and
  // "/d" itself "D:\".
  const std::vector<std::string> inside = split_host(path.substr(root.size()));
  for (const std::string& p : inside) out += "\\" + p;
  *dos_path = inside.empty() ? out + "\\" : out;
  return true;
}

// The reference is good only until the next reset_path_resolver or set_drive_table, so it should
// not be stored.
PathResolver& path_resolver() {
  if (!g_resolver) g_resolver = std::make_unique<PathResolver>(filesystem(), drive_table());
  return *g_resolver;
}

// Everything remembered goes with the object, including which unmapped drives were reported; the
// next call builds a new one.
void reset_path_resolver() {
  g_resolver.reset();
}

bool to_host_path(std::string_view dos_path, std::string* host_path, Err* err, PathSource source) {
  return path_resolver().to_host(dos_path, source, host_path, err);
}

bool to_host_path(std::string_view dos_path, std::string* host_path, PathFacts* facts, Err* err) {
  return path_resolver().to_host(dos_path, PathSource::kDos, host_path, facts, err);
}

bool to_dos_path(const std::string& host_path, std::string* dos_path, Err* err) {
  return path_resolver().to_dos(host_path, dos_path, err);
}

char current_drive() {
  return path_resolver().current_drive();
}

void entry_changed(const std::string& host_path) {
  path_resolver().entry_changed(host_path);
}

}  // namespace host
