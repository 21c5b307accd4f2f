// The fake host of the fuzz targets: an in-memory file system with the current
// directory /bbs, drive C: at /c and D: at /d, a recording terminal that keeps
// the console quiet, and a fixed clock. One is made for each input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/console.h"
#include "common/io_error.h"
#include "host/clock.h"
#include "host/filesystem.h"
#include "host/mem_filesystem.h"
#include "host/paths.h"
#include "host/recording_terminal.h"
#include "host/terminal.h"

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

class FakeHost {
 public:
  explicit FakeHost(host::DateTime today = host::DateTime{2026, 12, 20, 12, 0, 0}) : clock(today) {
    fs.add_dir("/bbs");
    fs.add_dir("/c");
    fs.add_dir("/d");
    fs.set_current_dir("/bbs");
    host::set_filesystem(&fs);
    host::DriveTable table;
    table.roots['C' - 'A'] = "/c";
    table.roots['D' - 'A'] = "/d";
    host::set_drive_table(table);
    host::set_terminal(&term);
    host::set_clock(&clock);
    io::io_result();
    console::init("fuzz");
  }
  ~FakeHost() {
    io::io_result();
    host::set_filesystem(nullptr);
    host::set_terminal(nullptr);
    host::set_clock(nullptr);
    host::set_drive_table(host::DriveTable{});
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  host::MemFileSystem fs;
  host::RecordingTerminal term;
  host::FixedClock clock;
};

}  // namespace fuzzing
