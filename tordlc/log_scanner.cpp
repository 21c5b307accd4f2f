#include "tordlc/log_scanner.h"

#include <algorithm>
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

// True when the line that ReadLogLine took last ended at an LF (the byte
// in front of Position).
bool EndedAtLf(const LogFile& log) {
  const uint64_t lf = log.Position - 1;
  return lf >= log.BufferStart && lf < log.BufferStart + log.BufferFill &&
         log.Buffer[static_cast<size_t>(lf - log.BufferStart)] == '\n';
}

// Starts the scan where the hint says the last one stopped, when it holds.
bool ResumeFromHint(const LogHint* hint, LogFile& log, ScanState& s) {
  if (hint == nullptr || !HintHolds(*hint, s.Resume, log.File)) return false;
  log.Position = hint->Offset;
  s.LineNumber = hint->Lines + 1;
  s.LastDated = hint->Stamp;  // the stamp stays when no dated line follows
  s.Resume = 0;               // every dated line behind the offset is new
  return true;
}

// Where the scan of log stopped, for the next run; unset when a scan from the
// start ended early, or the end cannot be looked at. A last line that the
// scan did not take (no LF yet, ScanLogLines) is in front of the position; a
// last block of a whole 255 bytes without an LF and without a date is read
// again next run, in case its writer was still at it.
LogHint HintAtEnd(LogFile& log, const ScanState& s, uint64_t open_line, const LogHint& resumed_from,
                  bool resumed) {
  LogHint h;
  if (!resumed && (log.ReadFailed || s.MemoryShort)) return h;
  const uint64_t size = dos::file_size(log.File);
  if (io::io_result() != 0) return h;
  const bool again = open_line != UINT64_MAX;
  h.Offset = again ? open_line : std::min(log.Position, size);
  h.Lines = s.LineNumber - 1 - (again ? 1 : 0);
  h.LastDatedLine = s.LastDatedLine != 0 || !resumed ? s.LastDatedLine : resumed_from.LastDatedLine;
  h.Stamp = s.LastDated;
  if (resumed && h.Offset == resumed_from.Offset) {
    h.Prefix = resumed_from.Prefix;  // the bytes checked before the scan
    h.Set = true;
    return h;
  }
  h.Set = PrefixChecksum(log.File, h.Offset, &h.Prefix);
  return h;
}

}  // namespace

void ScanLogLines(LogFile& log, ScanState& s, const host::DateTime& today,
                  const ScanContext& context, uint64_t* open_line) {
  ScanInParallel(log, s, today, context);
  uint64_t last_open = UINT64_MAX;
  while (!s.MemoryShort && !LogAtEnd(log)) {
    if (TakeBufferedLines(log, s, today, context) != 0) {
      last_open = UINT64_MAX;
      continue;
    }
    const uint64_t start = log.Position;
    const uint32_t dated = s.LastDatedLine;
    std::string_view line;
    if (!ReadLogLine(log, &line)) break;
    // A line without its LF whose block the end of the log cut short may be
    // one that its writer is still at: it is not taken, and the scan ends in
    // front of it. Taken, its rest would later be read as a line of its own
    // (and a cut path counted as a download of another name); the line's own
    // download would be lost.
    if (!EndedAtLf(log) && log.Position - start <= kLogBlock) {
      log.Position = start;
      break;
    }
    ListSink sink{context};
    TakeLine(s, today, line.data(), line.size(), sink);
    last_open = s.LastDatedLine == dated && !EndedAtLf(log) ? start : UINT64_MAX;
  }
  if (open_line != nullptr) *open_line = last_open;
}

bool ScanLog(int slot, const TaskConfigs& configs, NotepadRecord& notepad, DownloadList& downloads,
             const LogScanTuning& tuning, LogHint* hint) {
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
  const bool resumed = ResumeFromHint(hint, log, s);
  uint64_t open_line = UINT64_MAX;
  ScanLogLines(log, s, host::clock().now(),
               ScanContext{downloads, configs.Settings.ExcludedPath, tuning}, &open_line);
  if (s.LastDatedLine != s.ShownLine) {
    ShowScanCount(s.LastDated, s.LastDatedLine, s.Resume);
  } else if (resumed && hint->LastDatedLine != 0) {
    // Nothing new: the count of the last dated line, which an earlier run took.
    ShowScanCount(hint->Stamp, hint->LastDatedLine, hint->Stamp);
  }
  console::write_line();
  const bool read_whole = !log.ReadFailed;
  if (!read_whole) {
    // The lines behind the error were not read: the next run takes them from
    // the last line read whole if that was new, or from where this run began.
    if (!(s.LastDated > s.Resume)) s.LastDated = s.Resume;
    console::write_line("Read error in the logfile: " + path + " - the rest is counted next run");
    console::report_failure("cannot read", path, log.ReadFailure);
  }
  resume_stamp = s.LastDated;
  if (hint != nullptr) *hint = HintAtEnd(log, s, open_line, *hint, resumed);
  CloseLog(log);
  console::write_line();
  return read_whole;
}
