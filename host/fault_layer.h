// The kill-point and fault layer of the test build of the programs (never of
// the programs that are installed): a file system and a terminal in front of
// the host's own that count the program's calls, and a clock that can stand
// still. The environment drives it:
//
// - TORVEL_EVERY_CALL=1 counts every call of the file system and each key
//   read; otherwise only the calls that change files (opens for writing,
//   creates, writes, truncations, flushes, owner and mode changes, renames,
//   removes), so that a test can stop a run at every point where the files on
//   disk differ.
// - TORVEL_KILL_AT=N ends the process at once, as a kill does, just before
//   call N (from 1); TORVEL_STOP_AT=N stops it there (POSIX: SIGSTOP, SIGCONT
//   goes on; Windows: the calling thread suspends itself until another process
//   resumes it).
// - TORVEL_STOP_REPORT=PATH: just before the stop, the line "stopped ID" with
//   the id of what stops (POSIX: the process; Windows: the calling thread,
//   which the other process then resumes).
// - TORVEL_LOCK_REPORT=PATH: a lock that the run would wait for is tried once
//   first; when another holds it, the line "waiting PATH-OF-THE-LOCK" is
//   written before the wait.
// - TORVEL_FAIL_AT=N makes call N fail without being made, with the error
//   TORVEL_FAIL_ERRNO (an errno number, default EIO; ENOSPC for a full disk).
//   A failing close still closes the handle. In a directory listing each entry
//   that is not a directory counts as a status call of its own; failing it
//   lists the entry as one that cannot be looked at.
// - TORVEL_KILL_COUNT_FILE=PATH: at the program's exit the report "calls N",
//   then "call KIND" for each counted call in order, then "outside PATH" for
//   each path outside TORVEL_SWEEP_ROOT (when set) that the program tried to
//   change.
// - TORVEL_FAKE_TIME="YYYY-MM-DD hh:mm:ss": the clock stands still at that
//   local time.
#pragma once

#include <string>

#include "host/filesystem.h"

namespace host {

enum class CallKind : unsigned char {
  kOpen,       // opened for reading only
  kOpenWrite,  // opened for writing, or created
  kRead,
  kWrite,
  kTruncate,
  kStatus,  // status of a path or a listed entry, size of an open file
  kSync,
  kOwner,  // owner and mode set
  kClose,
  kRemove,
  kRename,
  kLock,  // the programs' own advisory locks
  kList,
  kCurrentDir,
  kCanonical,
  kKey,  // a key read
};

struct CallKindInfo {
  CallKind kind;
  const char* name;  // in the report
  bool changes;      // changes files (counted also without TORVEL_EVERY_CALL)
  bool fills_disk;   // can fail because the disk is full
};

inline constexpr CallKindInfo kCallKinds[] = {
    {CallKind::kOpen, "open", false, false},
    {CallKind::kOpenWrite, "open(w)", true, true},
    {CallKind::kRead, "read", false, false},
    {CallKind::kWrite, "write", true, true},
    {CallKind::kTruncate, "truncate", true, true},
    {CallKind::kStatus, "stat", false, false},
    {CallKind::kSync, "sync", true, true},
    {CallKind::kOwner, "chmod", true, false},
    {CallKind::kClose, "close", false, false},
    {CallKind::kRemove, "unlink", true, false},
    {CallKind::kRename, "rename", true, true},
    {CallKind::kLock, "flock", false, false},
    {CallKind::kList, "list", false, false},
    {CallKind::kCurrentDir, "getcwd", false, false},
    {CallKind::kCanonical, "realpath", false, false},
    {CallKind::kKey, "key", false, false},
};

inline const CallKindInfo& kind_info(CallKind kind) {
  return kCallKinds[static_cast<int>(kind)];
}
// The kind that the report calls name; nullptr for none.
inline const CallKindInfo* kind_named(const std::string& name) {
  for (const CallKindInfo& k : kCallKinds) {
    if (name == k.name) return &k;
  }
  return nullptr;
}

// What the environment asks of the layer.
struct FaultSettings {
  bool every_call = false;
  long kill_at = 0, stop_at = 0, fail_at = 0;
  Err fail_with = Err::kIo;
  std::string report_path;  // "" for no report
  std::string stop_report;  // "" for none
  std::string lock_report;  // "" for none
  std::string sweep_root;   // "" for no check
  std::string fake_time;    // "" for the host's clock

  static FaultSettings from_environment();
  bool active() const;
};

// Ends the process at once, as SIGKILL would (the platform's own call).
[[noreturn]] void end_process_now();
// Stops the process until another one lets it go on (the platform's own call).
void stop_process();
// The id that the stop report names: of the process (POSIX) or of the calling
// thread (Windows), which stop_process() stops.
unsigned long stopping_id();

// Puts the layer in front of the host's file system, terminal and clock when
// settings ask for any of it. The test build of each program calls it before
// main; the report is written at exit.
void install_fault_layer(const FaultSettings& settings);

}  // namespace host
