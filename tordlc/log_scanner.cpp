#include "tordlc/log_scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/io_error.h"
#include "common/strings.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/filesystem.h"
#include "tordlc/download_list.h"
#include "tordlc/globals.h"
#include "tordlc/line_masks.h"
#include "tordlc/timestamps.h"

namespace {

constexpr size_t kBlock = 255;
// Bytes behind the buffer's capacity that searches and word loads may look at.
constexpr size_t kPadding = 64;
// Bytes of the buffer whose line ends are listed at a time.
constexpr size_t kPiece = 4096;

// The index of the first CR or LF of the n bytes at p, or n. May look at up to
// 15 bytes behind them.
size_t FindLineBreak(const char* p, size_t n) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (size_t k = 0; k < n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    if (mask != 0) return std::min(n, k + static_cast<size_t>(std::countr_zero(mask)));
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
  while (log.BufferFill < kBlock && !log.ReadFailed) {
    const uint64_t at = log.BufferStart + log.BufferFill;
    if (at >= log.ReadLimit) {
      log.ReadFailed = true;
      break;
    }
    const size_t room = static_cast<size_t>(
        std::min<uint64_t>(log.Buffer.size() - kPadding - log.BufferFill, log.ReadLimit - at));
    const size_t got = dos::read_some(log.File, log.Buffer.data() + log.BufferFill, room);
    if (io::io_result() != 0) log.ReadFailed = true;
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
  const size_t n = std::min(kBlock, log.BufferFill - at);
  return n == kBlock || std::memchr(log.Buffer.data() + at, '\n', n) != nullptr;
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
  size_t dir_len = path.size();
  while (dir_len > 0 && path[dir_len - 1] != '\\' && path[dir_len - 1] != ':') --dir_len;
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

// Bytes of a text word: the first N - 1 characters of s, s[0] the low byte.
template <size_t N>
constexpr uint64_t TextWord(const char (&s)[N]) {
  uint64_t w = 0;
  for (size_t i = 0; i + 1 < N; ++i) w |= uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
  return w;
}

// A mask of the low n bytes of a word.
constexpr uint64_t Bytes(int n) {
  return n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
}

// What a line must hold to be a download line of one form: its marker, its
// tag with the blank behind it, and at the start of its message the keyword
// (or a character that trim would drop).
struct DownloadForm {
  uint64_t Tag = 1, TagMask = 0;  // the first form matches no line
  uint64_t Keyword = 0, KeywordMask = 0;
  char Marker = 0;
  uint8_t MessageAt = 0;
};

constexpr DownloadForm kDownloadForms[4] = {
    {},
    {TextWord("OPUS "), Bytes(5), TextWord("DL-"), Bytes(3), '=', 23},
    {TextWord("MAX "), Bytes(4), TextWord("DL-"), Bytes(3), '=', 22},
    {TextWord("TORVEL "), Bytes(7), TextWord("Sent-"), Bytes(5), '+', 25},
};

// The form that a line may have by the first character of its tag.
constexpr std::array<uint8_t, 256> kFormOfTag = [] {
  std::array<uint8_t, 256> forms{};
  forms['O'] = 1;
  forms['M'] = 2;
  forms['T'] = 3;
  return forms;
}();

// False when the line at p cannot be a download line. Looks at up to 33
// bytes from p, behind the line too: the byte behind the line must be its CR
// or LF, which stops every comparison that would reach it. Without a branch
// on the line's bytes, which follow no pattern.
inline bool MayBeDownload(const char* p) {
  const DownloadForm& f = kDownloadForms[kFormOfTag[static_cast<unsigned char>(p[18])]];
  const uint64_t tag = LoadTextWord(p + 18);
  const uint64_t message = LoadTextWord(p + f.MessageAt);
  const bool starts = ((message & f.KeywordMask) == f.Keyword) | ((message & 0xFF) <= 32);
  return ((tag & f.TagMask) == f.Tag) & (p[0] == f.Marker) & starts;
}

// Adds the download that a new line names, if any. False when memory for it
// could not be had.
__attribute__((noinline)) bool CountDownload(std::string_view line) {
  LoggedDownload d;
  if (!FindDownload(line, Settings.ExcludedPath, &d)) return true;
  return AddDownload(d.Directory, std::string_view(d.FileName, d.FileNameLength));
}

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
// and returns its line number.
uint32_t ShowScanCount(EpochSeconds last_dated, uint32_t line, EpochSeconds resume) {
  ShowCount(last_dated > resume ? '+' : '-', line);
  return line;
}

// What the main scan does with a new download line and with its progress:
// the download goes to the download list, and the count to the console.
struct ListSink {
  // False when memory for the download could not be had.
  bool Download(const ScanState&, std::string_view line, EpochSeconds) {
    return CountDownload(line);
  }
  void Progress(ScanState& s) {
    // Asking the console on every 16th line is often enough for a count
    // that is drawn ten times a second.
    if ((s.LineNumber & 15) == 0 && console::progress_due()) [[unlikely]] {
      s.ShownLine = ShowScanCount(s.LastDated, s.LastDatedLine, s.Resume);
    }
  }
};

// Takes the line of length len at p: its date, its download if it is new,
// the progress count. in_buffer: the line lies in a buffer, followed by its
// CR or LF. False when the scan ends after this line. s is a copy that does
// not leave the caller, so that its fields can stay in registers.
template <bool in_buffer, typename Sink>
__attribute__((always_inline)) inline bool TakeLine(ScanState& s, const host::DateTime& today,
                                                    const char* p, size_t len, Sink& sink) {
  const EpochSeconds stamp = len >= 17 ? ParseLogDateCached(p + 2, s.Dates, today) : 0;
  if (stamp != 0) [[likely]] {
    s.LastDated = stamp;
    s.LastDatedLine = s.LineNumber;
    // Only "=" and "+" lines can be downloads.
    const bool candidate = in_buffer ? MayBeDownload(p) : p[0] == '=' || p[0] == '+';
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
// then taken one after the other without a search per line. Takes each line
// as TakeLine does and moves *line_start behind it. Stops after a line that
// ends the scan, and in front of any line that needs the block reader.
// Returns the number of lines taken.
template <typename Sink>
__attribute__((always_inline)) inline size_t TakeLinesIn(const char* buf, size_t end,
                                                         size_t* line_start_at, ScanState& state,
                                                         const host::DateTime& today, Sink& sink) {
  size_t line_start = *line_start_at;
  size_t taken = 0;
  uint32_t ends[kPiece + 64];
  ScanState s = state;  // kept in registers while the lines are taken
  bool more = true;
  // A chunk is looked at only when the byte behind it is in the buffer too;
  // a line that has grown to a block without its LF is the block reader's.
  for (size_t c = line_start; more && c + 65 <= end && c - line_start < kBlock;) {
    const size_t stop = std::min(end - 64, c + kPiece);
    // Only the lines in front of a stray CR are taken here.
    bool stray = false;
    const size_t n = ListLineEnds(buf, &c, stop, ends, &stray);
    more = !stray;
    for (size_t i = 0; i < n; ++i) {
      const size_t q = ends[i];
      if (q - line_start >= kBlock) [[unlikely]] {
        more = false;
        break;
      }
      // A CR in front of the LF is dropped; an empty line looks at its LF.
      size_t len = q - line_start;
      len -= (len != 0) & (buf[q - 1 + (len == 0)] == '\r');
      ++taken;
      const bool go_on = TakeLine<true>(s, today, buf + line_start, len, sink);
      line_start = q + 1;
      if (!go_on) [[unlikely]] {
        more = false;
        break;
      }
    }
  }
  state = s;
  *line_start_at = line_start;
  return taken;
}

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

// TakeLinesIn over the buffer of the log, from its Position on.
TORDLC_CLONES size_t TakeBufferedLines(LogFile& log, ScanState& state,
                                       const host::DateTime& today) {
  if (log.Position < log.BufferStart || log.Position >= log.BufferStart + log.BufferFill) return 0;
  size_t line_start = static_cast<size_t>(log.Position - log.BufferStart);
  ListSink sink;
  const size_t taken =
      TakeLinesIn(log.Buffer.data(), log.BufferFill, &line_start, state, today, sink);
  log.Position = log.BufferStart + line_start;
  return taken;
}

// The block reader's line of the n bytes (at most 255) at block: the bytes
// in front of the first LF, or all n when there is none, without CR bytes
// (copied to line_buf when there are any). *advance is how far the position
// moves: behind the LF, or one byte behind the block. May look at up to 15
// bytes behind the n.
std::string_view BlockLine(const char* block, size_t n, size_t* advance, char* line_buf) {
  // The usual line ends in CR LF or LF and holds no other CR.
  const size_t k = FindLineBreak(block, n);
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

// Large logs are scanned by several threads. Every LF of a log is followed
// by the start of a line: the block reader moves behind the LF it stops at,
// and when a block holds no LF it skips the byte behind the block, which is
// then either an LF or in front of the next one. So the text behind any LF
// can be read as lines on its own, with the same lines as from the start.
// A reader thread reads the log in batches that end behind an LF; worker
// threads take the lines of pieces of a batch, each piece ending behind an
// LF, and note their downloads; the scan's own thread then hands the
// downloads to the download list piece after piece, in the order of the log,
// and keeps the line numbers and the last dated line as one reader would.

struct ScanTuning {
  size_t Workers = 0;  // 0: SpareWorkerThreads()
  size_t BatchBytes = size_t{4} << 20;
  size_t PieceBytes = size_t{1} << 19;
  uint64_t SmallestLog = uint64_t{16} << 20;  // rest of a log below this: one thread
};
ScanTuning Tuning;

// A download noted by a worker: the line's number within its piece, from 1,
// and its stamp.
struct NotedDownload {
  char Directory[67];
  uint8_t DirectoryLength = 0;
  uint8_t FileNameLength = 0;
  char FileName[12];
  uint32_t Line = 0;
  EpochSeconds Stamp = 0;
};

// What a worker found in one piece.
struct PieceResult {
  std::vector<NotedDownload> Downloads;
  uint32_t Lines = 0;
  EpochSeconds LastDated = 0;
  uint32_t LastDatedLine = 0;  // within the piece; 0: no dated line
  bool Failed = false;         // memory for a note could not be had
};

struct NoteSink {
  PieceResult* Result;
  bool Download(const ScanState& s, std::string_view line, EpochSeconds stamp) {
    LoggedDownload d;
    if (!FindDownload(line, Settings.ExcludedPath, &d)) return true;
    try {
      NotedDownload& n = Result->Downloads.emplace_back();
      std::memcpy(n.Directory, d.Directory.data(), d.Directory.size());
      n.DirectoryLength = static_cast<uint8_t>(d.Directory.size());
      std::memcpy(n.FileName, d.FileName, d.FileNameLength);
      n.FileNameLength = static_cast<uint8_t>(d.FileNameLength);
      n.Line = s.LineNumber;
      n.Stamp = stamp;
      return true;
    } catch (const std::bad_alloc&) {
      Result->Failed = true;
      return false;
    }
  }
  void Progress(ScanState&) {}
};

TORDLC_CLONES size_t TakePieceLines(const char* buf, size_t end, size_t* at, ScanState& s,
                                    const host::DateTime& today, NoteSink& sink) {
  return TakeLinesIn(buf, end, at, s, today, sink);
}

// Takes the lines of buf[from, to), where from is the start of a line and
// to - 1 an LF: the block reader never looks behind that LF.
void ScanPiece(const char* buf, size_t from, size_t to, EpochSeconds resume,
               const host::DateTime& today, PieceResult& out) {
  ScanState s;
  s.Resume = resume;
  NoteSink sink{&out};
  char line_buf[kBlock];
  size_t at = from;
  while (at < to && !s.MemoryShort) {
    if (TakePieceLines(buf, to, &at, s, today, sink) == 0) {
      size_t advance = 0;
      const std::string_view line =
          BlockLine(buf + at, std::min(kBlock, to - at), &advance, line_buf);
      at += advance;
      TakeLine<false>(s, today, line.data(), line.size(), sink);
    }
  }
  out.Lines = s.LineNumber - 1;
  out.LastDated = s.LastDated;
  out.LastDatedLine = s.LastDatedLine;
}

// A batch of the log: its bytes from Start, the lines up to End (behind the
// last LF), cut into pieces at Cuts.
struct ScanBatch {
  std::vector<char> Data;
  uint64_t Start = 0;
  size_t End = 0;
  std::vector<size_t> Cuts;  // piece p is [Cuts[p], Cuts[p + 1])
  std::vector<PieceResult> Pieces;
  size_t PiecesTaken = 0, PiecesDone = 0;
};

struct ScanPipeline {
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<ScanBatch> Slots;  // batch k in slot k % size
  uint64_t Read = 0;             // batches filled by the reader
  uint64_t Merged = 0;           // batches handed to the download list
  uint64_t Working = 0;          // the batch whose pieces are being handed out
  bool ReaderDone = false;
  bool Stop = false;
  uint64_t ReadErrorAt = UINT64_MAX;  // where a read failed
  ScanBatch& Slot(uint64_t k) { return Slots[k % Slots.size()]; }
};

// Reads batches from position on until the end of the log, a read error or
// a batch without an LF; those are left to the one-thread scan, which reads
// no further than where a read failed.
void ReadBatches(ScanPipeline& pl, int handle, uint64_t position) {
  host::FileSystem& fs = host::filesystem();
  for (uint64_t k = 0;; ++k) {
    {
      std::unique_lock<std::mutex> lock(pl.Lock);
      pl.Changed.wait(lock, [&] { return pl.Stop || k - pl.Merged < pl.Slots.size(); });
      if (pl.Stop) break;
    }
    ScanBatch& b = pl.Slot(k);
    char* data = b.Data.data();
    const size_t capacity = b.Data.size() - kPadding;
    size_t fill = 0;
    bool at_end = false;
    uint64_t error_at = UINT64_MAX;
    while (fill < capacity) {
      host::Err err = host::Err::kOk;
      const int64_t got = fs.read_at(handle, position + fill, data + fill, capacity - fill, &err);
      if (got < 0) error_at = position + fill;
      if (got <= 0) {
        at_end = true;
        break;
      }
      fill += static_cast<size_t>(got);
    }
    size_t end = fill;
    while (end > 0 && data[end - 1] != '\n') --end;
    if (end > 0) {
      b.Start = position;
      b.End = end;
      b.Cuts.assign(1, 0);
      for (size_t cut = Tuning.PieceBytes; cut < end; cut += Tuning.PieceBytes) {
        const void* lf = std::memchr(data + cut - 1, '\n', end - (cut - 1));
        const size_t behind = static_cast<size_t>(static_cast<const char*>(lf) - data) + 1;
        if (behind >= end) break;
        if (behind > b.Cuts.back()) b.Cuts.push_back(behind);
        cut = std::max(cut, behind);
      }
      b.Cuts.push_back(end);
      b.Pieces.resize(b.Cuts.size() - 1);
      for (PieceResult& p : b.Pieces) p = PieceResult{};
      b.PiecesTaken = b.PiecesDone = 0;
      position += end;
    }
    std::lock_guard<std::mutex> lock(pl.Lock);
    if (end > 0) pl.Read = k + 1;
    if (end == 0 || at_end) pl.ReaderDone = true;
    pl.ReadErrorAt = error_at;
    pl.Changed.notify_all();
    if (pl.ReaderDone) break;
  }
}

void ScanBatches(ScanPipeline& pl, EpochSeconds resume, const host::DateTime& today) {
  std::unique_lock<std::mutex> lock(pl.Lock);
  for (;;) {
    pl.Changed.wait(lock, [&] { return pl.Stop || pl.Working < pl.Read || pl.ReaderDone; });
    if (pl.Stop || pl.Working >= pl.Read) return;
    ScanBatch& b = pl.Slot(pl.Working);
    const size_t p = b.PiecesTaken++;
    if (b.PiecesTaken == b.Pieces.size()) ++pl.Working;
    lock.unlock();
    ScanPiece(b.Data.data(), b.Cuts[p], b.Cuts[p + 1], resume, today, b.Pieces[p]);
    lock.lock();
    ++b.PiecesDone;
    pl.Changed.notify_all();
  }
}

// Hands the downloads of a piece to the download list and moves the scan
// state on by its lines. False when the scan ends: memory ran short.
bool MergePiece(const PieceResult& piece, ScanState& s) {
  const uint32_t first = s.LineNumber;
  for (const NotedDownload& d : piece.Downloads) {
    if (!AddDownload(std::string_view(d.Directory, d.DirectoryLength),
                     std::string_view(d.FileName, d.FileNameLength))) {
      // The scan ends after this line, as the one-thread scan would.
      s.LastDated = d.Stamp;
      s.LastDatedLine = first + d.Line - 1;
      s.LineNumber = s.LastDatedLine + 1;
      s.MemoryShort = true;
      return false;
    }
  }
  if (piece.LastDatedLine != 0) {
    s.LastDated = piece.LastDated;
    s.LastDatedLine = first + piece.LastDatedLine - 1;
  }
  s.LineNumber = first + piece.Lines;
  return true;
}

// Scans the log from Position on with several threads when enough of it is
// left; moves Position behind the lines taken. Leaves the rest (the last
// line without an LF, lines appended in the meantime, a piece that could not
// be noted) to the one-thread scan.
void ScanInParallel(LogFile& log, ScanState& s, const host::DateTime& today) {
  const size_t workers = Tuning.Workers != 0 ? Tuning.Workers : SpareWorkerThreads();
  if (workers == 0) return;
  const uint64_t size = dos::file_size(log.File);
  if (io::io_result() != 0) {
    log.ReadFailed = true;
    return;
  }
  if (size < log.Position || size - log.Position < Tuning.SmallestLog) return;
  ScanPipeline pl;
  try {
    // One batch being read, one or two being taken by the workers, one being
    // handed to the list.
    pl.Slots.resize(4);
    for (ScanBatch& b : pl.Slots) b.Data.assign(Tuning.BatchBytes + kPadding, 0);
  } catch (const std::bad_alloc&) {
    return;  // the one-thread scan needs less
  }
  std::vector<std::thread> threads;
  const auto stop = [&] {
    {
      std::lock_guard<std::mutex> lock(pl.Lock);
      pl.Stop = true;
      pl.Changed.notify_all();
    }
    for (std::thread& t : threads) t.join();
  };
  try {
    threads.emplace_back(ReadBatches, std::ref(pl), log.File.handle, log.Position);
    for (size_t w = 0; w < workers; ++w) {
      threads.emplace_back(ScanBatches, std::ref(pl), s.Resume, std::cref(today));
    }
  } catch (const std::system_error&) {
    stop();
    return;
  }
  uint64_t position = log.Position;
  bool go_on = true;
  for (uint64_t k = 0; go_on; ++k) {
    {
      std::unique_lock<std::mutex> lock(pl.Lock);
      pl.Changed.wait(lock, [&] {
        return (k < pl.Read && pl.Slot(k).PiecesDone == pl.Slot(k).Pieces.size()) ||
               (pl.ReaderDone && k >= pl.Read);
      });
      if (k >= pl.Read) break;
    }
    const ScanBatch& b = pl.Slot(k);
    for (size_t p = 0; p < b.Pieces.size(); ++p) {
      if (b.Pieces[p].Failed) {
        position = b.Start + b.Cuts[p];  // the one-thread scan takes it from here
        go_on = false;
        break;
      }
      if (!MergePiece(b.Pieces[p], s)) {
        go_on = false;
        break;
      }
      position = b.Start + b.Cuts[p + 1];
    }
    if (s.LastDatedLine != 0 && console::progress_due()) {
      s.ShownLine = ShowScanCount(s.LastDated, s.LastDatedLine, s.Resume);
    }
    std::lock_guard<std::mutex> lock(pl.Lock);
    pl.Merged = k + 1;
    pl.Changed.notify_all();
  }
  stop();
  log.Position = position;
  log.BufferFill = 0;  // the buffer no longer holds the bytes at Position
  log.ReadLimit = pl.ReadErrorAt;
}

}  // namespace

bool OpenLog(LogFile& log, std::string_view path, size_t buffer_size, int* code) {
  log.Buffer.assign(std::max(buffer_size, kBlock) + kPadding, 0);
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
    log.ReadFailed = true;  // a size that cannot be had is no end, but a failed read
    return true;
  }
  return log.Position >= size;
}

bool ReadLogLine(LogFile& log, std::string_view* line) {
  if (log.Position < log.BufferStart || log.Position + kBlock > log.BufferStart + log.BufferFill) {
    Refill(log);
  }
  if (log.ReadFailed && !LineBuffered(log)) return false;
  const size_t at = static_cast<size_t>(log.Position - log.BufferStart);
  const size_t n = std::min(kBlock, log.BufferFill - std::min(at, log.BufferFill));
  size_t advance = 0;
  *line = BlockLine(log.Buffer.data() + at, n, &advance, log.Line);
  log.Position += advance;
  return true;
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
  int code = 0;
  if (!OpenLog(log, path, size_t{1} << 17, &code)) {
    // Only a log that is not there is passed over; one that is there but
    // cannot be opened keeps its resume stamp and is counted next run.
    if (code == io::kFileNotFound || code == io::kPathNotFound) {
      console::write_line("The logfile: " + path + " does not exist");
    } else {
      console::write_line("Can't open the logfile: " + path + " - it is counted next run");
      console::report_failure("cannot open", path);
      LogReadFailed = true;
    }
    console::write_line();
    return;
  }
  ShowHeading(path, resume_stamp);
  const host::DateTime today = host::clock().now();
  ScanState s;
  s.Resume = resume_stamp;
  ScanInParallel(log, s, today);
  while (!s.MemoryShort && !LogAtEnd(log)) {
    if (TakeBufferedLines(log, s, today) == 0) {
      std::string_view line;
      if (!ReadLogLine(log, &line)) break;
      ListSink sink;
      TakeLine<false>(s, today, line.data(), line.size(), sink);
    }
  }
  if (s.LastDatedLine != s.ShownLine) ShowScanCount(s.LastDated, s.LastDatedLine, s.Resume);
  console::write_line();
  if (log.ReadFailed) {
    // The lines behind the error were not read: the next run takes them from
    // the last line read whole if that was new, or from where this run began.
    if (!(s.LastDated > s.Resume)) s.LastDated = s.Resume;
    console::write_line("Read error in the logfile: " + path + " - the rest is counted next run");
    LogReadFailed = true;
  }
  resume_stamp = s.LastDated;
  CloseLog(log);
  console::write_line();
}

void TuneLogScan(size_t workers, size_t batch_bytes, size_t piece_bytes, uint64_t smallest_log) {
  Tuning = ScanTuning{};
  if (workers == 0 && batch_bytes == 0) return;
  Tuning.Workers = workers;
  Tuning.BatchBytes = std::max(batch_bytes, kBlock + 1);
  Tuning.PieceBytes = std::max<size_t>(piece_bytes, 1);
  Tuning.SmallestLog = smallest_log;
}
