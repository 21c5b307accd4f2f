#include "tordlc/log_file.h"

#include <algorithm>
#include <cstring>

#include "common/io_error.h"
#include "common/strings.h"

namespace {

// Moves the buffer to begin at Position and fills it with at least a whole
// block, if the log holds that much. A read that fails (or would reach
// ReadLimit) sets ReadFailed: the log is read no further.
void Refill(LogFile& log) {
  size_t keep = 0;
  if (log.Position >= log.BufferStart && log.Position < log.BufferStart + log.BufferFill) {
    const size_t at = static_cast<size_t>(log.Position - log.BufferStart);
    keep = log.BufferFill - at;
    std::memmove(log.Buffer.data(), log.Buffer.data() + at, keep);
  }
  log.BufferStart = log.Position;
  log.BufferFill = keep;
  dos::seek(log.File, log.BufferStart + keep);
  while (log.BufferFill < kLogBlock && !log.ReadFailed) {
    const uint64_t at = log.BufferStart + log.BufferFill;
    if (at >= log.ReadLimit) {
      log.ReadFailed = true;
      break;
    }
    const size_t room = static_cast<size_t>(
        std::min<uint64_t>(log.Buffer.size() - kLogPadding - log.BufferFill, log.ReadLimit - at));
    const size_t got = dos::read_some(log.File, log.Buffer.data() + log.BufferFill, room);
    if (io::io_result() != 0) FailRead(log);
    if (got == 0) break;
    log.BufferFill += got;
  }
}

// True when the line at Position lies whole in the buffer: its LF is among
// the bytes of its block there, or the buffer holds the whole block.
bool LineBuffered(const LogFile& log) {
  if (log.Position < log.BufferStart || log.Position >= log.BufferStart + log.BufferFill) {
    return false;
  }
  const size_t at = static_cast<size_t>(log.Position - log.BufferStart);
  const size_t n = std::min(kLogBlock, log.BufferFill - at);
  return n == kLogBlock || std::memchr(log.Buffer.data() + at, '\n', n) != nullptr;
}

}  // namespace

void FailRead(LogFile& log) {
  log.ReadFailed = true;
  const std::string_view reason = io::failure_reason();
  log.ReadFailure.assign(reason.empty() ? host::reason_text(host::Err::kIo) : reason);
}

bool OpenLog(LogFile& log, std::string_view path, size_t buffer_size, int* code) {
  log.Buffer.assign(std::max(buffer_size, kLogBlock) + kLogPadding, 0);
  log.BufferStart = log.Position = 0;
  log.BufferFill = 0;
  const bool opened = dos::open_file(log.File, path, dos::kReadOnlyDenyNone);
  const int result = io::io_result();
  if (code != nullptr) *code = result;
  return result == 0 && opened;
}

void CloseLog(LogFile& log) {
  dos::close_file(log.File);
  io::io_result();
  log.Buffer = {};
  log.BufferFill = 0;
}

bool LogAtEnd(LogFile& log) {
  if (log.Position >= log.BufferStart && log.Position < log.BufferStart + log.BufferFill) {
    return false;
  }
  if (log.ReadFailed) return true;
  const uint64_t size = dos::file_size(log.File);
  if (io::io_result() != 0) {
    FailRead(log);  // a size that cannot be had is no end, but a failed read
    return true;
  }
  return log.Position >= size;
}

bool ReadLogLine(LogFile& log, std::string_view* line) {
  if (log.Position < log.BufferStart ||
      log.Position + kLogBlock > log.BufferStart + log.BufferFill) {
    Refill(log);
  }
  if (log.ReadFailed && !LineBuffered(log)) return false;
  const size_t at = static_cast<size_t>(log.Position - log.BufferStart);
  const size_t n = std::min(kLogBlock, log.BufferFill - std::min(at, log.BufferFill));
  size_t advance = 0;
  *line = BlockLine(log.Buffer.data() + at, n, &advance, log.Line);
  log.Position += advance;
  return true;
}

std::string_view BlockLine(const char* block, size_t n, size_t* advance, char* line_buf) {
  // The usual line ends in CR LF or LF and holds no other CR.
  const size_t k = text::find_stop(block, n, '\r', '\n', '\n');
  if (k == n || block[k] == '\n') {
    *advance = k + 1;
    return std::string_view(block, k);
  }
  if (k + 1 < n && block[k + 1] == '\n') {
    *advance = k + 2;
    return std::string_view(block, k);
  }
  const char* lf = static_cast<const char*>(std::memchr(block, '\n', n));
  const size_t i = lf ? static_cast<size_t>(lf - block) : n;
  *advance = i + 1;
  size_t len = 0;
  for (size_t j = 0; j < i; ++j) {
    if (block[j] != '\r') line_buf[len++] = block[j];
  }
  return std::string_view(line_buf, len);
}
