// The kinds of file calls that the kill-point library (killpoint.cpp) counts,
// with the names its report gives them, shared with the tests that read the
// report. Only plain C++ here: the library includes it too.
#pragma once

#include <cstring>

namespace testing_support {

enum class Call : unsigned char {
  kOpen,       // opened for reading only
  kOpenWrite,  // opened for writing, or created
  kRead,
  kWrite,
  kSeek,
  kStat,  // status of a file or path, access check, link target
  kList,  // directory opened or read
  kCwd,
  kResolve,  // canonical path
  kClose,
  kLock,  // fcntl, lockf
  kRename,
  kRemove,
  kLink,
  kMakeDir,
  kTruncate,
  kOwner,  // permissions or owner changed
  kSync,
  kFlock,  // flock: the programs' own advisory locks
};

struct CallKind {
  Call call;
  const char* name;
  bool changes;     // changes files (counted also without TORVEL_EVERY_CALL)
  bool fills_disk;  // can fail because the disk is full
};

inline constexpr CallKind kCallKinds[] = {
    {Call::kOpen, "open", false, false},        {Call::kOpenWrite, "open(w)", true, true},
    {Call::kRead, "read", false, false},        {Call::kWrite, "write", true, true},
    {Call::kSeek, "seek", false, false},        {Call::kStat, "stat", false, false},
    {Call::kList, "list", false, false},        {Call::kCwd, "getcwd", false, false},
    {Call::kResolve, "realpath", false, false}, {Call::kClose, "close", false, false},
    {Call::kLock, "lock", false, false},        {Call::kRename, "rename", true, true},
    {Call::kRemove, "unlink", true, false},     {Call::kLink, "link", true, true},
    {Call::kMakeDir, "mkdir", true, true},      {Call::kTruncate, "truncate", true, true},
    {Call::kOwner, "chmod", true, false},       {Call::kSync, "sync", true, true},
    {Call::kFlock, "flock", false, false},
};

inline const CallKind& KindOf(Call call) {
  return kCallKinds[static_cast<int>(call)];
}
inline const char* CallName(Call call) {
  return KindOf(call).name;
}
inline bool Changes(Call call) {
  return KindOf(call).changes;
}

// The kind that the report calls name; nullptr for none.
inline const CallKind* KindNamed(const char* name) {
  for (const CallKind& k : kCallKinds) {
    if (std::strcmp(k.name, name) == 0) return &k;
  }
  return nullptr;
}

}  // namespace testing_support
