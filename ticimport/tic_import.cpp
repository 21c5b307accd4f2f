#include "ticimport/tic_import.h"

#include <cstdlib>

#include "common/console.h"
#include "common/io_error.h"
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

RunOutcome Failure(std::string what, int code) {
  return RunOutcome{1, what + " (DOS error " + std::to_string(code) + "); " +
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
  if (!config.open(path, dos::kReadOnly)) {
    io::io_result();
    console::write_line("Can't find: " + path);
    console::write_line();
    return RunOutcome{};
  }
  if (!OpenTicAreaFile(area_file)) {
    return Failure("cannot write " + std::string(kTicAreaFileName), io::io_result());
  }

  bool read_failed = false;
  const LineSource next_line = [&](std::string& line) {
    if (config.read_line(line)) return true;
    read_failed = io::io_pending();
    return false;
  };
  const AreaHandlers handlers{
      [](const TicAreaRecord& area) { console::progress("Area: " + area.Tag); },
      [](const TicAreaRecord& area) { return WriteTicArea(area_file, area); }};
  ConvertTickConfig(next_line, handlers);

  if (io::io_pending()) {
    const int code = io::io_result();
    AbandonTicAreaFile(area_file);
    return Failure(
        read_failed ? "cannot read " + path : "cannot write " + std::string(kTicAreaFileName),
        code);
  }
  // The configuration was only read: a failure to close it costs nothing.
  config.close();
  io::io_result();
  console::write_line();
  if (!CommitTicAreaFile(area_file)) {
    const int code = io::io_result();
    if (!area_file.replacement.placed) {
      return Failure("cannot write " + std::string(kTicAreaFileName), code);
    }
    return RunOutcome{1, "cannot flush the directory of " + std::string(kTicAreaFileName) +
                             " (DOS error " + std::to_string(code) + "); the new " +
                             std::string(kTicAreaFileName) + " is in place but may not be on disk"};
  }
  return RunOutcome{};
}

}  // namespace ticimport
