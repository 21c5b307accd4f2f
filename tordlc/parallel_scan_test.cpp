#include "tordlc/parallel_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/terminal.h"
#include "host/testing/recording_terminal.h"
#include "tordlc/log_scan_fixture.h"
#include "tordlc/log_scanner.h"

namespace {

using testing_support::HostPath;
using testing_support::LogLine;
using testing_support::ReferenceLines;

class ParallelScan : public testing_support::LogScanFixture {};

// The scan as the block reader gives it, line by line: the downloads as
// "DIR|FILE" texts in the order of the lines, the resume stamp and the final
// count.
struct ReferenceScan {
  std::vector<std::string> downloads;
  EpochSeconds resume = 0;
  std::string final_count;
};

// The bytes of the log in front of an unfinished last line: one whose block
// holds no LF and is cut short by the end of the log (its writer may still
// be at it, so the scan leaves it for a later run).
std::string InFrontOfAnUnfinishedLine(const std::string& data) {
  size_t pos = 0;
  while (pos < data.size()) {
    const size_t n = std::min(kLogBlock, data.size() - pos);
    const size_t lf = data.find('\n', pos);
    if (lf != std::string::npos && lf < pos + n) {
      pos = lf + 1;
    } else if (n == kLogBlock) {
      pos += kLogBlock + 1;
    } else {
      break;
    }
  }
  return data.substr(0, std::min(pos, data.size()));
}

ReferenceScan ScanByBlocks(const std::string& data, EpochSeconds resume,
                           const host::DateTime& today, std::string_view excluded_path) {
  ReferenceScan r;
  uint32_t number = 1;
  for (const std::string& line : ReferenceLines(InFrontOfAnUnfinishedLine(data))) {
    const EpochSeconds stamp = line.size() >= 17 ? ParseLogDate(line.substr(2, 15), today) : 0;
    if (stamp != 0) {
      r.resume = stamp;
      char count[16];
      std::snprintf(count, sizeof count, "%c%6u", stamp > resume ? '+' : '-', number);
      r.final_count = count;
      LoggedDownload d;
      if (stamp > resume && FindDownload(line, excluded_path, &d)) {
        r.downloads.push_back(std::string(d.Directory) + "|" +
                              std::string(d.FileName, d.FileNameLength));
      }
    }
    ++number;
  }
  return r;
}

// A log of up to 4000 lines (about two buffers): download lines of the three
// forms and their near misses, dated lines of other kinds, runs of undated
// lines, CR-only ends, stray CRs and lines beyond a block, in random order;
// any(n) picks a number below n.
template <typename Any>
std::string RandomLog(Any& any) {
  const char* const pieces[] = {
      "= %s OPUS DL-Z C:\\A\\F%d.ZIP",
      "= %s MAX  DL-Z d:\\b\\f%d.zip",
      "+ %s TORVEL Sent-Z D:\\C\\F%d.ARJ",
      "+ %s TORVEL Sent-Z D:\\OUT\\F%d.ARJ",
      "= %s OPUS \tDL-Z C:\\T\\F%d.ZIP",
      "= %s OPUS UL-Z C:\\A\\F%d.ZIP",
      "+ %s OPUS DL-Z C:\\A\\F%d.ZIP",
      "= %s MAX Given %d minutes",
      "+ %s TORVEL Sent-",
      "= %s OPUS",
      "  %s TORVEL Caller number %d",
      "= %s OPUS DL-Z C:\\A\r\\F%d.ZIP",
      // Undated lines, in runs of up to 100: the last dated line lies
      // anywhere in a piece.
      "%.0sTORVEL shut down, errorlevel %d",
      "%.0s%d",
  };
  std::string data;
  int day = 1, second = 0;
  const int lines = any(4000);  // up to about two buffers
  for (int i = 0; i < lines; ++i) {
    char date[32], line[320];
    second += any(400);
    if (any(50) == 0) day = 1 + any(9);  // dates also go back
    std::snprintf(date, sizeof date, "%02d Mar %02d:%02d:%02d", day, second / 3600 % 25,
                  second / 60 % 60, second % 60);
    const int piece = any(14);
    std::snprintf(line, sizeof line, pieces[piece], date, any(30));
    data += line;
    for (int run = piece >= 12 ? any(100) : 0; run > 0; --run) data += std::string("\r\n") + line;
    const int end = any(40);
    if (end == 0) data += std::string(any(300), 'x');  // a long line
    data += end == 1 ? "\r" : end == 2 ? "\n" : end == 3 ? "\r\r\n" : "\r\n";
    if (any(100) == 0) data += "\n";
  }
  return data;
}

TEST_F(ParallelScan, ScanMatchesTheBlockReaderLineByLine) {
  std::mt19937 rng(5);
  const auto any = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  configs.Settings.ExcludedPath = "D:\\OUT";
  const host::DateTime today{2026, 3, 9, 12, 0, 0};
  clock.time = today;
  // Every form of the line masks that this processor runs takes its share of
  // the rounds, each read by one thread and by several threads in small
  // pieces.
  for (int round = 0; round < 360; ++round) {
    const LineMaskKind kind = static_cast<LineMaskKind>(round % 3);
    if (!LineMasksRunnable(kind)) continue;  // not on this processor
    if (round / 9 % 2) {
      tuning = TuneLogScan(1 + any(4), 1 + any(2048), 0);
    } else {
      tuning = TuneLogScan(0, 0, 0);
    }
    tuning.Masks = kind;
    const std::string data = RandomLog(any);
    const EpochSeconds resume =
        round / 3 % 3 ? DateTimeToEpoch(2026, 3, 1 + any(9), any(24), 0, 0) : 0;
    const ReferenceScan want = ScanByBlocks(data, resume, today, configs.Settings.ExcludedPath);
    std::vector<std::string> want_list;  // the same downloads, as the list keeps them
    ClearDownloads(downloads);
    for (const std::string& d : want.downloads) {
      const size_t bar = d.find('|');
      AddDownload(downloads, d.substr(0, bar), d.substr(bar + 1));
    }
    want_list = Downloads();

    ClearDownloads(downloads);
    fs.add_file(HostPath("/c/LOGS/TORVEL.LOG"), data);
    notepad.ResumeStamps[0] = resume;
    term.output.clear();
    Scan(1);
    ASSERT_EQ(Downloads(), want_list) << "round " << round;
    ASSERT_EQ(notepad.ResumeStamps[0], want.resume) << "round " << round;
    const size_t shown = term.output.rfind("\n\n");
    const std::string final_count = want.final_count.empty() ? "" : want.final_count + "\r";
    ASSERT_EQ(term.output.substr(shown - final_count.size(), final_count.size()), final_count)
        << "round " << round;
  }
}

// A file system whose log grows by one line while the scanner reads it.
class GrowingLogFs : public host::MemFileSystem {
 public:
  int64_t read_at(int handle, uint64_t offset, void* buf, size_t n, host::Err* err) override {
    const int64_t got = MemFileSystem::read_at(handle, offset, buf, n, err);
    if (!grown && got > 0) {
      grown = true;
      host::Err e;
      const int h = open(HostPath("/c/LOGS/TORVEL.LOG"), true, &e);
      write_at(h, size(h, &e), appended.data(), appended.size(), &e);
      close(h, &e);
    }
    return got;
  }
  std::string appended;
  bool grown = false;
};

TEST_F(ParallelScan, LinesAppendedDuringTheScanAreRead) {
  // Appended while the first batch is read, by one thread and by several.
  for (int threads : {0, 2}) {
    SCOPED_TRACE(threads);
    tuning = TuneLogScan(threads, threads ? 64 : 0, 0);
    GrowingLogFs growing;
    growing.add_dir(HostPath("/bbs"));
    growing.set_current_dir(HostPath("/bbs"));
    std::string log;
    for (int i = 0; i < 40; ++i)
      log += LogLine('=', "01 Mar 10:00:00", "OPUS", "DL-Z C:\\A\\1.ZIP");
    growing.add_file(HostPath("/c/LOGS/TORVEL.LOG"), log);
    growing.appended = LogLine('=', "01 Mar 11:00:00", "OPUS", "DL-Z C:\\A\\LATE.ZIP");
    host::set_filesystem(&growing);
    ClearDownloads(downloads);
    notepad.ResumeStamps[0] = 0;
    Scan(1);
    host::set_filesystem(&fs);
    EXPECT_TRUE(growing.grown);
    EXPECT_EQ(Downloads(), (std::vector<std::string>{"C:\\A\\|1.ZIP x40", "C:\\A\\|LATE.ZIP x1"}));
    EXPECT_EQ(notepad.ResumeStamps[0], Stamp(3, 1, 11, 0, 0));
  }
}

// A console that fails while the scan's own thread hands the workers'
// downloads to the list: the failure reaches the caller, after the threads are
// stopped and joined.
class FailingTerminal : public host::RecordingTerminal {
 public:
  // Fails once the heading is written, from the first question behind the
  // heading's own: that of the scan.
  bool progress_due() override {
    if (output.find("The beginning\n") != std::string::npos && ++asked > 1) {
      throw std::runtime_error("console gone");
    }
    return false;
  }
  int asked = 0;
};

TEST_F(ParallelScan, FailureWhileTheWorkersRunReachesTheCaller) {
  std::string log;
  for (int i = 0; i < 400; ++i) {
    log += LogLine('=', "01 Mar 10:00:00", "OPUS", "DL-Z C:\\A\\" + std::to_string(i) + ".ZIP");
  }
  fs.add_file(HostPath("/c/LOGS/TORVEL.LOG"), log);
  tuning = TuneLogScan(3, 100, 0);
  FailingTerminal failing;
  host::set_terminal(&failing);
  EXPECT_THROW(Scan(1), std::runtime_error);
  host::set_terminal(&term);
}

}  // namespace
