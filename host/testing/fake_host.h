// The fake host of in-process tests and fuzz targets: an in-memory file system
// with the current directory /bbs (HostPath), a drive table (C: is /c, D: is /d), a
// recording terminal and a fixed clock, installed for the programs' logic and
// put back afterwards.
#pragma once

#include <string>
#include <string_view>

#include "common/io_error.h"
#include "host/console.h"
#include "host/filesystem.h"
#include "host/host_path.h"
#include "host/paths.h"
#include "host/terminal.h"
#include "host/testing/fixed_clock.h"
#include "host/testing/mem_filesystem.h"
#include "host/testing/recording_terminal.h"

namespace testing_support {

// The host path that the tests write as "/c/BBS": the same on a POSIX host,
// "X:\c\BBS" on a host with drive letters, whose fake tree hangs from X:.
// Only the root and the separators change: a relative path stays relative, and
// empty, "." and ".." components stay as written.
inline std::string HostPath(std::string_view path) {
  const std::string root = host::host_root_of(host::native_drive_root('X'));
  const bool absolute = path.starts_with('/');
  std::string out = absolute ? root : std::string();
  for (const char c : path.substr(absolute ? 1 : 0)) out += c == '/' ? root.back() : c;
  return out;
}

inline void InstallFakeHost(host::MemFileSystem& fs, host::RecordingTerminal& term,
                            host::FixedClock& clock, const char* program) {
  fs.add_dir(HostPath("/bbs"));
  fs.add_dir(HostPath("/c"));
  fs.add_dir(HostPath("/d"));
  fs.set_current_dir(HostPath("/bbs"));
  host::set_filesystem(&fs);
  host::DriveTable table;
  table.roots['C' - 'A'] = HostPath("/c");
  table.roots['D' - 'A'] = HostPath("/d");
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
