// Whole-program call sweeps: a built program runs on a fresh scratch copy of
// a fixture once for every file call its clean run makes, with that call
// failing (an I/O error, and a full disk where the call can write), through
// the test build's kill-point and fault layer (host/fault_layer.h,
// TORVEL_EVERY_CALL). After each run:
// exit code 0 or 1 (no crash, no hang), every file whole and the old or the
// new one, what the host keeps of it beside its bytes kept (POSIX: owner,
// group and mode; Windows: its attributes, read-only among them), every name
// spelled as it was, nothing outside the tree changed, no
// working file left, and a run that ends with 0 without telling of a failure
// leaves a clean run's files; then a clean rerun leaves what one clean run
// leaves.
//
// TORVEL_SWEEP_CALLS=N (default 400) sets how many of the calls are failed,
// spread evenly over the run; 0 fails every one. TORVEL_SWEEP_ONLY=N fails
// call N alone (with an I/O error), to look at one case.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/testing/process.h"
#include "host/testing/scratch.h"

namespace testing_support {

struct TreeEntry {
  std::string bytes;  // "<dir>" for a directory
  std::string marks;  // what the host keeps beside the bytes (HostMarks)
};
// By path below the scratch directory, with "/" between names on every host.
using Tree = std::map<std::string, TreeEntry>;

// Everything below dir, with each entry's marks.
Tree Snapshot(const ScratchDir& dir);

// The host's part (call_sweep_posix.cpp, call_sweep_win32.cpp).
// What the host keeps of an entry beside its bytes, as text: POSIX "uid:gid
// mode" ("1000:1000 0640"), Windows its attributes as attrib shows them ("A H
// R"). An entry that cannot be looked at gives a text that says so.
std::string HostMarks(const std::filesystem::path& path);
// Gives every entry below dir marks that a file the program makes anew does
// not get, so that a replacement that does not take over the old file's
// shows: POSIX owner 1000:1000 and, for a file, mode 0640; Windows the hidden
// attribute of each file.
void MarkForSweep(const ScratchDir& dir);

struct CallSweep {
  std::string program;
  std::vector<std::string> args;
  std::string input;                          // standard input
  std::string cwd;                            // below the scratch directory
  std::map<std::string, std::string> drives;  // DOSDRIVE_X -> directory below the scratch one
  std::function<void(const ScratchDir&)> make;

  // The bytes of path that must match between runs (the notepad's stamp of
  // the run's start is cut off, say). Default: all of them.
  std::function<std::string(const std::string& path, const std::string& bytes)> stable;
  // True when `now` (after a failed run) is a whole state of path between
  // `old` and `clean` (a clean run's). Default: one of the two.
  std::function<bool(const std::string& path, const std::string& old, const std::string& now,
                     const std::string& clean)>
      whole;
  // True when path holds `now` rightly after a rerun that followed a failed
  // run which left `failed`. Default: a clean run's bytes.
  std::function<bool(const std::string& path, const std::string& failed, const std::string& now,
                     const std::string& clean)>
      rerun;
  // True when the output of a run tells of a failure. Default: it holds
  // "Error", "error" or "Can't".
  std::function<bool(const std::string& out)> told;
  // Files a failed run may leave for the next run to handle (tordlc's
  // journal), with whatever files it names.
  std::set<std::string> may_stay;
};

struct SweepCounts {
  long calls = 0;  // file calls of a clean run
  long runs = 0;   // failed runs
  std::map<std::string, long> by_kind;
};

// Sweeps the program; every broken rule is an EXPECT failure naming the call.
SweepCounts RunCallSweep(const CallSweep& sweep);

}  // namespace testing_support
