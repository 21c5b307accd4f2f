#include "tordlc/log_scanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "host/testing/fixture.h"
#include "tordlc/download_list.h"
#include "tordlc/globals.h"
#include "tordlc/line_masks.h"
#include "tordlc/timestamps.h"

namespace {

// The line reader as the log format defines it: a 255-byte block per line,
// read from the whole file at once.
std::vector<std::string> ReferenceLines(const std::string& data) {
  std::vector<std::string> lines;
  size_t p = 0;
  while (p < data.size()) {
    const std::string block = data.substr(p, 255);
    const size_t lf = block.find('\n');
    const size_t i = lf == std::string::npos ? block.size() : lf;
    std::string line;
    for (size_t k = 0; k < i; ++k) {
      if (block[k] != '\r') line += block[k];
    }
    lines.push_back(line);
    p += i + 1;
  }
  return lines;
}

std::string LogLine(char marker, const std::string& date, const std::string& tag,
                    const std::string& message) {
  return std::string(1, marker) + " " + date + " " + tag + " " + message + "\r\n";
}

class LogScanner : public testing_support::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    ResetGlobals();
    ClearDownloads();
    LogSlots[0] = "C:\\LOGS\\TORVEL.LOG";
    masks = LineMasksInUse();
  }
  void TearDown() override {
    UseLineMasks(masks);
    TuneLogScan(0, 0, 0, 0);
    LimitDownloadPairs(0);
    ClearDownloads();
    ResetGlobals();
    HostFixture::TearDown();
  }

  std::vector<std::string> ReadAll(size_t buffer_size) {
    LogFile log;
    EXPECT_TRUE(OpenLog(log, "C:\\LOGS\\TORVEL.LOG", buffer_size));
    std::vector<std::string> lines;
    std::string_view line;
    while (!LogAtEnd(log) && ReadLogLine(log, &line)) lines.emplace_back(line);
    CloseLog(log);
    return lines;
  }

  // The downloads in the list, as "DIR|FILE xCOUNT" texts.
  std::vector<std::string> Downloads() {
    std::vector<std::string> out;
    for (const DirectoryDownloads* d : DownloadedDirectories()) {
      for (const DownloadedFile& f : d->Files) {
        out.push_back(d->Directory + "|" + f.FileName + " x" + std::to_string(f.Count));
      }
    }
    return out;
  }

  LineMaskKind masks = LineMaskKind::kPortable;  // the form chosen for the program

  static EpochSeconds Stamp(int month, int day, int h, int m, int s) {
    return DateTimeToEpoch(2026, month, day, h, m, s);
  }
};

TEST_F(LogScanner, ReadLogLineGivesTheBlockReadersLines) {
  struct Case {
    const char* what;
    std::string data;
  } cases[] = {
      {"CR LF", "one\r\ntwo\r\n\r\nlast"},
      {"LF only", "one\ntwo\n\nlast\n"},
      {"CR only", std::string(600, 'a') + "\r" + std::string(300, 'b') + "\r\r"},
      {"CR inside", "o\rn\re\r\r\nx"},
      {"long line", std::string(300, 'x') + "\r\nshort\r\n"},
      {"exactly 255 then LF", std::string(255, 'y') + "\nz\n"},
      {"254 and CR LF", std::string(254, 'y') + "\r\nz"},
  };
  for (const Case& c : cases) {
    fs.add_file("/c/LOGS/TORVEL.LOG", c.data);
    EXPECT_EQ(ReadAll(1 << 20), ReferenceLines(c.data)) << c.what;
  }
  fs.add_file("/c/LOGS/TORVEL.LOG", std::string(300, 'x') + "\r\nshort\r\n");
  EXPECT_EQ(ReadAll(1 << 20),
            (std::vector<std::string>{std::string(255, 'x'), std::string(44, 'x'), "short"}));
}

TEST_F(LogScanner, ReadLogLineMatchesTheBlockReaderAcrossBufferRefills) {
  std::mt19937 rng(7);
  const char bytes[] = {'\r', '\n', 'a', 'b', 'c', 'd', 'e', 'f'};
  for (int round = 0; round < 40; ++round) {
    std::string data(std::uniform_int_distribution<int>(0, 5000)(rng), ' ');
    const int spread = round % 2 ? 8 : 64;  // short lines, or lines beyond 255 bytes
    for (char& b : data) {
      const int r = std::uniform_int_distribution<int>(0, spread * 4)(rng);
      b = r < 8 ? bytes[r] : bytes[2 + r % 6];
    }
    fs.add_file("/c/LOGS/TORVEL.LOG", data);
    for (size_t buffer : {size_t{255}, size_t{256}, size_t{700}, size_t{1} << 20}) {
      ASSERT_EQ(ReadAll(buffer), ReferenceLines(data)) << "round " << round << " buffer " << buffer;
    }
  }
}

TEST_F(LogScanner, FindDownloadKnowsTheThreeFormsAndTheExcludedPath) {
  const std::string date = "05 Mar 14:22:01";
  struct Case {
    std::string line;
    std::string excluded;
    std::string found;  // "DIR|FILE", or "" for no download
  } cases[] = {
      {LogLine('=', date, "OPUS", "DL-Z D:\\FILES\\UTIL\\FOO.ZIP"), "",
       "D:\\FILES\\UTIL\\|FOO.ZIP"},
      {LogLine('=', date, "MAX ", "DL-Z D:\\FILES\\UTIL\\FOO.ZIP"), "",
       "D:\\FILES\\UTIL\\|FOO.ZIP"},
      {LogLine('+', date, "OPUS", "DL-Z D:\\FILES\\UTIL\\FOO.ZIP"), "", ""},
      {LogLine('=', date, "opus", "DL-Z D:\\FILES\\UTIL\\FOO.ZIP"), "", ""},
      {LogLine('=', date, "OPUS", "UL-Z D:\\FILES\\UTIL\\FOO.ZIP"), "", ""},
      {LogLine('=', date, "OPUS", "DL-"), "", ""},  // no file named
      {LogLine('+', date, "TORVEL", "Sent-Z d:\\files\\foo.zip"), "", "d:\\files\\|foo.zip"},
      {LogLine('+', date, "TORVEL", "Sent-Z D:\\OUTBOUND\\X.ZIP"), "D:\\OUTBOUND", ""},
      {LogLine('+', date, "TORVEL", "Sent-Z d:\\outbound2\\X.ZIP"), "D:\\OUTBOUND", ""},
      {LogLine('+', date, "TORVEL", "Sent-Z D:\\OUTBOUND\\X.ZIP"), "d:\\outbound",
       "D:\\OUTBOUND\\|X.ZIP"},
      {LogLine('+', date, "TORVEL", "Sent-Z D:\\OUT\\X.ZIP"), "D:\\OUTBOUND", "D:\\OUT\\|X.ZIP"},
      {LogLine('+', date, "TORVEL", "Sent-Z D:\\OUT\\X.ZIP"), "D:\\OUT\\\\",
       ""},  // dir + one more '\'
      {LogLine('+', date, "TORVEL", "Sent-D:X.ZIP"), "",
       "Sent-D:|X.ZIP"},  // no blank: the whole message
      {LogLine('=', date, "TORVEL", "Sent-Z D:\\A\\X.ZIP"), "", ""},
      {LogLine('=', date, "OPUS", "DL-Z LONGNAMEXY.ARCHIVE"), "", "|LONGNAME.ARC"},
      {LogLine('=', date, "OPUS", "DL-Z C:\\" + std::string(70, 'D') + "\\F.ZIP"), "",
       "C:\\" + std::string(64, 'D') + "|F.ZIP"},  // directory cut to 67 characters
      {"= 05 Mar 14:22:01 OPUS", "", ""},          // no blank behind the tag
  };
  for (const Case& c : cases) {
    LoggedDownload d;
    const std::string line = c.line.substr(0, c.line.size() - 2);  // without CR LF
    const bool found = FindDownload(line, c.excluded, &d);
    const std::string got =
        found ? std::string(d.Directory) + "|" + std::string(d.FileName, d.FileNameLength) : "";
    EXPECT_EQ(got, c.found) << line << " excluded " << c.excluded;
  }
}

TEST_F(LogScanner, ScanTakesNewLinesAndStoresTheLastDatedStamp) {
  Notepad.ResumeStamps[0] = Stamp(3, 5, 12, 0, 0);
  fs.add_file("/c/LOGS/TORVEL.LOG",
              LogLine('=', "05 Mar 11:00:00", "OPUS", "DL-Z D:\\FILES\\OLD.ZIP") +
                  LogLine('=', "05 Mar 12:00:00", "OPUS", "DL-Z D:\\FILES\\SAME.ZIP") +
                  "undated line\r\n" +
                  LogLine('=', "05 Mar 12:00:01", "OPUS", "DL-Z D:\\FILES\\NEW.ZIP") +
                  LogLine('+', "06 Mar 08:00:00", "TORVEL", "Sent-Z d:\\files\\new.zip") +
                  LogLine('*', "07 Mar 09:00:00", "TORVEL", "Logoff") +
                  LogLine('=', "06 Mar 10:00:00", "MAX", "DL-Z D:\\UP\\B.ZIP") + "junk\r\n");
  ScanLog(1);
  EXPECT_EQ(Downloads(), (std::vector<std::string>{"D:\\FILES\\|NEW.ZIP x2", "D:\\UP\\|B.ZIP x1"}));
  // The dates went back at the end: the last dated line gives the stamp.
  EXPECT_EQ(Notepad.ResumeStamps[0], Stamp(3, 6, 10, 0, 0));
  EXPECT_EQ(term.output,
            "Scanning: TORVEL.LOG starting at: 5/3-2026  12:00:00\n"
            "+     7\r\n\n");
  EXPECT_EQ(console::text_attr() & 0x0F, 3);
}

TEST_F(LogScanner, ProgressShowsOldAndNewLineCounts) {
  term.is_terminal = true;  // every progress line is drawn
  Notepad.ResumeStamps[0] = Stamp(3, 5, 12, 0, 0);
  // Undated lines between lines 16, 32 and 48: the console is asked every 16th line.
  const std::string undated(15 * 3, '\n');
  fs.add_file("/c/LOGS/TORVEL.LOG",
              undated.substr(0, 15) + LogLine('=', "05 Mar 11:00:00", "OPUS", "x") +
                  undated.substr(0, 15) + LogLine('=', "05 Mar 13:00:00", "OPUS", "y") +
                  undated.substr(0, 15) + LogLine('=', "05 Mar 10:00:00", "OPUS", "z"));
  ScanLog(1);
  EXPECT_EQ(term.output,
            "Scanning: TORVEL.LOG starting at: 5/3-2026  12:00:00\n"
            "-    16\r+    32\r-    48\r\n\n");
}

TEST_F(LogScanner, FirstScanAndLogsWithoutDatedLines) {
  struct Case {
    std::string data;
    std::string output;
  } cases[] = {
      {"", "Scanning: TORVEL.LOG starting at: The beginning\n\n\n"},
      {"no date here\r\n= 05 Xyz 11:00:00 OPUS DL-Z A.ZIP\r\n",
       "Scanning: TORVEL.LOG starting at: The beginning\n\n\n"},
  };
  for (const Case& c : cases) {
    term.output.clear();
    Notepad.ResumeStamps[0] = 0;
    fs.add_file("/c/LOGS/TORVEL.LOG", c.data);
    ScanLog(1);
    EXPECT_EQ(term.output, c.output);
    EXPECT_EQ(Notepad.ResumeStamps[0], 0u);
    EXPECT_TRUE(NoDownloads());
  }
}

TEST_F(LogScanner, MissingLogKeepsTheResumeStamp) {
  Notepad.ResumeStamps[0] = 12345;
  ScanLog(1);
  EXPECT_EQ(term.output, "The logfile: C:\\LOGS\\TORVEL.LOG does not exist\n\n");
  EXPECT_EQ(Notepad.ResumeStamps[0], 12345u);
  EXPECT_FALSE(LogReadFailed);
}

// A log that is there but cannot be opened is no missing log: the run is
// told it failed, and the next one counts the log from the same stamp.
TEST_F(LogScanner, LogThatCannotBeOpenedIsAFailureAndKeepsTheResumeStamp) {
  fs.add_file("/c/LOGS/TORVEL.LOG", LogLine('+', "20 Jan 10:02:40", "TORVEL", "Sent-Z X.ZIP"));
  fs.fail_nth(host::MemFileSystem::Op::kOpen, 1, host::Err::kIo);
  Notepad.ResumeStamps[0] = 12345;
  ScanLog(1);
  EXPECT_EQ(term.output,
            "Can't open the logfile: C:\\LOGS\\TORVEL.LOG - it is counted next run\n\n");
  EXPECT_EQ(Notepad.ResumeStamps[0], 12345u);
  EXPECT_TRUE(LogReadFailed);
  EXPECT_TRUE(NoDownloads());
}

TEST_F(LogScanner, LastYearsMonthIsThisYearsAndStampsPast2038Compare) {
  clock.time = host::DateTime{2040, 6, 20, 12, 0, 0};
  Notepad.ResumeStamps[0] = DateTimeToEpoch(2040, 6, 1, 0, 0, 0);  // beyond the signed range
  fs.add_file("/c/LOGS/TORVEL.LOG",
              LogLine('=', "31 May 23:59:59", "OPUS", "DL-Z C:\\A\\OLD.ZIP") +
                  LogLine('=', "20 Jun 09:00:00", "OPUS", "DL-Z C:\\A\\NEW.ZIP") +
                  LogLine('=', "21 Jun 09:00:00", "OPUS", "DL-Z C:\\A\\JUNE.ZIP"));  // 2040 too
  ScanLog(1);
  EXPECT_EQ(Downloads(), (std::vector<std::string>{"C:\\A\\|NEW.ZIP x1", "C:\\A\\|JUNE.ZIP x1"}));
  EXPECT_EQ(Notepad.ResumeStamps[0], DateTimeToEpoch(2040, 6, 21, 9, 0, 0));
}

TEST_F(LogScanner, MemoryShortageEndsTheScanAfterThatLine) {
  // Sixty downloads of one file, then a second file for which memory runs
  // short; read by one thread and by several in small pieces.
  std::string log;
  for (int i = 0; i < 60; ++i) {
    char date[32];
    std::snprintf(date, sizeof date, "01 Mar 10:%02d:00", i);
    log += LogLine('=', date, "OPUS", "DL-Z C:\\A\\1.ZIP");
  }
  log += LogLine('=', "01 Mar 11:00:00", "OPUS", "DL-Z C:\\A\\2.ZIP") +
         LogLine('=', "01 Mar 12:00:00", "OPUS", "DL-Z C:\\A\\3.ZIP");
  fs.add_file("/c/LOGS/TORVEL.LOG", log);
  for (int threads : {0, 3}) {
    SCOPED_TRACE(threads);
    TuneLogScan(threads, threads ? 1024 : 0, 100, 0);
    ClearDownloads();
    LimitDownloadPairs(1);
    Notepad.ResumeStamps[0] = 0;
    term.output.clear();
    ScanLog(1);
    EXPECT_EQ(Downloads(), std::vector<std::string>{"C:\\A\\|1.ZIP x60"});
    EXPECT_EQ(Notepad.ResumeStamps[0], Stamp(3, 1, 11, 0, 0));  // the next run goes on behind it
    EXPECT_NE(term.output.find("+    61\r\n\n"), std::string::npos) << term.output;
  }
}

// A log of 300 lines (two kinds of line length), a download every third line,
// a minute apart.
std::string LogOfDownloads() {
  std::string log;
  for (int i = 0; i < 300; ++i) {
    char date[32];
    std::snprintf(date, sizeof date, "01 Mar %02d:%02d:00", 10 + i / 60, i % 60);
    log += i % 3 ? LogLine('*', date, "TORVEL", "Caller" + std::string(i % 2 * 40, '.'))
                 : LogLine('=', date, "OPUS", "DL-Z C:\\A\\" + std::to_string(i) + ".ZIP");
  }
  return log;
}

TEST_F(LogScanner, ReadErrorEndsTheScanAtTheLastWholeLineAndTheNextRunCountsTheRest) {
  const std::string log = LogOfDownloads();
  fs.add_file("/c/LOGS/TORVEL.LOG", log);
  const auto clean = [&](EpochSeconds resume) {
    ClearDownloads();
    Notepad.ResumeStamps[0] = resume;
    ScanLog(1);
    return std::make_pair(Downloads(), Notepad.ResumeStamps[0]);
  };
  // A bad spot of the disk: at the start, inside the first line, right behind
  // an LF, inside a line, and far into the log; read by one thread, and by
  // workers in small batches and pieces.
  const size_t line = log.find('\n') + 1;
  for (const int workers : {0, 3}) {
    for (const uint64_t bad :
         {size_t{0}, size_t{5}, line, line + 30, log.size() / 2 + 7, log.size() - 3}) {
      for (const EpochSeconds resume : {EpochSeconds{0}, Stamp(3, 1, 12, 0, 0)}) {
        SCOPED_TRACE("workers " + std::to_string(workers) + ", bad from " + std::to_string(bad) +
                     ", resume " + std::to_string(resume));
        TuneLogScan(workers, workers ? 1024 : 0, 100, 0);
        const auto once = clean(resume);
        // The lines read whole in front of the bad spot, as the block reader
        // reads them.
        const std::string whole = log.substr(0, log.rfind('\n', bad == 0 ? 0 : bad - 1) + 1);
        fs.add_file("/c/LOGS/SHORT.LOG", bad == 0 ? "" : whole);
        LogSlots[1] = "C:\\LOGS\\SHORT.LOG";
        ClearDownloads();
        Notepad.ResumeStamps[1] = resume;
        ScanLog(2);
        const std::vector<std::string> before_error = Downloads();
        const EpochSeconds short_stamp = Notepad.ResumeStamps[1];

        ClearDownloads();
        term.output.clear();
        LogReadFailed = false;
        Notepad.ResumeStamps[0] = resume;
        fs.fail_reads_from(bad);
        ScanLog(1);
        fs.clear_faults();
        EXPECT_EQ(Downloads(), before_error);
        const EpochSeconds kept = short_stamp > resume ? short_stamp : resume;
        EXPECT_EQ(Notepad.ResumeStamps[0], kept);
        EXPECT_TRUE(LogReadFailed);
        EXPECT_NE(term.output.find("\nRead error in the logfile: C:\\LOGS\\TORVEL.LOG - the rest "
                                   "is counted next run\n\n"),
                  std::string::npos)
            << term.output;
        EXPECT_FALSE(io::io_pending());
        EXPECT_EQ(fs.open_handles(), 0);

        // The next run, without the error, counts every download once.
        ScanLog(1);
        EXPECT_EQ(Downloads(), once.first);
        EXPECT_EQ(Notepad.ResumeStamps[0], once.second);
      }
    }
  }
}

TEST_F(LogScanner, FailedSizeQueryIsAReadFailureNotAnEmptyLog) {
  const std::string log = LogOfDownloads();
  fs.add_file("/c/LOGS/TORVEL.LOG", log);
  const EpochSeconds resume = Stamp(3, 1, 12, 0, 0);
  // Read by one thread (the workers' scan looks at the size and leaves the
  // small log to it), or by workers. The queries before any line is read
  // fail, or the one behind the last line, when the buffer is used up.
  struct Case {
    size_t workers;
    uint64_t smallest_log;
    int failing_query;
    EpochSeconds stamp;
    size_t downloads;
  } cases[] = {
      {1, UINT64_MAX, 1, resume, 0},
      {1, UINT64_MAX, 2, resume, 0},
      {1, UINT64_MAX, 3, Stamp(3, 1, 14, 59, 0), 59},
      {3, 0, 1, resume, 0},
      {3, 0, 2, Stamp(3, 1, 14, 59, 0), 59},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("workers " + std::to_string(c.workers) + ", query " +
                 std::to_string(c.failing_query));
    TuneLogScan(c.workers, 1024, 100, c.smallest_log);
    ClearDownloads();
    LogReadFailed = false;
    Notepad.ResumeStamps[0] = resume;
    fs.fail_nth(host::MemFileSystem::Op::kSize, c.failing_query);
    ScanLog(1);
    fs.clear_faults();
    EXPECT_EQ(Notepad.ResumeStamps[0], c.stamp);
    EXPECT_EQ(Downloads().size(), c.downloads);
    EXPECT_TRUE(LogReadFailed);
    EXPECT_FALSE(io::io_pending());
  }
}

// The scan as the block reader gives it, line by line: the downloads as
// "DIR|FILE" texts in the order of the lines, the resume stamp and the final
// count.
struct ReferenceScan {
  std::vector<std::string> downloads;
  EpochSeconds resume = 0;
  std::string final_count;
};

ReferenceScan ScanByBlocks(const std::string& data, EpochSeconds resume,
                           const host::DateTime& today) {
  ReferenceScan r;
  uint32_t number = 1;
  for (const std::string& line : ReferenceLines(data)) {
    const EpochSeconds stamp = line.size() >= 17 ? ParseLogDate(line.substr(2, 15), today) : 0;
    if (stamp != 0) {
      r.resume = stamp;
      char count[16];
      std::snprintf(count, sizeof count, "%c%6u", stamp > resume ? '+' : '-', number);
      r.final_count = count;
      LoggedDownload d;
      if (stamp > resume && FindDownload(line, Settings.ExcludedPath, &d)) {
        r.downloads.push_back(std::string(d.Directory) + "|" +
                              std::string(d.FileName, d.FileNameLength));
      }
    }
    ++number;
  }
  return r;
}

TEST_F(LogScanner, ScanMatchesTheBlockReaderLineByLine) {
  // Download lines of the three forms and their near misses, undated lines,
  // CR-only ends, stray CRs and lines beyond a block, in random order.
  std::mt19937 rng(5);
  const auto any = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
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
  };
  Settings.ExcludedPath = "D:\\OUT";
  const host::DateTime today{2026, 3, 9, 12, 0, 0};
  clock.time = today;
  // Every form of the line masks that this processor runs takes its share of
  // the rounds, each read by one thread and by several threads in small
  // batches and pieces.
  for (int round = 0; round < 360; ++round) {
    const LineMaskKind kind = static_cast<LineMaskKind>(round % 3);
    if (!UseLineMasks(kind)) continue;  // not on this processor
    if (round / 9 % 2) {
      TuneLogScan(1 + any(4), 1024 + any(16384), 1 + any(2048), 0);
    } else {
      TuneLogScan(0, 0, 0, 0);
    }
    std::string data;
    int day = 1, second = 0;
    const int lines = any(4000);  // up to about two buffers
    for (int i = 0; i < lines; ++i) {
      char date[32], line[320];
      second += any(400);
      if (any(50) == 0) day = 1 + any(9);  // dates also go back
      std::snprintf(date, sizeof date, "%02d Mar %02d:%02d:%02d", day, second / 3600 % 25,
                    second / 60 % 60, second % 60);
      std::snprintf(line, sizeof line, pieces[any(12)], date, any(30));
      data += line;
      const int end = any(40);
      if (end == 0) data += std::string(any(300), 'x');  // a long line
      data += end == 1 ? "\r" : end == 2 ? "\n" : end == 3 ? "\r\r\n" : "\r\n";
      if (any(100) == 0) data += "\n";
    }
    const EpochSeconds resume =
        round / 3 % 3 ? DateTimeToEpoch(2026, 3, 1 + any(9), any(24), 0, 0) : 0;
    const ReferenceScan want = ScanByBlocks(data, resume, today);
    std::vector<std::string> want_list;  // the same downloads, as the list keeps them
    ClearDownloads();
    for (const std::string& d : want.downloads) {
      const size_t bar = d.find('|');
      AddDownload(d.substr(0, bar), d.substr(bar + 1));
    }
    want_list = Downloads();

    ClearDownloads();
    fs.add_file("/c/LOGS/TORVEL.LOG", data);
    Notepad.ResumeStamps[0] = resume;
    term.output.clear();
    ScanLog(1);
    ASSERT_EQ(Downloads(), want_list) << "round " << round;
    ASSERT_EQ(Notepad.ResumeStamps[0], want.resume) << "round " << round;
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
      const int h = open("/c/LOGS/TORVEL.LOG", true, &e);
      write_at(h, size(h, &e), appended.data(), appended.size(), &e);
      close(h, &e);
    }
    return got;
  }
  std::string appended;
  bool grown = false;
};

TEST_F(LogScanner, LinesAppendedDuringTheScanAreRead) {
  // Appended while the first batch is read, by one thread and by several.
  for (int threads : {0, 2}) {
    SCOPED_TRACE(threads);
    TuneLogScan(threads, threads ? 1024 : 0, 64, 0);
    GrowingLogFs growing;
    growing.add_dir("/bbs");
    growing.set_current_dir("/bbs");
    std::string log;
    for (int i = 0; i < 40; ++i)
      log += LogLine('=', "01 Mar 10:00:00", "OPUS", "DL-Z C:\\A\\1.ZIP");
    growing.add_file("/c/LOGS/TORVEL.LOG", log);
    growing.appended = LogLine('=', "01 Mar 11:00:00", "OPUS", "DL-Z C:\\A\\LATE.ZIP");
    host::set_filesystem(&growing);
    ClearDownloads();
    Notepad.ResumeStamps[0] = 0;
    ScanLog(1);
    host::set_filesystem(&fs);
    EXPECT_TRUE(growing.grown);
    EXPECT_EQ(Downloads(), (std::vector<std::string>{"C:\\A\\|1.ZIP x40", "C:\\A\\|LATE.ZIP x1"}));
    EXPECT_EQ(Notepad.ResumeStamps[0], Stamp(3, 1, 11, 0, 0));
  }
}

}  // namespace
