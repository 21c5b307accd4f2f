// Bad files for whole-program tests: what can stand where a program expects
// one of its files, a look at every file of a scratch tree before and after a
// run, and a file that the program can neither read nor write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "host/testing/process.h"
#include "host/testing/scratch.h"

namespace testing_support {

enum class BadFile { kGarbage, kEmpty, kDirectory, kUnreadable, kOneByte, kRecordAndAHalf };

inline const char* BadFileName(BadFile b) {
  switch (b) {
    case BadFile::kGarbage:
      return "binary garbage";
    case BadFile::kEmpty:
      return "empty";
    case BadFile::kDirectory:
      return "a directory";
    case BadFile::kUnreadable:
      return "unreadable";
    case BadFile::kOneByte:
      return "one byte";
    case BadFile::kRecordAndAHalf:
      return "a record and a half";
  }
  return "?";
}

// Bytes without any order, every value among them (line ends, Ctrl-Z, NUL and
// escape bytes included), the same each time.
inline std::string Garbage(size_t n, uint32_t seed = 12345) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    out[i] = static_cast<char>(seed >> 23);
  }
  return out;
}

// Puts the bad file at rel. good is a whole valid file (a record for record
// files); garbage has its size, rounded up to at least 3000 bytes.
inline void PlantBadFile(const ScratchDir& dir, const std::string& rel, BadFile b,
                         const std::string& good) {
  std::filesystem::remove_all(dir.at(rel));
  switch (b) {
    case BadFile::kGarbage:
      dir.write(rel, Garbage(std::max<size_t>(good.size(), 3000)));
      break;
    case BadFile::kEmpty:
      dir.write(rel, "");
      break;
    case BadFile::kDirectory:
      dir.mkdir(rel + "/SUB");
      break;
    case BadFile::kUnreadable:
      dir.write(rel, good);  // BlockedFile keeps the program out of it
      break;
    case BadFile::kOneByte:
      dir.write(rel, good.substr(0, 1));
      break;
    case BadFile::kRecordAndAHalf:
      dir.write(rel, good + good.substr(0, good.size() / 2));
      break;
  }
}

// The entries in which two snapshots (ScratchDir::files) differ, one line each ("" when none).
inline std::string TreeDiff(const std::map<std::string, std::string>& expected,
                            const std::map<std::string, std::string>& actual) {
  std::string out;
  for (const auto& [rel, bytes] : expected) {
    auto it = actual.find(rel);
    if (it == actual.end()) {
      out += rel + ": gone\n";
    } else if (it->second != bytes) {
      out += rel + ": " + std::to_string(it->second.size()) + " bytes, expected " +
             std::to_string(bytes.size()) +
             (it->second.size() < 200 ? " \"" + it->second + "\"" : "") + "\n";
    }
  }
  for (const auto& [rel, bytes] : actual) {
    if (!expected.count(rel)) out += rel + ": new, " + std::to_string(bytes.size()) + " bytes\n";
  }
  return out;
}

// While it lives, the run with these options can neither read nor write the
// file at rel (planted as BadFile::kUnreadable), nor replace it. On POSIX the
// file has no permissions and the program runs as the unprivileged user 65534
// (the tests run as root, which reads files whatever their modes say); with
// runner_owns_tree the whole tree belongs to that user, so that a replaced
// file can be given its owner again. On Windows the test holds the file open
// without sharing: every open of it fails with a sharing violation.
class BlockedFile {
 public:
  BlockedFile(const ScratchDir& dir, const std::string& rel, RunOptions& options,
              bool runner_owns_tree = false);
  ~BlockedFile();
  BlockedFile(const BlockedFile&) = delete;
  BlockedFile& operator=(const BlockedFile&) = delete;

 private:
  intptr_t handle_ = -1;
};

// True when this host can keep a program out of a file (POSIX: root with setpriv).
bool CanBlockFiles();

// True when out holds no control byte other than the console's own line feeds
// and carriage returns: a bell, a backspace, an escape byte or any other
// control byte from a file never reaches the terminal.
inline bool NoControlBytes(const std::string& out) {
  for (unsigned char c : out) {
    if (c == 10 || c == 13) continue;
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace testing_support
