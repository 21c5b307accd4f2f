#include "ticimport/tic_import.h"

#include "common/io_error.h"
#include "host/console.h"
#include "host/exit_guard.h"
#include "host/textfile.h"
#include "ticimport/tic_area.h"
#include "ticimport/tick_config.h"

namespace ticimport {
namespace {

void ShowBanner() {
  console::write_line(kBanner);
  console::write_line(kMakerNotice);
  console::write_line();
}

// A run that leaves any old list as it was: what could not be done to which
// file, and the host's reason (of the last failure unless given).
RunOutcome FailedRun(std::string_view what, std::string_view file,
                     std::string_view reason = io::failure_reason()) {
  return RunOutcome{1, console::failure_text(what, file, reason) + "; " +
                           std::string(kTicAreaFileName) + " was left as it was"};
}

// Converts the configuration's areas into the new list. areas counts the
// areas finished; read_failed tells a failed read of the configuration from
// a failed write (both leave the pending code set).
void WriteAreas(dos::TextReader& config, TicAreaFile& area_file, size_t* areas, bool* read_failed) {
  const LineSource next_line = [&](std::string& line) {
    if (config.read_line(line)) return true;
    *read_failed = io::io_pending();
    return false;
  };
  const AreaHandlers handlers{
      [](const TicAreaRecord& area) { console::progress("Area: " + area.Tag); },
      [&](const TicAreaRecord& area) {
        ++*areas;
        return WriteTicArea(area_file, area);
      }};
  if (ConvertTickConfig(next_line, handlers) && !*read_failed) FlushTicAreas(area_file);
}

}  // namespace

std::string ConfigPath(const std::vector<std::string>& args) {
  if (args.size() != 1) return std::string(kDefaultConfigPath);
  return args[0].substr(0, kConfigPathCapacity);
}

RunOutcome TicImport(const std::vector<std::string>& args) {
  ShowBanner();
  const std::string path = ConfigPath(args);
  dos::TextReader config;
  if (!config.open(path, dos::kReadOnly, dos::PathSource::kCommandLine)) {
    io::io_result();
    console::write_line("Can't find: " + path);
    console::write_line();
    return FailedRun("cannot open", path);
  }
  TicAreaFile area_file;
  if (!OpenTicAreaFile(area_file)) {
    io::io_result();
    return FailedRun("cannot write", kTicAreaFileName);
  }
  // A run ended by Ctrl-Break removes the new list on the way out and leaves
  // the old one alone.
  const host::ExitGuard abandon_at_exit([&area_file] { AbandonTicAreaFile(area_file); });
  size_t areas = 0;
  bool read_failed = false;
  WriteAreas(config, area_file, &areas, &read_failed);
  if (io::io_pending()) {
    io::io_result();
    const std::string reason(io::failure_reason());
    AbandonTicAreaFile(area_file);
    if (read_failed) return FailedRun("cannot read", path, reason);
    return FailedRun("cannot write", kTicAreaFileName, reason);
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
    return FailedRun("cannot convert", path, "no AREA definition");
  }
  if (!CommitTicAreaFile(area_file)) {
    io::io_result();
    if (!area_file.NewList.placed()) return FailedRun("cannot write", kTicAreaFileName);
    return RunOutcome{1, console::failure_text("cannot flush the directory of", kTicAreaFileName,
                                               io::failure_reason()) +
                             "; the new " + std::string(kTicAreaFileName) +
                             " is in place but may not be on disk"};
  }
  return RunOutcome{};
}

}  // namespace ticimport
