// The log scanner: reads the activity log of a log slot, takes the lines newer
// than the slot's resume stamp, hands the Opus, Maximus and Torvel download
// lines to the download list and stores the slot's new resume stamp.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/dos.h"

// An open log, read through a large buffer. Lines are taken from Position,
// which ReadLogLine moves as a reader of 255-byte blocks would.
struct LogFile {
  dos::File File;
  std::vector<char> Buffer;  // bytes of the log from BufferStart on
  uint64_t BufferStart = 0;  // log position of Buffer[0]
  size_t BufferFill = 0;     // bytes held in Buffer
  uint64_t Position = 0;     // log position of the next line
  // A read or a size query failed: the log is read no further, and only the
  // lines that lie whole in the buffer are still taken.
  bool ReadFailed = false;
  uint64_t ReadLimit = UINT64_MAX;  // a read failed there (by another reader)
  char Line[255];                   // a line whose CR bytes had to be taken out
};

// Opens the log read-only, sharing it with its writers. False (with the
// pending I/O error code read and cleared, and kept in *code when given) when
// it cannot be opened.
bool OpenLog(LogFile& log, std::string_view path, size_t buffer_size = size_t{1} << 17,
             int* code = nullptr);
void CloseLog(LogFile& log);
// True when Position is at or behind the log's size at this moment, so that
// lines appended while the log is read are read too; also when the log cannot
// be read further (ReadFailed) and no line is left whole in the buffer. A size
// that cannot be had is a failed read.
bool LogAtEnd(LogFile& log);
// The next line: of the (up to) 255 bytes at Position, those in front of the
// first LF, without CR bytes. Position moves behind the LF, or, when the block
// holds none, one byte behind the block. The text stays valid until the next
// read. False, with Position where it was, when a read failed in front of the
// line's end (ReadFailed): the line was not read whole.
bool ReadLogLine(LogFile& log, std::string_view* line);

// A download named by a log line.
struct LoggedDownload {
  std::string_view Directory;  // up to and including the last '\' or ':', at most 67 characters
  char FileName[12];           // name (at most 8) and extension from its dot (at most 4)
  size_t FileNameLength = 0;
};

// The download that a new log line names, if any: an Opus or Maximus "DL-"
// line, or a Torvel "Sent-" line whose directory does not lie under
// excluded_path (an empty excluded_path excludes nothing).
bool FindDownload(std::string_view line, std::string_view excluded_path, LoggedDownload* out);

// Scans the log of slot (1 to 10) and replaces the slot's resume stamp, with
// the heading and progress counts on the console. A read that fails ends the
// scan of the log after the last line read whole in front of it, with a line
// that says so and LogReadFailed set; the resume stamp is then that line's
// stamp if it was new, otherwise the slot keeps its stamp, so that the next
// run counts the rest of the log once.
void ScanLog(int slot);

// Sets how large logs are scanned (for tests): workers threads take the lines
// of pieces of piece_bytes from batches of batch_bytes, once at least
// smallest_log bytes are left to read. TuneLogScan(0, 0, 0, 0) restores the
// settings of the program: as many workers as the processor has cores to
// spare, used for the rest of a log from 16 MiB on.
void TuneLogScan(size_t workers, size_t batch_bytes, size_t piece_bytes, uint64_t smallest_log);
