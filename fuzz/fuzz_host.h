// The fake host of the fuzz targets: an in-memory file system with the current
// directory /bbs, drive C: at /c and D: at /d, a recording terminal that keeps
// the console quiet, and a fixed clock. One is made for each input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/testing/fake_host.h"

namespace fuzzing {

// Ends the run with a crash that libFuzzer reports and keeps, for a property
// that does not hold.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "property failed: %s\n", what);
  __builtin_trap();
}

#define FUZZ_CHECK(cond)                 \
  do {                                   \
    if (!(cond)) ::fuzzing::Fail(#cond); \
  } while (0)

// The lines of a text file: a line ends at CR LF, a lone CR or a lone LF, a
// Ctrl-Z ends the file, lines are cut at 255.
inline std::vector<std::string> DosTextLines(std::string_view data) {
  std::vector<std::string> lines;
  size_t p = 0;
  while (p < data.size() && data[p] != 26) {
    size_t end = p;
    while (end < data.size() && data[end] != '\r' && data[end] != '\n' && data[end] != 26) ++end;
    lines.emplace_back(data.substr(p, std::min<size_t>(end - p, 255)));
    if (end == data.size() || data[end] == 26) break;
    p = end + 1;
    if (data[end] == '\r' && p < data.size() && data[p] == '\n') ++p;
  }
  return lines;
}

class FakeHost {
 public:
  explicit FakeHost(host::DateTime today = host::DateTime{2026, 12, 20, 12, 0, 0}) : clock(today) {
    testing_support::InstallFakeHost(fs, term, clock, "fuzz");
  }
  ~FakeHost() { testing_support::RemoveFakeHost(); }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  host::MemFileSystem fs;
  host::RecordingTerminal term;
  host::FixedClock clock;
};

}  // namespace fuzzing
