#include "tordlc/file_list.h"

#include <array>
#include <string>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/console.h"
#include "common/io_error.h"
#include "common/strings.h"
#include "host/dos.h"
#include "host/filesystem.h"
#include "tordlc/counter_field.h"
#include "tordlc/globals.h"

namespace {

// Both files go through buffers of this size; only one line is held besides.
constexpr size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 26;

// The bytes that end a line or the list.
constexpr auto kStops = [] {
  std::array<bool, 256> stops{};
  stops['\r'] = stops['\n'] = stops[kCtrlZ] = true;
  return stops;
}();

// The index of the first CR, LF or Ctrl-Z among the n bytes at p, or n.
size_t FindStop(const char* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), z = _mm_set1_epi8(kCtrlZ);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                     _mm_cmpeq_epi8(v, z));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  while (i < n && !kStops[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

// Reads the lines of a list with their own line ends, of any length: a CR, a
// CR LF and a lone LF each end a line; a Ctrl-Z or the physical end ends the
// list. No byte before the end is dropped or changed.
class ListReader {
 public:
  explicit ListReader(dos::File& file) : file_(file), buf_(kBufferSize) {}

  // The next line and its line end ("" for a last line without one). False
  // at the end of the list or when a read failed (the pending code is set).
  bool Next(std::string& line, std::string& ending) {
    line.clear();
    ending.clear();
    while (Fill()) {
      const char* start = buf_.data() + at_;
      const size_t n = FindStop(start, end_ - at_);
      line.append(start, n);
      at_ += n;
      if (at_ == end_) continue;
      const char stop = buf_[at_];
      if (stop == kCtrlZ) {
        ended_ = true;
        at_ = end_;
        return !line.empty();
      }
      ++at_;
      ending = stop;
      if (stop == '\r' && Fill() && buf_[at_] == '\n') {
        ++at_;
        ending += '\n';
      }
      return !io::io_pending();
    }
    return !line.empty() && !io::io_pending();
  }

 private:
  bool Fill() {
    if (at_ < end_) return true;
    if (ended_) return false;
    at_ = 0;
    end_ = dos::read_some(file_, buf_.data(), buf_.size());
    if (end_ == 0) ended_ = true;
    return end_ > 0;
  }

  dos::File& file_;
  std::vector<char> buf_;
  size_t at_ = 0, end_ = 0;
  bool ended_ = false;
};

// Writes the new list through a buffer. Once a write failed, nothing more is
// written and Finish reports the failure.
class ListWriter {
 public:
  explicit ListWriter(dos::File& file) : file_(file) { buf_.reserve(kBufferSize); }

  void Put(std::string_view line, std::string_view ending) {
    buf_.append(line);
    buf_.append(ending);
    if (buf_.size() >= kBufferSize) Flush();
  }
  bool Finish() { return Flush(); }

 private:
  bool Flush() {
    if (!buf_.empty() && !io::io_pending()) dos::write_block(file_, buf_.data(), buf_.size());
    buf_.clear();
    return !io::io_pending();
  }

  dos::File& file_;
  std::string buf_;
};

// The tally by name, for one lookup per line.
std::unordered_map<std::string, uint64_t> CountsByName(const DirectoryTally& tally) {
  std::unordered_map<std::string, uint64_t> counts;
  for (const DownloadedFile& f : tally) counts[text::upper_case(f.FileName)] += f.Count;
  return counts;
}

// Copies the list line by line, raising the counters of downloaded files.
bool CopyList(dos::File& from, dos::File& to, const DirectoryTally& tally) {
  const auto counts = CountsByName(tally);
  ListReader reader(from);
  ListWriter writer(to);
  std::string line, ending, last_ending = "\r\n", key;
  while (reader.Next(line, ending)) {
    if (IsFileLine(line)) {
      // Tally names have at most 12 characters: a longer name matches none.
      const std::string_view name = LineFileName(line);
      auto found = counts.end();
      if (name.size() <= 12) {
        key.assign(name);
        for (char& c : key) c = text::upper_case_char(c);
        found = counts.find(key);
      }
      if (found != counts.end()) {
        RaiseCounter(line, found->second);
      } else if (Settings.CounterForAllFiles) {
        NormaliseCounter(line);
      }
    }
    if (ending.empty()) ending = last_ending;
    writer.Put(line, ending);
    last_ending = ending;
  }
  return writer.Finish() && !io::io_pending();
}

// Gives the new list the old list's permissions and closes it. False
// (pending code set) on failure. The new lists of a run reach the disk
// together, before any of them takes its place (FlushPreparedLists).
bool CompleteNewList(dos::Replacement& r) {
  host::Err err = host::Err::kOk;
  if (!host::filesystem().copy_mode(r.file.handle, r.target_host, &err)) {
    io::set_io_error(host::dos_code(err));
    return false;
  }
  return dos::close_file(r.file);
}

std::string DirOf(const std::string& host_path) {
  const size_t cut = host_path.rfind('/');
  return cut == std::string::npos ? std::string() : host_path.substr(0, cut + 1);
}

// A name under which nothing stands yet, beside the list.
std::string FreeBackupName(const PreparedList& list, int attempt) {
  std::string name = DirOf(list.TargetHost) + "FILES.DL~";
  if (attempt > 0) name += "." + std::to_string(attempt);
  return name;
}

}  // namespace

RewriteResult RewriteFileList(std::string_view directory, const DirectoryTally& tally,
                              PreparedList* list) {
  const std::string list_path = std::string(directory) + "FILES.BBS";
  dos::File old_list;
  if (!dos::open_file(old_list, list_path, dos::kReadOnly)) {
    io::io_result();
    // A list that is there but cannot be read is a failure like a failed
    // write: going on would lose this run's downloads of the directory.
    if (host::filesystem().type(dos::host_path_of(list_path)) == host::FileType::kFile) {
      return RewriteResult::kFailed;
    }
    console::set_text_colour(12);
    console::write_line("No FILES.BBS found in " + std::string(directory));
    console::set_text_colour(3);
    return RewriteResult::kNoList;
  }
  dos::Replacement r;
  const bool ok = dos::begin_replace(r, list_path, "FILES.DLC") &&
                  CopyList(old_list, r.file, tally) && CompleteNewList(r);
  dos::close_file(old_list);  // a read-only file: nothing can be lost in closing it
  io::io_result();
  if (!ok) {
    dos::abandon_replace(r);
    io::io_result();
    return RewriteResult::kFailed;
  }
  *list = PreparedList{std::string(directory), r.target_host, r.temp_host, {}};
  return RewriteResult::kPrepared;
}

bool FlushPreparedLists(const std::vector<PreparedList>& lists) {
  std::vector<std::string> paths;
  paths.reserve(lists.size());
  for (const PreparedList& list : lists) paths.push_back(list.TempHost);
  const bool ok = dos::flush_file_systems(paths);
  io::io_result();
  return ok;
}

bool PutListInPlace(PreparedList& list) {
  host::FileSystem& fs = host::filesystem();
  list.BackupHost.clear();
  for (int attempt = 0; attempt < 1000 && list.BackupHost.empty(); ++attempt) {
    const std::string name = FreeBackupName(list, attempt);
    if (fs.type(name) == host::FileType::kNone && !fs.is_link(name)) list.BackupHost = name;
  }
  host::Err err = host::Err::kOk;
  // A hard link keeps the old list whole under the second name; where the
  // file system has none, the old list is moved there instead.
  if (list.BackupHost.empty() || (!fs.link(list.TargetHost, list.BackupHost, &err) &&
                                  !fs.rename(list.TargetHost, list.BackupHost, &err))) {
    list.BackupHost.clear();
    return false;
  }
  if (fs.rename(list.TempHost, list.TargetHost, &err)) return true;
  RestoreOldList(list);
  return false;
}

bool RestoreOldList(PreparedList& list) {
  if (list.BackupHost.empty()) return false;
  host::FileSystem& fs = host::filesystem();
  host::Err err = host::Err::kOk;
  if (!fs.rename(list.BackupHost, list.TargetHost, &err)) return false;
  // Renaming one name of a file onto another name of the same file changes
  // nothing, so the second name may still stand.
  fs.remove(list.BackupHost, &err);
  list.BackupHost.clear();
  return true;
}

void DropBackup(PreparedList& list) {
  if (list.BackupHost.empty()) return;
  host::Err err = host::Err::kOk;
  host::filesystem().remove(list.BackupHost, &err);
  list.BackupHost.clear();
}

void DiscardPreparedList(PreparedList& list) {
  if (list.TempHost.empty()) return;
  host::Err err = host::Err::kOk;
  host::filesystem().remove(list.TempHost, &err);
  list.TempHost.clear();
}
