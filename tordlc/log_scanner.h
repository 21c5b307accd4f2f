// The log scanner: reads the activity log of a log slot, takes the lines newer
// than the slot's resume stamp, hands the Opus, Maximus and Torvel download
// lines to the download list and stores the slot's new resume stamp.
#pragma once

#include "host/clock.h"
#include "tordlc/download_list.h"
#include "tordlc/log_file.h"
#include "tordlc/notepad.h"
#include "tordlc/parallel_scan.h"
#include "tordlc/scan_hints.h"
#include "tordlc/scan_lines.h"
#include "tordlc/task_config.h"

// Scans the log of slot (1 to 10) of configs into downloads and replaces the
// slot's resume stamp in notepad, with the heading and progress counts on the
// console. A read that fails ends the scan of the log after the last line
// read whole in front of it, with a line that says so; the resume stamp is
// then that line's stamp if it was new, otherwise the slot keeps its stamp,
// so that the next run counts the rest of the log once. Returns false when
// the log is there but could not be opened or read to its end: the run then
// ends with exit code 1.
//
// With a hint (scan_hints.h) that holds for the log, the scan starts where the
// last one stopped, and every dated line from there on is new, whatever its
// date: each line is counted once, also when the log's dates go backwards or
// the log is older than a year. Otherwise the log is read from its start as
// above. The hint is then replaced by where this scan stopped; it is left
// unset when a scan from the start ended early (a read error, memory), since
// the lines behind that point may have been counted by date before. A log
// that cannot be opened keeps its hint as it keeps its stamp.
bool ScanLog(int slot, const TaskConfigs& configs, NotepadRecord& notepad, DownloadList& downloads,
             const LogScanTuning& tuning = {}, LogHint* hint = nullptr);

// Takes the lines of the open log from its Position on to its end (or to a
// read that fails, or until memory for a download runs short): large logs by
// several threads, the rest by one. A last line without an LF that is
// shorter than a block is not taken: the scan ends in front of it, for a
// later run to read it whole. *open_line, when given: the start of the last
// line taken when it is a whole block without an LF and without a date (its
// writer may not have finished it), else UINT64_MAX.
void ScanLogLines(LogFile& log, ScanState& s, const host::DateTime& today,
                  const ScanContext& context, uint64_t* open_line = nullptr);
