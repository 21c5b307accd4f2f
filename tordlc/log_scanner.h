// The log scanner: reads the activity log of a log slot, takes the lines newer
// than the slot's resume stamp, hands the Opus, Maximus and Torvel download
// lines to the download list and stores the slot's new resume stamp.
#pragma once

#include "host/clock.h"
#include "tordlc/download_list.h"
#include "tordlc/log_file.h"
#include "tordlc/notepad.h"
#include "tordlc/parallel_scan.h"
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
bool ScanLog(int slot, const TaskConfigs& configs, NotepadRecord& notepad, DownloadList& downloads,
             const LogScanTuning& tuning = {});

// Takes the lines of the open log from its Position on to its end (or to a
// read that fails, or until memory for a download runs short): large logs by
// several threads, the rest by one.
void ScanLogLines(LogFile& log, ScanState& s, const host::DateTime& today,
                  const ScanContext& context);
