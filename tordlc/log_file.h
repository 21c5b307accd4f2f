// The block reader of the activity logs: a log is read in blocks of up to 255
// bytes, each giving one line, the bytes in front of its first LF without CR
// bytes. A block without an LF is a line of its own, and the byte behind it is
// skipped. The bytes are read through a large buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"

// The bytes of a block: a line is never longer.
constexpr size_t kLogBlock = 255;
// Bytes behind a buffer's capacity that searches and word loads may look at.
constexpr size_t kLogPadding = 64;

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
  std::string ReadFailure;          // the host's reason for it
  uint64_t ReadLimit = UINT64_MAX;  // a read failed there (by another reader)
  char Line[kLogBlock];             // a line whose CR bytes had to be taken out
};

// Opens the log read-only, sharing it with its writers. False (with the
// pending I/O error code read and cleared, and kept in *code when given) when
// it cannot be opened.
bool OpenLog(LogFile& log, std::string_view path, size_t buffer_size = size_t{1} << 17,
             int* code = nullptr);
void CloseLog(LogFile& log);
// Notes a read or size query of the log that failed, with the host's reason
// of the last failure: the log is read no further.
void FailRead(LogFile& log);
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

// The block reader's line of the n bytes (at most 255) at block: the bytes in
// front of the first LF, or all n when there is none, without CR bytes (copied
// to line_buf when there are any). *advance is how far the position moves:
// behind the LF, or one byte behind the block.
std::string_view BlockLine(const char* block, size_t n, size_t* advance, char* line_buf);
