// The fake host of in-process tests and fuzz targets: an in-memory file system
// with the current directory /bbs, a drive table (C: is /c, D: is /d), a
// recording terminal and a fixed clock, installed for the programs' logic and
// put back afterwards.
#pragma once

#include "common/io_error.h"
#include "host/console.h"
#include "host/filesystem.h"
#include "host/paths.h"
#include "host/terminal.h"
#include "host/testing/fixed_clock.h"
#include "host/testing/mem_filesystem.h"
#include "host/testing/recording_terminal.h"

namespace testing_support {

inline void InstallFakeHost(host::MemFileSystem& fs, host::RecordingTerminal& term,
                            host::FixedClock& clock, const char* program) {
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
  console::init(program);
}

inline void RemoveFakeHost() {
  io::io_result();
  host::set_filesystem(nullptr);
  host::set_terminal(nullptr);
  host::set_clock(nullptr);
  host::set_drive_table(host::DriveTable{});
}

}  // namespace testing_support
