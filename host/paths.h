// DOS paths on the host. Programs compute with DOS path text; only when a file
// is opened, created, erased, renamed or searched is the text turned into a host
// path here, through the drive table of the environment variables DOSDRIVE_A to
// DOSDRIVE_Z and a lookup of every component without regard to letter case.
//
// Threads: a run resolves its paths on its main thread only. The resolver and
// its listings are not locked; worker threads (tordlc's list copies) work on
// handles opened by the main thread and never resolve a path.
#pragma once

#include <array>
#include <bitset>
#include <string>
#include <string_view>
#include <unordered_set>

#include "host/dir_listings.h"
#include "host/filesystem.h"

namespace host {

// Host directories that stand for the roots of the drives A to Z; an empty
// entry is a drive that does not exist.
struct DriveTable {
  std::array<std::string, 26> roots;
};

// Reads DOSDRIVE_<LETTER> (either case of the letter in the variable's name is
// not accepted: the name is upper case) and makes each root absolute.
DriveTable drive_table_from_environment();
// The table in use; read from the environment on first use.
const DriveTable& drive_table();
// Replaces the table in use (tests).
void set_drive_table(const DriveTable& table);

// Where a path text comes from.
enum class PathSource {
  // Read from a file (log, configuration, list) or made by the program: a DOS
  // path, resolved only inside the mapped drives, or inside the current
  // directory's tree when no drive holds the current directory.
  kDos,
  // Typed by a person on the command line: a path that begins with / is a host
  // path, and without a current drive the host's root stands in for it.
  kCommandLine,
};

// What a lookup of a DOS path learnt of the host path it gave.
struct PathFacts {
  bool looked_at = false;  // status describes the entry at the path, as it was then
  FileStatus status;
  // The path's directory was reached from its canonical root through
  // directories of exactly that spelling and no link: it is its own canonical
  // form.
  bool canonical_dir = false;
};

// Turns DOS paths into host paths, and host paths back into DOS paths, over
// one file system and one drive table for the length of a run. It keeps the
// listings of the directories it looked names up in (dir_listings.h); the
// program reports each entry it makes, removes or renames (entry_changed).
class PathResolver {
 public:
  PathResolver(FileSystem& fs, const DriveTable& table) : fs_(fs), table_(table) {}

  // Forms: "X:\rest" (root of X), "X:rest" (current directory if X is the
  // current drive, else root of X), "\rest" (root of the current drive),
  // "rest" (current directory); with kCommandLine also "/..." (a host path).
  // Both separators are accepted; ".." never climbs above the drive root (or,
  // without a current drive, above the current directory for kDos and the
  // host root for kCommandLine). Each existing component is matched without
  // regard to case (an exact spelling wins, else the first match in byte
  // order); missing components keep their spelling.
  // True with *host_path set. False with *err set: kPathNotFound when the
  // drive is not mapped (named once per run on standard error with the
  // variable to set), else the reason why a directory on the way could not be
  // looked at or listed. A failure is never taken for a missing name.
  bool to_host(std::string_view dos_path, PathSource source, std::string* host_path, Err* err);
  // The same, and what the lookup learnt of the path on the way (PathFacts),
  // so that a program that resolves a file once needs no further status call
  // of it.
  bool to_host(std::string_view dos_path, PathSource source, std::string* host_path,
               PathFacts* facts, Err* err);
  // The DOS path ("D:\FILES\UTIL") of a host path that lies under a mapped
  // drive (the deepest root that holds it; links resolved for the part that
  // exists). False when it lies on no drive (*err kPathNotFound) or cannot be
  // looked at (*err the reason).
  bool to_dos(const std::string& host_path, std::string* dos_path, Err* err);
  // The current drive, 'A' to 'Z': the mapped drive whose root holds the
  // current directory (the deepest root when several do); 0 when none does.
  char current_drive();
  // The program made, removed or renamed the entry at host_path.
  void entry_changed(const std::string& host_path);

  FileSystem& filesystem() const { return fs_; }
  const DriveTable& table() const { return table_; }
  const DirListings& listings() const { return listings_; }

 private:
  struct Start;
  bool start_of(std::string_view* rest, PathSource source, Start* start, Err* err);
  // The index of the drive whose root holds path (canonical), the deepest
  // when several do; -1 when none does.
  int deepest_drive(const std::string& path) const;
  bool current(std::string* cwd, char* drive, Err* err);
  bool find(const std::string& dir, const std::string& component, DirListings::Match* found,
            FileStatus* status, Err* err);
  bool walk(std::string_view dos_path, PathSource source, std::string* host_path,
            PathFacts* facts, bool look_at_root, Err* err);
  // Whether root (a drive root or the current directory) is its canonical
  // form: known from before, or with look asked of the host (a failure is
  // the lookup's).
  bool canonical_root(const std::string& root, bool look, bool* canonical, Err* err);
  void report_unmapped(char drive);

  FileSystem& fs_;
  DriveTable table_;
  DirListings listings_;
  std::string last_cwd_;     // the current directory as the host gave it last
  std::string current_cwd_;  // its canonical form
  char current_drive_ = 0;
  std::bitset<26> reported_;  // unmapped drives named on standard error
  // Directories looked up under their exact spelling, reached through no link
  // from a canonical root (PathFacts::canonical_dir): a later path through
  // one needs no status call for it. Kept true across the program's own
  // changes, as the listings are.
  std::unordered_set<std::string> known_dirs_;
  std::unordered_set<std::string> canonical_roots_, other_roots_;
};

// The resolver of the run: made for filesystem() and drive_table() on first
// use, and anew when either has been replaced (set_filesystem and
// set_drive_table call reset_path_resolver).
PathResolver& path_resolver();
void reset_path_resolver();

// The calls of the run's resolver.
bool to_host_path(std::string_view dos_path, std::string* host_path, Err* err,
                  PathSource source = PathSource::kDos);
bool to_host_path(std::string_view dos_path, std::string* host_path, PathFacts* facts, Err* err);
bool to_dos_path(const std::string& host_path, std::string* dos_path, Err* err);
char current_drive();
void entry_changed(const std::string& host_path);

}  // namespace host
