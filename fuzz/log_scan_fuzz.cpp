// A whole activity log, scanned by ScanLog through the in-memory file system
// and compared with the log read line by line as a 255-byte block reader
// reads it. The input's size picks the variant: bit 0 a resume stamp (0, or
// the first dated line's stamp), bit 1 a scan by worker threads in small
// pieces, bits 2 and 3 the form of the line masks, bit 5 a bad
// spot of the disk from an offset that the first bytes pick, where reads fail.
//
// Properties: the scan finds exactly the downloads that the lines name (with
// a bad spot, the lines read whole in front of it), in the same counts, and
// stores the last dated line's stamp (with a bad spot, the slot's stamp unless
// that line was new, and a line tells of the error); every download has
// a name of 1 to 12 characters (at most 8 in front of its dot) and a
// directory of at most 67 that ends in a path delimiter; the cached date
// parser gives what the full one gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/strings.h"
#include "fuzz/fuzz_host.h"
#include "tordlc/download_line.h"
#include "tordlc/download_list.h"
#include "tordlc/line_masks.h"
#include "tordlc/log_scanner.h"
#include "tordlc/notepad.h"
#include "tordlc/parallel_scan.h"
#include "tordlc/task_config.h"
#include "tordlc/timestamps.h"

namespace {

const host::DateTime kToday{2026, 3, 9, 12, 0, 0};

// The lines of a log as the block reader gives them, those that it reads
// whole in front of a bad spot at `bad`: the line's LF, or its whole block,
// lies in front of it. A last line without an LF, shorter than a block, is
// left unread (its writer may still be at it).
std::vector<std::string> BlockLines(std::string_view data, size_t bad) {
  std::vector<std::string> lines;
  size_t p = 0;
  while (p < data.size()) {
    const std::string_view block = data.substr(p, 255);
    const size_t lf = block.find('\n');
    if (lf == std::string_view::npos && block.size() < 255) break;
    const size_t i = lf == std::string_view::npos ? block.size() : lf;
    if (p + (lf == std::string_view::npos ? block.size() : lf + 1) > bad) break;
    std::string line;
    for (size_t k = 0; k < i; ++k) {
      if (block[k] != '\r') line += block[k];
    }
    lines.push_back(std::move(line));
    p += i + 1;
  }
  return lines;
}

void CheckDownload(const LoggedDownload& d) {
  FUZZ_CHECK(d.FileNameLength >= 1 && d.FileNameLength <= 12);
  const std::string_view name(d.FileName, d.FileNameLength);
  const size_t dot = name.find('.');
  FUZZ_CHECK((dot == std::string_view::npos ? name.size() : dot) <= 8);
  FUZZ_CHECK(dot == std::string_view::npos || name.size() - dot <= 4);
  FUZZ_CHECK(d.Directory.size() <= 67);
  if (!d.Directory.empty()) {
    // A directory cut to 67 characters may end anywhere.
    const char last = d.Directory.back();
    FUZZ_CHECK(d.Directory.size() == 67 || last == '\\' || last == ':');
  }
}

using Tally = std::map<std::pair<std::string, std::string>, uint64_t>;

Tally ListedDownloads(DownloadList& downloads) {
  Tally t;
  for (const DirectoryDownloads* dir : DownloadedDirectories(downloads)) {
    FUZZ_CHECK(dir->Directory.size() <= 79);
    FUZZ_CHECK(text::upper_case(dir->Directory) == dir->Directory);
    FUZZ_CHECK(!dir->Files.empty());
    for (const DownloadedFile& f : dir->Files) {
      FUZZ_CHECK(!f.FileName.empty() && f.FileName.size() <= 12);
      FUZZ_CHECK(text::upper_case(f.FileName) == f.FileName);
      FUZZ_CHECK(f.Count >= 1);
      FUZZ_CHECK(t.emplace(std::make_pair(dir->Directory, f.FileName), f.Count).second);
    }
  }
  return t;
}

// With FUZZ_VERBOSE set, a tally is printed (to look at a failing input).
void Print(const char* what, const Tally& t) {
  if (std::getenv("FUZZ_VERBOSE") == nullptr) return;
  std::fprintf(stderr, "%s:\n", what);
  for (const auto& [key, count] : t) {
    std::fprintf(stderr, "  [%s] [%s] x%llu\n", key.first.c_str(), key.second.c_str(),
                 static_cast<unsigned long long>(count));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string log(reinterpret_cast<const char*>(data), size);
  fuzzing::FakeHost host(kToday);
  TaskConfigs configs;
  configs.Settings.ExcludedPath = "D:\\OUT";
  configs.LogSlots[0] = "C:\\LOGS\\TORVEL.LOG";
  NotepadRecord notepad;
  DownloadList downloads;
  host.fs.add_file("/c/LOGS/TORVEL.LOG", log);

  // A bad spot from an offset that the first bytes pick (none at the end).
  size_t bad = SIZE_MAX;
  if (size & 32) {
    bad = size;
    for (size_t i = 0; i < std::min<size_t>(size, 4); ++i) bad = bad * 131 + data[i];
    bad %= size + 1;
  }
  const bool fails = bad < size;

  // The reference: line by line, with the full date parser.
  const std::vector<std::string> lines = BlockLines(log, bad);
  EpochSeconds first_dated = 0;
  for (const std::string& line : lines) {
    if (line.size() >= 17 && (first_dated = ParseLogDate(line.substr(2, 15), kToday)) != 0) break;
  }
  const EpochSeconds resume = (size & 1) ? first_dated : 0;
  EpochSeconds last_dated = 0;
  LogDayCache cache;
  Tally want;
  for (const std::string& line : lines) {
    if (line.size() < 17) continue;
    const EpochSeconds stamp = ParseLogDate(line.substr(2, 15), kToday);
    LogDayCache fresh;
    FUZZ_CHECK(ParseLogDateCached(line.data() + 2, cache, kToday) == stamp);
    FUZZ_CHECK(ParseLogDateCached(line.data() + 2, fresh, kToday) == stamp);
    if (stamp == 0) continue;
    last_dated = stamp;
    LoggedDownload d;
    if (stamp > resume && FindDownload(line, configs.Settings.ExcludedPath, &d)) {
      CheckDownload(d);
      const std::string_view name(d.FileName, d.FileNameLength);
      ++want[{text::upper_case(d.Directory), text::upper_case(name)}];
    }
  }

  // The scan, by one thread or by workers.
  LogScanTuning tuning = (size & 2) ? TuneLogScan(1 + (size >> 4) % 2, 1 + (size >> 2) % 512, 0)
                                    : TuneLogScan(0, 0, 0);
  const LineMaskKind masks = static_cast<LineMaskKind>((size >> 2) % 3);
  if (LineMasksRunnable(masks)) tuning.Masks = masks;
  notepad.ResumeStamps[0] = resume;
  if (fails) host.fs.fail_reads_from(bad);
  const bool read_whole = ScanLog(1, configs, notepad, downloads, tuning);

  const Tally listed = ListedDownloads(downloads);
  Print("scanned", listed);
  Print("wanted", want);
  FUZZ_CHECK(listed == want);
  FUZZ_CHECK(notepad.ResumeStamps[0] == (fails && !(last_dated > resume) ? resume : last_dated));
  FUZZ_CHECK(read_whole == !fails);
  FUZZ_CHECK((host.term.output.find("Read error in the logfile: ") != std::string::npos) == fails);
  FUZZ_CHECK(host.fs.open_handles() == 0);
  FUZZ_CHECK(!io::io_pending());
  return 0;
}
