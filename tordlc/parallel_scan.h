// The scan of a large log by several threads. Every LF of a log is followed
// by the start of a line: the block reader moves behind the LF it stops at,
// and when a block holds no LF it skips the byte behind the block, which is
// then either an LF or in front of the next one. So the text behind any LF
// can be read as lines on its own, with the same lines as from the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/clock.h"
#include "tordlc/download_list.h"
#include "tordlc/line_masks.h"
#include "tordlc/log_file.h"
#include "tordlc/scan_lines.h"

// How logs are scanned: Workers threads take the lines of pieces of about
// ChunkBytes, once at least SmallestLog bytes are left to read, and line ends
// are listed with the form Masks. The defaults are the program's.
struct LogScanTuning {
  size_t Workers = 0;  // 0: a worker for each processor the process may use, at most eight
  size_t ChunkBytes = size_t{4} << 20;
  uint64_t SmallestLog = uint64_t{16} << 20;  // rest of a log below this: one thread
  LineMaskKind Masks = FastestLineMasks();    // one that the processor runs
};

// What the scan of a log hands its downloads to, and how it goes about it.
struct ScanContext {
  DownloadList& Downloads;
  std::string_view ExcludedPath;  // the settings' ExcludedPath
  LogScanTuning Tuning;
};

// Scans the log from Position up to its present size with several threads
// when enough of it is left, handing the new downloads to the context's
// download list in the order of the log; moves Position behind the lines taken and s on by
// them. Leaves the rest (the last line without an LF, lines appended in the
// meantime, a piece that could not be read or counted whole, one whose
// downloads the list has no memory for) to the one-thread scan, which reads no
// further than where a read failed (ReadLimit). A size that cannot be had sets
// ReadFailed.
void ScanInParallel(LogFile& log, ScanState& s, const host::DateTime& today,
                    const ScanContext& context);

// A tuning for tests: workers threads take the lines of pieces of about
// chunk_bytes, once at least smallest_log bytes are left to read.
// TuneLogScan(0, 0, 0) gives the settings of the program: a worker for each
// processor the process may use (at most eight), pieces of 4 MiB, used for the
// rest of a log from 16 MiB on.
LogScanTuning TuneLogScan(size_t workers, size_t chunk_bytes, uint64_t smallest_log);
