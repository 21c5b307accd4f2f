#include "ticimport/tic_import.h"

#include <cstdlib>

#include "common/io_error.h"
#include "host/console.h"
#include "host/filesystem.h"
#include "host/textfile.h"
#include "ticimport/tic_area.h"
#include "ticimport/tick_config.h"

namespace ticimport {
namespace {

// The new TORVEL.TIC while a run writes it. Program-wide, so that a run ended
// by Ctrl-Break removes it on the way out and leaves the old list alone.
TicAreaFile area_file;

void AbandonAtExit() {
  AbandonTicAreaFile(area_file);
}

void ShowBanner() {
  console::write_line(kBanner);
  console::write_line(kMakerNotice);
  console::write_line();
}

// A run that leaves any old list as it was: what could not be done to which
// file, and the host's reason (of the last failure unless given).
RunOutcome Failure(std::string_view what, std::string_view file,
                   std::string_view reason = io::failure_reason()) {
  return RunOutcome{1, console::failure_text(what, file, reason) + "; " +
                           std::string(kTicAreaFileName) + " was left as it was"};
}

}  // namespace

std::string ConfigPath(const std::vector<std::string>& args) {
  if (args.size() != 1) return std::string(kDefaultConfigPath);
  return args[0].substr(0, kConfigPathCapacity);
}

RunOutcome TicImport(const std::vector<std::string>& args) {
  // The host's file layer is made before the hook is registered, so that it
  // is still there when the hook runs at exit.
  static const bool exit_hook = (host::real_filesystem(), std::atexit(AbandonAtExit) == 0);
  (void)exit_hook;

  ShowBanner();
  const std::string path = ConfigPath(args);
  dos::TextReader config;
  if (!config.open(path, dos::kReadOnly, dos::PathSource::kCommandLine)) {
    io::io_result();
    console::write_line("Can't find: " + path);
    console::write_line();
    return Failure("cannot open", path);
  }
  if (!OpenTicAreaFile(area_file)) {
    io::io_result();
    return Failure("cannot write", kTicAreaFileName);
  }

  bool read_failed = false;
  const LineSource next_line = [&](std::string& line) {
    if (config.read_line(line)) return true;
    read_failed = io::io_pending();
    return false;
  };
  size_t areas = 0;
  const AreaHandlers handlers{
      [](const TicAreaRecord& area) { console::progress("Area: " + area.Tag); },
      [&areas](const TicAreaRecord& area) {
        ++areas;
        return WriteTicArea(area_file, area);
      }};
  if (ConvertTickConfig(next_line, handlers) && !read_failed) FlushTicAreas(area_file);

  if (io::io_pending()) {
    io::io_result();
    const std::string reason(io::failure_reason());
    AbandonTicAreaFile(area_file);
    if (read_failed) return Failure("cannot read", path, reason);
    return Failure("cannot write", kTicAreaFileName, reason);
  }
  // The configuration was only read: a failure to close it costs nothing.
  config.close();
  io::io_result();
  console::write_line();
  // A configuration without any area (a wrong file, one cut short) must not
  // empty the BBS's list.
  if (areas == 0) {
    AbandonTicAreaFile(area_file);
    io::io_result();
    return Failure("cannot convert", path, "no AREA definition");
  }
  if (!CommitTicAreaFile(area_file)) {
    io::io_result();
    if (!area_file.replacement.placed) return Failure("cannot write", kTicAreaFileName);
    return RunOutcome{1, console::failure_text("cannot flush the directory of", kTicAreaFileName,
                                               io::failure_reason()) +
                             "; the new " + std::string(kTicAreaFileName) +
                             " is in place but may not be on disk"};
  }
  return RunOutcome{};
}

}  // namespace ticimport
