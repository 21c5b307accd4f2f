// The log scanner: reads the activity log of a log slot, takes the lines newer
// than the slot's resume stamp, hands the Opus, Maximus and Torvel download
// lines to the download list and stores the slot's new resume stamp.
#pragma once

#include "host/clock.h"
#include "tordlc/log_file.h"
#include "tordlc/scan_lines.h"

// Scans the log of slot (1 to 10) and replaces the slot's resume stamp, with
// the heading and progress counts on the console. A read that fails ends the
// scan of the log after the last line read whole in front of it, with a line
// that says so and LogReadFailed set; the resume stamp is then that line's
// stamp if it was new, otherwise the slot keeps its stamp, so that the next
// run counts the rest of the log once.
void ScanLog(int slot);

// Takes the lines of the open log from its Position on to its end (or to a
// read that fails, or until memory for a download runs short): large logs by
// several threads, the rest by one.
void ScanLogLines(LogFile& log, ScanState& s, const host::DateTime& today);
