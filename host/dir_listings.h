// The listings of the directories in which a run looked names up without
// regard to letter case. A directory is listed once and its names are then
// found by their upper-case form, so that resolving the paths of thousands of
// entries of one directory costs one listing, not one per path.
//
// A listing stays true while only the program changes the directory and it
// says so (forget) for every entry it makes, removes or renames. Names that
// others make meanwhile are found by the exact-spelling look that comes
// first (paths.cpp). One object per run, owned by the path resolver; it is
// not for concurrent use (see paths.h for the threads).
#pragma once

#include <string>
#include <unordered_map>

#include "host/filesystem.h"

namespace host {

class DirListings {
 public:
  // An entry found for a name.
  struct Match {
    std::string name;  // empty when no entry matches
    FileType type = FileType::kNone;
    Err error = Err::kOk;  // why the entry could not be looked at
  };

  // The entry of dir whose upper-case name is upper_name (the first in byte
  // order when several are): true with *found set, found->name empty when
  // none matches. False when dir cannot be listed, with *err set and *found
  // untouched: that is no answer, never "no such entry"; so is a matching
  // entry that the listing could not look at (that listing is not kept).
  bool find(FileSystem& fs, const std::string& dir, const std::string& upper_name, Match* found,
            Err* err);
  // The program changed the entry at host_path: the listings of its
  // directory and of the entry itself are made anew when next needed.
  void forget(const std::string& host_path);
  // Directories listed and kept now.
  size_t size() const { return dirs_.size(); }

 private:
  using Names = std::unordered_map<std::string, Match>;  // by upper-case name
  std::unordered_map<std::string, Names> dirs_;
};

}  // namespace host
