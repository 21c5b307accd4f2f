#include "tordlc/parallel_scan.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/io_error.h"
#include "host/console.h"
#include "host/cpus.h"
#include "host/dos.h"
#include "tordlc/download_list.h"
#include "tordlc/piece_downloads.h"

// The log from where the scan stands up to its size at the start is cut into
// chunks of equal size. Piece k holds the lines from behind the first LF at or
// behind the last byte in front of chunk k (the scan's position for k = 0) up
// to the same point of chunk k + 1, so that the pieces follow one another
// whatever their lines. Each worker takes the next piece, reads it with
// positional reads of its own, takes its lines and counts its downloads in a
// table of distinct pairs; the scan's own thread hands the tables to the
// download list piece after piece, in the order of the log, and keeps the line
// numbers and the last dated line as one reader would.

namespace {

// Bytes a worker reads at a time.
constexpr size_t kWindow = size_t{256} << 10;

// Every processor this process may use, but no more than the log's reads and
// the download list keep busy.
size_t ScanWorkers() {
  return std::min<size_t>(host::usable_processors(), 8);
}

// Where a worker's read of the log failed, and the host's reason.
struct ReadError {
  uint64_t At = UINT64_MAX;
  host::Err Reason = host::Err::kOk;
};

// What a worker found in one piece.
struct PieceResult {
  uint64_t Start = 0, End = 0;  // the piece's bytes in the log
  bool Last = false;            // no LF behind the piece: the rest is the one-thread scan's
  bool Failed = false;          // a read failed, or memory for the piece could not be had
  ReadError Error;
  uint32_t Lines = 0;
  EpochSeconds LastDated = 0;
  uint32_t LastDatedLine = 0;  // within the piece; 0: no dated line
  PieceDownloads Downloads;
  bool Done = false;
};

struct CountSink {
  PieceDownloads* Table;
  std::string_view ExcludedPath;
  bool Download(const ScanState&, std::string_view line, EpochSeconds) {
    LoggedDownload d;
    if (FindDownload(line, ExcludedPath, &d)) Table->Add(d);
    return true;
  }
  void Progress(ScanState&) {}
};

TORDLC_CLONES size_t TakePieceLines(const char* buf, size_t end, size_t* at, ScanState& s,
                                    const host::DateTime& today, LineMaskKind masks,
                                    CountSink& sink) {
  return TakeLinesIn(buf, end, at, s, today, masks, sink);
}

// Takes the lines of buf[from, to), where from is the start of a line and
// to - 1 an LF: the block reader never looks behind that LF.
void TakeLinesOf(const char* buf, size_t from, size_t to, ScanState& s, const host::DateTime& today,
                 LineMaskKind masks, CountSink& sink) {
  char line_buf[kLogBlock];
  size_t at = from;
  while (at < to) {
    if (TakePieceLines(buf, to, &at, s, today, masks, sink) == 0) {
      size_t advance = 0;
      const std::string_view line =
          BlockLine(buf + at, std::min(kLogBlock, to - at), &advance, line_buf);
      at += advance;
      TakeLine(s, today, line.data(), line.size(), sink);
    }
  }
}

// Bytes of the log from From on, read by one worker a window at a time, so
// that they are taken while they are in the processor's cache.
struct Window {
  const dos::File* Log = nullptr;
  std::mutex* ReadLock = nullptr;  // reads one at a time: the file system takes no threads
  uint64_t Size = 0;               // the log's size when the scan began
  std::vector<char> Data;
  uint64_t From = 0;
  size_t Fill = 0;
  uint64_t End() const { return From + Fill; }
};

// Drops the bytes in front of pos.
void Slide(Window& w, uint64_t pos) {
  const size_t drop = static_cast<size_t>(std::min(pos, w.End()) - w.From);
  std::memmove(w.Data.data(), w.Data.data() + drop, w.Fill - drop);
  w.Fill -= drop;
  w.From += drop;
}

// Reads more of the log into the window, which grows when it is full. False
// when a read failed, with *error telling where and why; std::bad_alloc when
// the window cannot grow.
bool ReadMore(Window& w, ReadError* error) {
  if (w.Fill + kLogPadding >= w.Data.size()) w.Data.resize(w.Data.size() * 2 + kLogPadding);
  const size_t room = static_cast<size_t>(
      std::min<uint64_t>(w.Data.size() - kLogPadding - w.Fill, w.Size - w.End()));
  std::unique_lock<std::mutex> one_at_a_time;
  if (w.ReadLock != nullptr) one_at_a_time = std::unique_lock<std::mutex>(*w.ReadLock);
  host::Err err = host::Err::kOk;
  const int64_t got = dos::read_at(*w.Log, w.End(), w.Data.data() + w.Fill, room, &err);
  if (got < 0) {
    *error = ReadError{w.End(), err};
    return false;
  }
  if (got == 0) w.Size = w.End();  // the log is shorter than it was: it ends here
  w.Fill += static_cast<size_t>(got);
  return true;
}

// The log position of the first LF of the window at or behind pos, or
// UINT64_MAX.
uint64_t FirstLf(const Window& w, uint64_t pos) {
  if (pos >= w.End()) return UINT64_MAX;
  const size_t at = pos < w.From ? 0 : static_cast<size_t>(pos - w.From);
  const void* p = std::memchr(w.Data.data() + at, '\n', w.Fill - at);
  return p ? w.From + static_cast<size_t>(static_cast<const char*>(p) - w.Data.data()) : UINT64_MAX;
}

// The log position behind the window's last LF at or behind pos, or pos.
uint64_t BehindLastLf(const Window& w, uint64_t pos) {
  for (size_t i = w.Fill; i > 0 && w.From + i > pos; --i) {
    if (w.Data[i - 1] == '\n') return w.From + i;
  }
  return pos;
}

// The start of piece k: behind the first LF at or behind the last byte in
// front of its chunk. False when a read failed; *first is the log's size when
// no LF is there.
bool FindPieceStart(Window& w, uint64_t chunk_start, uint64_t* first, ReadError* error) {
  w.From = chunk_start - 1;
  w.Fill = 0;
  for (;;) {
    const uint64_t lf = FirstLf(w, w.From);
    if (lf != UINT64_MAX) {
      *first = lf + 1;
      return true;
    }
    if (w.End() >= w.Size) {
      *first = w.Size;
      return true;
    }
    Slide(w, w.End());
    if (!ReadMore(w, error)) return false;
  }
}

// Takes the lines of piece k of the log from start on, reading as it goes.
// False when a read failed.
bool TakePiece(Window& w, uint64_t start, uint64_t k, EpochSeconds resume,
               const host::DateTime& today, const ScanContext& context, PieceResult& r) {
  const uint64_t chunk_bytes = context.Tuning.ChunkBytes;
  const uint64_t chunk_end = start + (k + 1) * chunk_bytes;
  uint64_t pos = start;
  w.From = start;
  w.Fill = 0;
  if (k != 0 && !FindPieceStart(w, chunk_end - chunk_bytes, &pos, &r.Error)) return false;
  r.Start = pos;
  ScanState s;
  s.Resume = resume;
  CountSink sink{&r.Downloads, context.ExcludedPath};
  uint64_t end = UINT64_MAX;  // behind the first LF at or behind chunk_end - 1
  for (;;) {
    if (end == UINT64_MAX) {
      const uint64_t lf = FirstLf(w, std::max(chunk_end - 1, pos));
      if (lf != UINT64_MAX) end = lf + 1;
    }
    const uint64_t limit = end <= w.End() ? end : BehindLastLf(w, pos);
    TakeLinesOf(w.Data.data(), static_cast<size_t>(pos - w.From),
                static_cast<size_t>(limit - w.From), s, today, context.Tuning.Masks, sink);
    pos = limit;
    if (pos == end) break;
    if (w.End() >= w.Size) {
      r.Last = true;  // no LF behind the chunk: the piece ends behind the log's last LF
      break;
    }
    Slide(w, pos);
    if (!ReadMore(w, &r.Error)) return false;
  }
  r.End = pos;
  r.Lines = s.LineNumber - 1;
  r.LastDated = s.LastDated;
  r.LastDatedLine = s.LastDatedLine;
  return true;
}

struct ScanPipeline {
  explicit ScanPipeline(const ScanContext& context) : Context(context) {}
  const ScanContext& Context;
  std::mutex Lock;
  std::mutex ReadLock;
  std::condition_variable Changed;
  std::vector<PieceResult> Slots;  // piece k in slot k % size
  uint64_t Start = 0;              // the log position of piece 0
  uint64_t Pieces = 0;             // pieces of the log
  uint64_t Next = 0;               // the next piece to take
  uint64_t Merged = 0;             // pieces handed to the download list
  bool Merging = false;            // a worker hands pieces to the list
  DownloadBatch Batch;             // the piece being handed over
  bool Finished = false;           // no more pieces are handed over
  bool Stop = false;
  // The scan as far as the pieces handed over take it, kept by the worker
  // that hands them over; Shown is a copy for the progress count, taken under
  // the lock.
  ScanState State, Shown;
  uint64_t Position = 0;
  uint64_t ReadLimit = UINT64_MAX;
  host::Err ReadReason = host::Err::kOk;  // why the read at ReadLimit failed
  PieceResult& Slot(uint64_t k) { return Slots[k % Slots.size()]; }
};

// Owns the threads of a pipeline: when it goes, however the scan ends, it
// stops the pipeline and joins them.
class ScanThreads {
 public:
  explicit ScanThreads(ScanPipeline& pl) : pl_(pl) {}
  ScanThreads(const ScanThreads&) = delete;
  ScanThreads& operator=(const ScanThreads&) = delete;
  ~ScanThreads() { Join(); }

  // Starts a thread; std::system_error when none can be had.
  template <typename F, typename... Args>
  void Start(F f, Args&&... args) {
    threads_.emplace_back(f, std::forward<Args>(args)...);
  }
  void Join() {
    {
      std::lock_guard<std::mutex> lock(pl_.Lock);
      pl_.Stop = true;
      pl_.Changed.notify_all();
    }
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  ScanPipeline& pl_;
  std::vector<std::thread> threads_;
};

// Moves the scan state on by the lines of a piece whose downloads are in the
// list.
void MergePiece(const PieceResult& piece, ScanState& s) {
  const uint32_t first = s.LineNumber;
  if (piece.LastDatedLine != 0) {
    s.LastDated = piece.LastDated;
    s.LastDatedLine = first + piece.LastDatedLine - 1;
  }
  s.LineNumber = first + piece.Lines;
}

// Hands a piece to the download list. False when no more pieces are handed
// over: this was the last, or it cannot be (a failed read, memory short: the
// one-thread scan goes on from its start).
bool HandOver(ScanPipeline& pl, const PieceResult& r) {
  if (r.Failed && r.Error.At < pl.ReadLimit) {
    pl.ReadLimit = r.Error.At;
    pl.ReadReason = r.Error.Reason;
  }
  if (r.Failed || r.Start != pl.Position) return false;
  try {
    r.Downloads.FillBatch(pl.Batch);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!AddDownloads(pl.Context.Downloads, pl.Batch)) return false;
  MergePiece(r, pl.State);
  pl.Position = r.End;
  return !r.Last;
}

// Hands the pieces that are done to the list, in the order of the log, unless
// another worker does so already. The downloads stay off the list's critical
// path: whichever worker ends the next piece hands it over while the others
// read on.
void HandOverDone(ScanPipeline& pl, std::unique_lock<std::mutex>& lock) {
  if (pl.Merging) return;
  pl.Merging = true;
  while (!pl.Finished && !pl.Stop && pl.Slot(pl.Merged).Done) {
    PieceResult& r = pl.Slot(pl.Merged);
    lock.unlock();
    const bool more = HandOver(pl, r);
    lock.lock();
    r.Done = false;
    ++pl.Merged;
    pl.Shown = pl.State;
    pl.Finished = !more || pl.Merged == pl.Pieces;
    pl.Changed.notify_all();
  }
  pl.Merging = false;
}

// Takes piece k into its slot.
void TakeSlot(ScanPipeline& pl, uint64_t k, Window& w, EpochSeconds resume,
              const host::DateTime& today, PieceResult& r) {
  r.Failed = true;  // until the piece is taken whole
  r.Last = false;
  r.Error = ReadError{};
  try {
    r.Downloads.Clear();
    if (TakePiece(w, pl.Start, k, resume, today, pl.Context, r)) {
      r.Failed = false;
    }
  } catch (const std::bad_alloc&) {
    r.Failed = true;
  }
}

// A worker: takes pieces until none is left or the scan stops.
void TakePieces(ScanPipeline& pl, Window w, EpochSeconds resume, const host::DateTime& today) {
  std::unique_lock<std::mutex> lock(pl.Lock);
  for (;;) {
    pl.Changed.wait(lock, [&] {
      return pl.Stop || pl.Finished || pl.Next >= pl.Pieces ||
             pl.Next - pl.Merged < pl.Slots.size();
    });
    if (pl.Stop || pl.Finished || pl.Next >= pl.Pieces) return;
    const uint64_t k = pl.Next++;
    PieceResult& r = pl.Slot(k);
    lock.unlock();
    TakeSlot(pl, k, w, resume, today, r);
    lock.lock();
    r.Done = true;
    HandOverDone(pl, lock);
  }
}

// Waits until the workers have handed over what they can, giving the count
// of the last dated line handed over as progress.
void AwaitPieces(ScanPipeline& pl, ScanState& s) {
  std::unique_lock<std::mutex> lock(pl.Lock);
  uint64_t seen = 0;
  while (!pl.Finished) {
    pl.Changed.wait(lock, [&] { return pl.Finished || pl.Merged != seen; });
    seen = pl.Merged;
    const ScanState shown = pl.Shown;
    lock.unlock();
    if (shown.LastDatedLine != 0 && console::progress_due()) {
      s.ShownLine = ShowScanCount(shown.LastDated, shown.LastDatedLine, s.Resume);
    }
    lock.lock();
  }
}

}  // namespace

void ScanInParallel(LogFile& log, ScanState& s, const host::DateTime& today,
                    const ScanContext& context) {
  const LogScanTuning& tuning = context.Tuning;
  const size_t workers = tuning.Workers != 0 ? tuning.Workers : ScanWorkers();
  const uint64_t size = dos::file_size(log.File);
  if (io::io_result() != 0) {
    FailRead(log);
    return;
  }
  if (size < log.Position || size - log.Position < std::max<uint64_t>(tuning.SmallestLog, 1)) {
    return;
  }
  ScanPipeline pl(context);
  pl.Start = pl.Position = log.Position;
  pl.Pieces = (size - log.Position + tuning.ChunkBytes - 1) / tuning.ChunkBytes;
  pl.State = pl.Shown = s;
  Window w;
  w.Log = &log.File;
  w.ReadLock = dos::shared_by_threads() ? nullptr : &pl.ReadLock;
  w.Size = size;
  try {
    // Each worker takes one piece while two more wait to be handed to the
    // list: the pieces' tables of pairs are what the scan holds beside the
    // list.
    pl.Slots.resize(workers + 2);
    w.Data.resize(kWindow + kLogPadding);
  } catch (const std::bad_alloc&) {
    return;  // the one-thread scan needs less
  }
  ScanThreads threads(pl);
  // The workers that could be started do the work; with none the one-thread
  // scan takes the log.
  size_t started = 0;
  try {
    for (; started < workers; ++started) {
      threads.Start(TakePieces, std::ref(pl), w, s.Resume, std::cref(today));
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  if (started == 0) return;
  AwaitPieces(pl, s);
  threads.Join();
  const uint32_t shown = s.ShownLine;
  s = pl.State;
  s.ShownLine = shown;
  log.Position = pl.Position;
  log.ReadLimit = pl.ReadLimit;
  // The one-thread scan stops where the worker's read failed, for its reason.
  if (pl.ReadLimit != UINT64_MAX) log.ReadFailure.assign(host::reason_text(pl.ReadReason));
  log.BufferFill = 0;  // the buffer no longer holds the bytes at Position
}

LogScanTuning TuneLogScan(size_t workers, size_t chunk_bytes, uint64_t smallest_log) {
  LogScanTuning tuning;
  if (workers == 0 && chunk_bytes == 0) return tuning;
  tuning.Workers = workers;
  tuning.ChunkBytes = std::max<size_t>(chunk_bytes, 1);
  tuning.SmallestLog = smallest_log;
  return tuning;
}
