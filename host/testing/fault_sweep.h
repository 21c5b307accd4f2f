// Fault sweeps over the in-memory file system: a clean run counts the
// operations of every kind, and each one of them is then failed in turn.
#pragma once

#include <string>
#include <vector>

#include "host/testing/mem_filesystem.h"

namespace testing_support {

using Op = host::MemFileSystem::Op;

inline constexpr Op kEveryOp[] = {Op::kOpen,     Op::kCreate, Op::kRead,       Op::kWrite,
                                  Op::kTruncate, Op::kSync,   Op::kClose,      Op::kRemove,
                                  Op::kRename,   Op::kList,   Op::kLock,       Op::kOwnerAndMode,
                                  Op::kSize,     Op::kStatus, Op::kCurrentDir, Op::kCanonical};

inline const char* OpName(Op op) {
  switch (op) {
    case Op::kOpen:
      return "open";
    case Op::kCreate:
      return "create";
    case Op::kRead:
      return "read";
    case Op::kWrite:
      return "write";
    case Op::kTruncate:
      return "truncate";
    case Op::kSync:
      return "sync";
    case Op::kClose:
      return "close";
    case Op::kRemove:
      return "remove";
    case Op::kRename:
      return "rename";
    case Op::kList:
      return "list";
    case Op::kStatus:
      return "status";
    case Op::kCurrentDir:
      return "current-dir";
    case Op::kCanonical:
      return "canonical";
    case Op::kLock:
      return "lock";
    case Op::kOwnerAndMode:
      return "owner and mode";
    case Op::kSize:
      return "size";
  }
  return "?";
}

struct InjectedFault {
  Op op;
  int nth;
  host::Err err;
  std::string Name() const {
    return std::string(OpName(op)) + " #" + std::to_string(nth) +
           (err == host::Err::kNoSpace ? " (disk full)" : " (I/O error)");
  }
};

// One fault for every operation that the clean run did: the k-th operation of
// each kind fails with an I/O error, and each write also as a full disk.
inline std::vector<InjectedFault> EveryFault(const host::MemFileSystem& clean) {
  std::vector<InjectedFault> out;
  for (Op op : kEveryOp) {
    for (int k = 1; k <= clean.count(op); ++k) {
      out.push_back({op, k, host::Err::kIo});
      if (op == Op::kWrite) out.push_back({op, k, host::Err::kNoSpace});
    }
  }
  return out;
}

}  // namespace testing_support
