#include "tordlc/log_scanner.h"

#include <string>

#include "common/io_error.h"
#include "common/strings.h"
#include "host/console.h"
#include "tordlc/download_list.h"
#include "tordlc/parallel_scan.h"

namespace {

void ShowHeading(std::string_view path, EpochSeconds resume) {
  console::set_text_colour(9);
  console::write("Scanning: " + text::just_file_name(path) + " starting at:");
  console::set_text_colour(14);
  console::write_line(resume != 0 ? " " + FormatStamp(resume) : std::string(" The beginning"));
  console::set_text_colour(3);
}

// Adds the download that a new line names, if any. False when memory for it
// could not be had.
__attribute__((noinline)) bool CountDownload(const ScanContext& context, std::string_view line) {
  LoggedDownload d;
  if (!FindDownload(line, context.ExcludedPath, &d)) return true;
  return AddDownload(context.Downloads, d.Directory,
                     std::string_view(d.FileName, d.FileNameLength));
}

// What the one-thread scan does with a new download line and with its
// progress: the download goes to the download list, and the count to the
// console.
struct ListSink {
  const ScanContext& Context;
  // False when memory for the download could not be had.
  bool Download(const ScanState&, std::string_view line, EpochSeconds) {
    return CountDownload(Context, line);
  }
  void Progress(ScanState& s) {
    // Asking the console on every 16th line is often enough for a count
    // that is drawn ten times a second.
    if ((s.LineNumber & 15) == 0 && console::progress_due()) [[unlikely]] {
      s.ShownLine = ShowScanCount(s.LastDated, s.LastDatedLine, s.Resume);
    }
  }
};

// TakeLinesIn over the buffer of the log, from its Position on.
TORDLC_CLONES size_t TakeBufferedLines(LogFile& log, ScanState& state, const host::DateTime& today,
                                       const ScanContext& context) {
  if (log.Position < log.BufferStart || log.Position >= log.BufferStart + log.BufferFill) return 0;
  size_t line_start = static_cast<size_t>(log.Position - log.BufferStart);
  ListSink sink{context};
  const size_t taken = TakeLinesIn(log.Buffer.data(), log.BufferFill, &line_start, state, today,
                                   context.Tuning.Masks, sink);
  log.Position = log.BufferStart + line_start;
  return taken;
}

}  // namespace

void ScanLogLines(LogFile& log, ScanState& s, const host::DateTime& today,
                  const ScanContext& context) {
  ScanInParallel(log, s, today, context);
  while (!s.MemoryShort && !LogAtEnd(log)) {
    if (TakeBufferedLines(log, s, today, context) == 0) {
      std::string_view line;
      if (!ReadLogLine(log, &line)) break;
      ListSink sink{context};
      TakeLine<false>(s, today, line.data(), line.size(), sink);
    }
  }
}

bool ScanLog(int slot, const TaskConfigs& configs, NotepadRecord& notepad, DownloadList& downloads,
             const LogScanTuning& tuning) {
  const std::string& path = configs.LogSlots[slot - 1];
  EpochSeconds& resume_stamp = notepad.ResumeStamps[slot - 1];
  LogFile log;
  int code = 0;
  if (!OpenLog(log, path, size_t{1} << 17, &code)) {
    // Only a log that is not there is passed over; one that is there but
    // cannot be opened keeps its resume stamp and is counted next run.
    const bool absent = code == io::kFileNotFound || code == io::kPathNotFound;
    if (absent) {
      console::write_line("The logfile: " + path + " does not exist");
    } else {
      console::write_line("Can't open the logfile: " + path + " - it is counted next run");
      console::report_failure("cannot open", path);
    }
    console::write_line();
    return absent;
  }
  ShowHeading(path, resume_stamp);
  ScanState s;
  s.Resume = resume_stamp;
  ScanLogLines(log, s, host::clock().now(),
               ScanContext{downloads, configs.Settings.ExcludedPath, tuning});
  if (s.LastDatedLine != s.ShownLine) ShowScanCount(s.LastDated, s.LastDatedLine, s.Resume);
  console::write_line();
  const bool read_whole = !log.ReadFailed;
  if (!read_whole) {
    // The lines behind the error were not read: the next run takes them from
    // the last line read whole if that was new, or from where this run began.
    if (!(s.LastDated > s.Resume)) s.LastDated = s.Resume;
    console::write_line("Read error in the logfile: " + path + " - the rest is counted next run");
  }
  resume_stamp = s.LastDated;
  CloseLog(log);
  console::write_line();
  return read_whole;
}
