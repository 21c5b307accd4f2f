#include "tordlc/log_scanner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/console.h"
#include "common/io_error.h"
#include "common/strings.h"
#include "host/clock.h"
#include "tordlc/download_list.h"
#include "tordlc/globals.h"
#include "tordlc/timestamps.h"

namespace {

constexpr size_t kBlock = 255;
// Bytes behind the buffer's capacity that a 16-byte search may look at.
constexpr size_t kPadding = 16;

// The index of the first CR or LF of the n bytes at p, or n. May look at up to
// 15 bytes behind them.
size_t FindLineBreak(const char* p, size_t n) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (size_t k = 0; k < n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    if (mask != 0) return std::min(n, k + static_cast<size_t>(__builtin_ctz(mask)));
  }
  return n;
#else
  for (size_t k = 0; k < n; ++k) {
    if (p[k] == '\r' || p[k] == '\n') return k;
  }
  return n;
#endif
}

// Moves the buffer to begin at Position and fills it with at least a whole
// block, if the log holds that much.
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
  while (log.BufferFill < kBlock) {
    const size_t got = dos::read_some(log.File, log.Buffer.data() + log.BufferFill,
                                      log.Buffer.size() - kPadding - log.BufferFill);
    if (got == 0) break;
    log.BufferFill += got;
  }
  io::io_result();  // read errors are not reported; the reader moves on
}

template <size_t N>
bool StartsWith(std::string_view s, const char (&prefix)[N]) {
  return s.size() >= N - 1 && std::memcmp(s.data(), prefix, N - 1) == 0;
}

// Trims characters of code 32 or less from both ends, without copying.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// Splits a logged path into directory and file name.
void SplitPath(std::string_view path, LoggedDownload* out) {
  const size_t cut = path.find_last_of("\\:");
  const size_t dir_len = cut == std::string_view::npos ? 0 : cut + 1;
  out->Directory = path.substr(0, std::min<size_t>(dir_len, 67));
  const std::string_view file = path.substr(dir_len);
  const size_t dot = file.find('.');
  const std::string_view name = file.substr(0, std::min<size_t>(dot, 8));
  const std::string_view ext = dot == std::string_view::npos ? "" : file.substr(dot, 4);
  std::memcpy(out->FileName, name.data(), name.size());
  std::memcpy(out->FileName + name.size(), ext.data(), ext.size());
  out->FileNameLength = name.size() + ext.size();
}

// True when the directory lies under excluded_path (compared as stored, with
// the directory upper-cased and followed by one more backslash).
bool Excluded(std::string_view directory, std::string_view excluded_path) {
  if (excluded_path.empty() || excluded_path.size() > directory.size() + 1) return false;
  for (size_t i = 0; i < excluded_path.size(); ++i) {
    const char c = i < directory.size() ? text::upper_case_char(directory[i]) : '\\';
    if (c != excluded_path[i]) return false;
  }
  return true;
}

// "+" or "-", the line number right-aligned in 6 characters.
void ShowCount(char marker, uint32_t line_number) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%6u", marker, static_cast<unsigned>(line_number));
  console::progress(buf);
}

void ShowHeading(std::string_view path, EpochSeconds resume) {
  console::set_text_colour(9);
  console::write("Scanning: " + text::just_file_name(path) + " starting at:");
  console::set_text_colour(14);
  console::write_line(resume != 0 ? " " + FormatStamp(resume) : std::string(" The beginning"));
  console::set_text_colour(3);
}

// The message of a line whose tag (from position 19 up to the next blank) is
// tag: the rest behind that blank, trimmed.
template <size_t N>
bool TagIs(std::string_view line, const char (&tag)[N], std::string_view* message) {
  constexpr size_t kLen = N - 1;
  if (line.size() <= 18 + kLen || line[18 + kLen] != ' ') return false;
  if (std::memcmp(line.data() + 18, tag, kLen) != 0) return false;
  *message = TrimView(line.substr(18 + kLen + 1));
  return true;
}

// Bit masks of the LF and CR bytes among the 64 bytes at p.
#if defined(__SSE2__)
// The LF and CR bits of the 16 bytes at p.
inline void VectorMasks(const char* p, const __m128i& vlf, const __m128i& vcr, uint64_t* lf,
                        uint64_t* cr) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  *lf = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vlf)));
  *cr = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vcr)));
}
#endif

inline void ChunkMasks(const char* p, uint64_t* lf, uint64_t* cr) {
#if defined(__SSE2__)
  const __m128i vlf = _mm_set1_epi8('\n'), vcr = _mm_set1_epi8('\r');
  uint64_t l0, l1, l2, l3, c0, c1, c2, c3;
  VectorMasks(p, vlf, vcr, &l0, &c0);
  VectorMasks(p + 16, vlf, vcr, &l1, &c1);
  VectorMasks(p + 32, vlf, vcr, &l2, &c2);
  VectorMasks(p + 48, vlf, vcr, &l3, &c3);
  *lf = l0 | (l1 << 16) | (l2 << 32) | (l3 << 48);
  *cr = c0 | (c1 << 16) | (c2 << 32) | (c3 << 48);
#else
  uint64_t l = 0, c = 0;
  for (int k = 0; k < 64; ++k) {
    l |= uint64_t{p[k] == '\n'} << k;
    c |= uint64_t{p[k] == '\r'} << k;
  }
  *lf = l;
  *cr = c;
#endif
}

// Takes the lines that lie wholly in the buffer from Position on, as long as
// each one's LF lies within its 255-byte block and no CR stands anywhere but
// right in front of an LF: for such a line the block reader's result is the
// bytes in front of the LF without that CR, found here from bit masks of 64
// bytes at a time instead of a search per line. Calls handle(line) for each
// line and moves Position behind it; stops after a line for which handle gives
// false, and in front of any line that needs the block reader. Returns the
// number of lines taken.
template <typename Handle>
size_t TakeBufferedLines(LogFile& log, Handle&& handle) {
  if (log.Position < log.BufferStart || log.Position >= log.BufferStart + log.BufferFill) return 0;
  const char* buf = log.Buffer.data();
  const size_t end = log.BufferFill;
  size_t line_start = static_cast<size_t>(log.Position - log.BufferStart);
  size_t stray_at = SIZE_MAX;  // first CR at or behind line_start not followed by LF
  size_t taken = 0;
  bool more = true;
  // A chunk is looked at only when the byte behind it is in the buffer too.
  for (size_t c = line_start; more && c + 65 <= end; c += 64) {
    uint64_t lf, cr;
    ChunkMasks(buf + c, &lf, &cr);
    const uint64_t stray = cr & ~((lf >> 1) | (uint64_t{buf[c + 64] == '\n'} << 63));
    if (stray != 0 && stray_at == SIZE_MAX) stray_at = c + static_cast<size_t>(__builtin_ctzll(stray));
    while (lf != 0) {
      const size_t q = c + static_cast<size_t>(__builtin_ctzll(lf));
      lf &= lf - 1;
      if (q - line_start >= kBlock || stray_at < q) {
        more = false;
        break;
      }
      const size_t len = q - line_start - (q > line_start && buf[q - 1] == '\r' ? 1 : 0);
      ++taken;
      const bool go_on = handle(std::string_view(buf + line_start, len));
      line_start = q + 1;
      if (!go_on) {
        more = false;
        break;
      }
    }
    if (c + 64 - line_start > kBlock) more = false;  // a long line: the block reader takes it
  }
  log.Position = log.BufferStart + line_start;
  return taken;
}

}  // namespace

bool OpenLog(LogFile& log, std::string_view path, size_t buffer_size) {
  log.Buffer.assign(std::max(buffer_size, kBlock) + kPadding, 0);
  log.BufferStart = log.Position = 0;
  log.BufferFill = 0;
  const bool opened = dos::open_file(log.File, path, dos::kReadOnlyDenyNone);
  return io::io_result() == 0 && opened;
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
  const uint64_t size = dos::file_size(log.File);
  io::io_result();
  return log.Position >= size;
}

std::string_view ReadLogLine(LogFile& log) {
  if (log.Position < log.BufferStart || log.Position + kBlock > log.BufferStart + log.BufferFill) {
    Refill(log);
  }
  const size_t at = static_cast<size_t>(log.Position - log.BufferStart);
  const size_t n = std::min(kBlock, log.BufferFill - std::min(at, log.BufferFill));
  const char* block = log.Buffer.data() + at;
  // The usual line ends in CR LF or LF and holds no other CR.
  const size_t k = FindLineBreak(block, n);
  if (k == n || block[k] == '\n') {
    log.Position += k + 1;
    return std::string_view(block, k);
  }
  if (k + 1 < n && block[k + 1] == '\n') {
    log.Position += k + 2;
    return std::string_view(block, k);
  }
  const char* lf = static_cast<const char*>(std::memchr(block, '\n', n));
  const size_t i = lf ? static_cast<size_t>(lf - block) : n;
  log.Position += i + 1;
  size_t len = 0;
  for (size_t k = 0; k < i; ++k) {
    if (block[k] != '\r') log.Line[len++] = block[k];
  }
  return std::string_view(log.Line, len);
}

bool FindDownload(std::string_view line, std::string_view excluded_path, LoggedDownload* out) {
  // Only "=" and "+" lines can be downloads: most lines go no further.
  const char marker = line.empty() ? 0 : line[0];
  std::string_view message;
  if (marker == '=' && (TagIs(line, "OPUS", &message) || TagIs(line, "MAX", &message)) &&
      StartsWith(message, "DL-")) {
    SplitPath(message.substr(std::min<size_t>(message.size(), 5)), out);
  } else if (marker == '+' && TagIs(line, "TORVEL", &message) && StartsWith(message, "Sent-")) {
    const size_t sp = message.find(' ');
    SplitPath(sp == std::string_view::npos ? message : message.substr(sp + 1), out);
    if (Excluded(out->Directory, excluded_path)) return false;
  } else {
    return false;
  }
  return out->FileNameLength > 0;  // a path without a file names no download
}

void ScanLog(int slot) {
  const std::string& path = LogSlots[slot - 1];
  EpochSeconds& resume_stamp = Notepad.ResumeStamps[slot - 1];
  LogFile log;
  if (!OpenLog(log, path)) {
    console::write_line("The logfile: " + path + " does not exist");
    console::write_line();
    return;
  }
  const EpochSeconds resume = resume_stamp;
  ShowHeading(path, resume);
  const host::DateTime today = host::clock().now();
  EpochSeconds last_dated = 0;
  uint32_t line_number = 1;
  char shown_marker = 0;  // the count last given, for the final progress line
  uint32_t shown_number = 0;
  bool count_given = true;  // the count is with the console already
  bool memory_short = false;
  const auto handle_line = [&](std::string_view line) __attribute__((always_inline)) {
    const EpochSeconds stamp = line.size() >= 17 ? ParseLogDate(line.substr(2, 15), today) : 0;
    if (stamp != 0) {
      last_dated = stamp;
      shown_marker = stamp > resume ? '+' : '-';
      shown_number = line_number;
      count_given = false;
      // Only "=" and "+" lines can be downloads.
      if (stamp > resume && (line[0] == '=' || line[0] == '+')) {
        LoggedDownload d;
        if (FindDownload(line, Settings.ExcludedPath, &d)) {
          memory_short = !AddDownload(d.Directory, std::string_view(d.FileName, d.FileNameLength));
        }
      }
      // Asking the console on every 16th line is often enough for a count
      // that is drawn ten times a second.
      if ((line_number & 15) == 0 && console::progress_due()) {
        ShowCount(shown_marker, shown_number);
        count_given = true;
      }
    }
    ++line_number;
    return !memory_short;
  };
  while (!memory_short && !LogAtEnd(log)) {
    if (TakeBufferedLines(log, handle_line) == 0) handle_line(ReadLogLine(log));
  }
  if (!count_given) ShowCount(shown_marker, shown_number);
  resume_stamp = last_dated;
  CloseLog(log);
  console::write_line();
  console::write_line();
}
