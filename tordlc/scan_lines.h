// Taking the lines of a log: each line's date, its download when it is new,
// and the progress count. Shared by the one-thread scan, which hands the
// downloads to the download list, and by the workers of the parallel scan,
// which note them; a sink type says which.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/clock.h"
#include "tordlc/download_line.h"
#include "tordlc/line_masks.h"
#include "tordlc/log_file.h"
#include "tordlc/timestamps.h"

// Bytes of a buffer whose line ends are listed at a time.
constexpr size_t kLinePiece = 4096;

// The state of the scan of one log, but for the date of today.
struct ScanState {
  LogDayCache Dates;
  EpochSeconds Resume = 0;     // the slot's resume stamp as loaded
  EpochSeconds LastDated = 0;  // the stamp of the last dated line
  uint32_t LastDatedLine = 0;  // its line number; 0: no dated line yet
  uint32_t ShownLine = 0;      // the line of the count last given
  uint32_t LineNumber = 1;     // of the next line
  bool MemoryShort = false;    // a download could not be added: the scan ends
};

// Gives the count of the last dated line, "+" when it was new, "-" if not,
// right-aligned in 6 characters, and returns its line number.
uint32_t ShowScanCount(EpochSeconds last_dated, uint32_t line, EpochSeconds resume);

// On x86-64 the line takers are also built for processors with the
// bit-manipulation and population-count instructions, chosen at start-up
// (not under ThreadSanitizer, whose run-time is not ready when the choice is made,
// nor where the executable format has no indirect functions: TORDLC_NO_CLONES).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__) && !defined(TORDLC_NO_CLONES)
#define TORDLC_CLONES __attribute__((target_clones("default", "arch=x86-64-v3")))
#else
#define TORDLC_CLONES
#endif

// The stamp of the line of length len at p, 0 when it has no date.
__attribute__((always_inline)) inline EpochSeconds LineStamp(ScanState& s,
                                                             const host::DateTime& today,
                                                             const char* p, size_t len) {
  return len >= 17 ? ParseLogDateCached(p + 2, s.Dates, today) : 0;
}

// The length of the line of buf that begins at from and ends with the LF at
// q: a CR in front of the LF is dropped; an empty line looks at its LF.
__attribute__((always_inline)) inline size_t LineLength(const char* buf, size_t from, size_t q) {
  const size_t len = q - from;
  return len - ((len != 0) & (buf[q - 1 + (len == 0)] == '\r'));
}

// Takes one line that the block reader gave (of length len at p, not
// followed by its line end): its date, its download if it is new, the
// progress count. False when the scan ends after this line. s is a copy that
// does not leave the caller, so that its fields can stay in registers.
template <typename Sink>
__attribute__((always_inline)) inline bool TakeLine(ScanState& s, const host::DateTime& today,
                                                    const char* p, size_t len, Sink& sink) {
  const EpochSeconds stamp = LineStamp(s, today, p, len);
  if (stamp != 0) [[likely]] {
    s.LastDated = stamp;
    s.LastDatedLine = s.LineNumber;
    // Only "=" and "+" lines can be downloads.
    const bool candidate = p[0] == '=' || p[0] == '+';
    if ((stamp > s.Resume) & candidate) [[unlikely]] {
      s.MemoryShort = !sink.Download(s, std::string_view(p, len), stamp);
    }
    sink.Progress(s);
  }
  ++s.LineNumber;
  return !s.MemoryShort;
}

// Takes the lines that lie wholly in buf[0, end) from *line_start on, as
// long as each one's LF lies within its 255-byte block and no CR stands
// anywhere but right in front of an LF: for such a line the block reader's
// result is the bytes in front of the LF without that CR. The LFs of a piece
// of the buffer are listed from bit masks of 64 bytes at a time, and the lines
// then taken one after the other without a search per line. Stops after a
// line that ends the scan, and in front of any line that needs the block
// reader. The line ends are listed with the form masks. Returns the number of
// lines taken.
//
// The result is TakeLine's for each line, but only a line that may be a
// download has its date read as it is taken; of the others only the last
// dated one of each listed piece matters (the scan keeps the stamp and number
// of its last dated line), so the piece's lines are looked at from its end
// until a dated one is found. The count is given once a piece.
template <typename Sink>
__attribute__((always_inline)) inline size_t TakeLinesIn(const char* buf, size_t end,
                                                         size_t* line_start_at, ScanState& state,
                                                         const host::DateTime& today,
                                                         LineMaskKind masks, Sink& sink) {
  size_t line_start = *line_start_at;
  size_t taken = 0;
  uint32_t ends[kLinePiece + 64];
  ScanState s = state;  // kept in registers while the lines are taken
  bool more = true;
  // A chunk is looked at only when the byte behind it is in the buffer too;
  // a line that has grown to a block without its LF is the block reader's.
  for (size_t c = line_start; more && c + 65 <= end && c - line_start < kLogBlock;) {
    const size_t stop = std::min(end - 64, c + kLinePiece);
    // Only the lines in front of a stray CR are taken here.
    bool stray = false;
    const size_t first_start = line_start;
    const size_t n = ListLineEnds(masks, buf, &c, stop, ends, &stray);
    more = !stray;
    const uint32_t first_line = s.LineNumber;
    size_t known = 0;  // lines from the first whose last dated one is known
    size_t i = 0;
    for (; i < n; ++i) {
      const size_t q = ends[i];
      if (q - line_start >= kLogBlock) [[unlikely]] {
        more = false;
        break;
      }
      const size_t len = LineLength(buf, line_start, q);
      const char* p = buf + line_start;
      line_start = q + 1;
      ++s.LineNumber;
      if (len >= 17 && MayBeDownload(p)) [[unlikely]] {
        const EpochSeconds stamp = LineStamp(s, today, p, len);
        if (stamp == 0) continue;
        s.LastDated = stamp;
        s.LastDatedLine = s.LineNumber - 1;
        known = i + 1;
        if (stamp > s.Resume && !sink.Download(s, std::string_view(p, len), stamp)) [[unlikely]] {
          s.MemoryShort = true;
          more = false;
          ++i;
          break;
        }
      }
    }
    taken += i;
    // The last dated line of those taken behind the last dated download
    // candidate, looked for from the end.
    for (size_t k = i; k > known; --k) {
      const size_t from = k == 1 ? first_start : ends[k - 2] + 1;
      const EpochSeconds stamp =
          LineStamp(s, today, buf + from, LineLength(buf, from, ends[k - 1]));
      if (stamp != 0) {
        s.LastDated = stamp;
        s.LastDatedLine = first_line + static_cast<uint32_t>(k - 1);
        break;
      }
    }
    if (i != 0) sink.Progress(s);
  }
  state = s;
  *line_start_at = line_start;
  return taken;
}
