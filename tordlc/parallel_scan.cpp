#include "tordlc/parallel_scan.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/io_error.h"
#include "host/console.h"
#include "host/dos.h"
#include "tordlc/download_list.h"
#include "tordlc/globals.h"

// A reader thread reads the log in batches that end behind an LF; worker
// threads take the lines of pieces of a batch, each piece ending behind an
// LF, and note their downloads; the scan's own thread then hands the
// downloads to the download list piece after piece, in the order of the log,
// and keeps the line numbers and the last dated line as one reader would.

namespace {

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
  char line_buf[kLogBlock];
  size_t at = from;
  while (at < to && !s.MemoryShort) {
    if (TakePieceLines(buf, to, &at, s, today, sink) == 0) {
      size_t advance = 0;
      const std::string_view line =
          BlockLine(buf + at, std::min(kLogBlock, to - at), &advance, line_buf);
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

// Fills the batch from position on, up to its capacity or the end of the
// log; cuts it behind its last LF into pieces. Returns the bytes up to that LF
// (0 when it holds none); *at_end when the log ended or a read failed, which
// *error_at then tells.
size_t FillBatch(ScanBatch& b, const dos::File& log, uint64_t position, bool* at_end,
                 uint64_t* error_at) {
  char* data = b.Data.data();
  const size_t capacity = b.Data.size() - kLogPadding;
  size_t fill = 0;
  while (fill < capacity) {
    host::Err err = host::Err::kOk;
    const int64_t got = dos::read_at(log, position + fill, data + fill, capacity - fill, &err);
    if (got < 0) *error_at = position + fill;
    if (got <= 0) {
      *at_end = true;
      break;
    }
    fill += static_cast<size_t>(got);
  }
  size_t end = fill;
  while (end > 0 && data[end - 1] != '\n') --end;
  if (end == 0) return 0;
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
  return end;
}

// Reads batches from position on until the end of the log, a read error or
// a batch without an LF; those are left to the one-thread scan, which reads
// no further than where a read failed. A batch that memory cannot be had for
// ends the reading too.
void ReadBatches(ScanPipeline& pl, const dos::File& log, uint64_t position) {
  for (uint64_t k = 0;; ++k) {
    {
      std::unique_lock<std::mutex> lock(pl.Lock);
      pl.Changed.wait(lock, [&] { return pl.Stop || k - pl.Merged < pl.Slots.size(); });
      if (pl.Stop) break;
    }
    bool at_end = false;
    uint64_t error_at = UINT64_MAX;
    size_t end = 0;
    try {
      end = FillBatch(pl.Slot(k), log, position, &at_end, &error_at);
    } catch (const std::bad_alloc&) {
      at_end = true;
    }
    position += end;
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

// Hands the batches to the download list as their pieces are done, in the
// order of the log, until the reader is done or the scan ends. Returns the
// log position behind the lines handed over.
uint64_t MergeBatches(ScanPipeline& pl, ScanState& s, uint64_t position) {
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
  return position;
}

}  // namespace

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
    for (ScanBatch& b : pl.Slots) b.Data.assign(Tuning.BatchBytes + kLogPadding, 0);
  } catch (const std::bad_alloc&) {
    return;  // the one-thread scan needs less
  }
  ScanThreads threads(pl);
  try {
    threads.Start(ReadBatches, std::ref(pl), std::cref(log.File), log.Position);
    for (size_t w = 0; w < workers; ++w) {
      threads.Start(ScanBatches, std::ref(pl), s.Resume, std::cref(today));
    }
  } catch (const std::system_error&) {
    return;  // the one-thread scan takes the log
  }
  const uint64_t position = MergeBatches(pl, s, log.Position);
  threads.Join();
  log.Position = position;
  log.BufferFill = 0;  // the buffer no longer holds the bytes at Position
  log.ReadLimit = pl.ReadErrorAt;
}

void TuneLogScan(size_t workers, size_t batch_bytes, size_t piece_bytes, uint64_t smallest_log) {
  Tuning = ScanTuning{};
  if (workers == 0 && batch_bytes == 0) return;
  Tuning.Workers = workers;
  Tuning.BatchBytes = std::max(batch_bytes, kLogBlock + 1);
  Tuning.PieceBytes = std::max<size_t>(piece_bytes, 1);
  Tuning.SmallestLog = smallest_log;
}
