#include "tordlc/log_scanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tordlc/log_scan_fixture.h"

namespace {

using testing_support::HostPath;
using testing_support::LogLine;
using testing_support::ReferenceLines;

class LogScanner : public testing_support::LogScanFixture {};

TEST_F(LogScanner, ScanTakesNewLinesAndStoresTheLastDatedStamp) {
  notepad.ResumeStamps[0] = Stamp(3, 5, 12, 0, 0);
  fs.add_file(HostPath("/c/LOGS/TORVEL.LOG"),
              LogLine('=', "05 Mar 11:00:00", "OPUS", "DL-Z D:\\FILES\\OLD.ZIP") +
                  LogLine('=', "05 Mar 12:00:00", "OPUS", "DL-Z D:\\FILES\\SAME.ZIP") +
                  "undated line\r\n" +
                  LogLine('=', "05 Mar 12:00:01", "OPUS", "DL-Z D:\\FILES\\NEW.ZIP") +
                  LogLine('+', "06 Mar 08:00:00", "TORVEL", "Sent-Z d:\\files\\new.zip") +
                  LogLine('*', "07 Mar 09:00:00", "TORVEL", "Logoff") +
                  LogLine('=', "06 Mar 10:00:00", "MAX", "DL-Z D:\\UP\\B.ZIP") + "junk\r\n");
  Scan(1);
  EXPECT_EQ(Downloads(), (std::vector<std::string>{"D:\\FILES\\|NEW.ZIP x2", "D:\\UP\\|B.ZIP x1"}));
  // The dates went back at the end: the last dated line gives the stamp.
  EXPECT_EQ(notepad.ResumeStamps[0], Stamp(3, 6, 10, 0, 0));
  EXPECT_EQ(term.output,
            "Scanning: TORVEL.LOG starting at: 5/3-2026  12:00:00\n"
            "+     7\r\n\n");
  EXPECT_EQ(console::text_attr() & 0x0F, 3);
}

TEST_F(LogScanner, ProgressShowsOldAndNewLineCounts) {
  term.is_terminal = true;  // every progress line is drawn
  notepad.ResumeStamps[0] = Stamp(3, 5, 12, 0, 0);
  // Undated lines between lines 16, 32 and 48: the console is asked every 16th line.
  const std::string undated(15 * 3, '\n');
  fs.add_file(HostPath("/c/LOGS/TORVEL.LOG"),
              undated.substr(0, 15) + LogLine('=', "05 Mar 11:00:00", "OPUS", "x") +
                  undated.substr(0, 15) + LogLine('=', "05 Mar 13:00:00", "OPUS", "y") +
                  undated.substr(0, 15) + LogLine('=', "05 Mar 10:00:00", "OPUS", "z"));
  Scan(1);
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
    notepad.ResumeStamps[0] = 0;
    fs.add_file(HostPath("/c/LOGS/TORVEL.LOG"), c.data);
    Scan(1);
    EXPECT_EQ(term.output, c.output);
    EXPECT_EQ(notepad.ResumeStamps[0], 0u);
    EXPECT_TRUE(NoDownloads(downloads));
  }
}

TEST_F(LogScanner, MissingLogKeepsTheResumeStamp) {
  notepad.ResumeStamps[0] = 12345;
  Scan(1);
  EXPECT_EQ(term.output, "The logfile: C:\\LOGS\\TORVEL.LOG does not exist\n\n");
  EXPECT_EQ(notepad.ResumeStamps[0], 12345u);
  EXPECT_FALSE(log_read_failed);
}

// A log that is there but cannot be opened is no missing log: the run is
// told it failed, and the next one counts the log from the same stamp.
TEST_F(LogScanner, LogThatCannotBeOpenedIsAFailureAndKeepsTheResumeStamp) {
  fs.add_file(HostPath("/c/LOGS/TORVEL.LOG"),
              LogLine('+', "20 Jan 10:02:40", "TORVEL", "Sent-Z X.ZIP"));
  fs.fail_nth(host::MemFileSystem::Op::kOpen, 1, host::Err::kIo);
  notepad.ResumeStamps[0] = 12345;
  Scan(1);
  EXPECT_EQ(term.output,
            "Can't open the logfile: C:\\LOGS\\TORVEL.LOG - it is counted next run\n\n");
  EXPECT_EQ(notepad.ResumeStamps[0], 12345u);
  EXPECT_TRUE(log_read_failed);
  EXPECT_TRUE(NoDownloads(downloads));
}

TEST_F(LogScanner, LastYearsMonthIsThisYearsAndStampsPast2038Compare) {
  clock.time = host::DateTime{2040, 6, 20, 12, 0, 0};
  notepad.ResumeStamps[0] = DateTimeToEpoch(2040, 6, 1, 0, 0, 0);  // beyond the signed range
  fs.add_file(HostPath("/c/LOGS/TORVEL.LOG"),
              LogLine('=', "31 May 23:59:59", "OPUS", "DL-Z C:\\A\\OLD.ZIP") +
                  LogLine('=', "20 Jun 09:00:00", "OPUS", "DL-Z C:\\A\\NEW.ZIP") +
                  LogLine('=', "21 Jun 09:00:00", "OPUS", "DL-Z C:\\A\\JUNE.ZIP"));  // 2040 too
  Scan(1);
  EXPECT_EQ(Downloads(), (std::vector<std::string>{"C:\\A\\|NEW.ZIP x1", "C:\\A\\|JUNE.ZIP x1"}));
  EXPECT_EQ(notepad.ResumeStamps[0], DateTimeToEpoch(2040, 6, 21, 9, 0, 0));
}

TEST_F(LogScanner, MemoryShortageEndsTheScanAfterThatLine) {
  // Sixty downloads of one file, then files for which memory runs short; read
  // by one thread, and by several in pieces of a line or two and in one piece
  // that holds the whole log (whose pairs the list cannot take at once).
  std::string log;
  for (int i = 0; i < 60; ++i) {
    char date[32];
    std::snprintf(date, sizeof date, "01 Mar 10:%02d:00", i);
    log += LogLine('=', date, "OPUS", "DL-Z C:\\A\\1.ZIP");
  }
  log += LogLine('=', "01 Mar 11:00:00", "OPUS", "DL-Z C:\\A\\2.ZIP") +
         LogLine('=', "01 Mar 12:00:00", "OPUS", "DL-Z C:\\A\\3.ZIP");
  fs.add_file(HostPath("/c/LOGS/TORVEL.LOG"), log);
  struct Case {
    size_t threads, piece_bytes, pairs;
    std::vector<std::string> downloads;
    int hour;  // of the last line taken
    std::string count;
  } cases[] = {
      {0, 0, 1, {"C:\\A\\|1.ZIP x60"}, 11, "+    61\r\n\n"},
      {3, 100, 1, {"C:\\A\\|1.ZIP x60"}, 11, "+    61\r\n\n"},
      {3, 1 << 20, 1, {"C:\\A\\|1.ZIP x60"}, 11, "+    61\r\n\n"},
      {0, 0, 2, {"C:\\A\\|1.ZIP x60", "C:\\A\\|2.ZIP x1"}, 12, "+    62\r\n\n"},
      {3, 100, 2, {"C:\\A\\|1.ZIP x60", "C:\\A\\|2.ZIP x1"}, 12, "+    62\r\n\n"},
      {3, 1 << 20, 2, {"C:\\A\\|1.ZIP x60", "C:\\A\\|2.ZIP x1"}, 12, "+    62\r\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, pieces of " +
                 std::to_string(c.piece_bytes) + ", room for " + std::to_string(c.pairs));
    tuning = TuneLogScan(c.threads, c.piece_bytes, 0);
    ClearDownloads(downloads);
    downloads.PairLimit = c.pairs;
    notepad.ResumeStamps[0] = 0;
    term.output.clear();
    Scan(1);
    EXPECT_EQ(Downloads(), c.downloads);
    // The next run goes on behind the last line taken.
    EXPECT_EQ(notepad.ResumeStamps[0], Stamp(3, 1, c.hour, 0, 0));
    EXPECT_NE(term.output.find(c.count), std::string::npos) << term.output;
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
  fs.add_file(HostPath("/c/LOGS/TORVEL.LOG"), log);
  const auto clean = [&](EpochSeconds resume) {
    ClearDownloads(downloads);
    notepad.ResumeStamps[0] = resume;
    Scan(1);
    return std::make_pair(Downloads(), notepad.ResumeStamps[0]);
  };
  // A bad spot of the disk: at the start, inside the first line, right behind
  // an LF, inside a line, and far into the log; read by one thread, and by
  // workers in small pieces.
  const size_t line = log.find('\n') + 1;
  for (const int workers : {0, 3}) {
    for (const uint64_t bad :
         {size_t{0}, size_t{5}, line, line + 30, log.size() / 2 + 7, log.size() - 3}) {
      for (const EpochSeconds resume : {EpochSeconds{0}, Stamp(3, 1, 12, 0, 0)}) {
        SCOPED_TRACE("workers " + std::to_string(workers) + ", bad from " + std::to_string(bad) +
                     ", resume " + std::to_string(resume));
        tuning = TuneLogScan(workers, workers ? 100 : 0, 0);
        const auto once = clean(resume);
        // The lines read whole in front of the bad spot, as the block reader
        // reads them.
        const std::string whole = log.substr(0, log.rfind('\n', bad == 0 ? 0 : bad - 1) + 1);
        fs.add_file(HostPath("/c/LOGS/SHORT.LOG"), bad == 0 ? "" : whole);
        configs.LogSlots[1] = "C:\\LOGS\\SHORT.LOG";
        ClearDownloads(downloads);
        notepad.ResumeStamps[1] = resume;
        Scan(2);
        const std::vector<std::string> before_error = Downloads();
        const EpochSeconds short_stamp = notepad.ResumeStamps[1];

        ClearDownloads(downloads);
        term.output.clear();
        term.errors.clear();
        log_read_failed = false;
        notepad.ResumeStamps[0] = resume;
        // An earlier failure's reason must not stand for this one's.
        io::set_io_error(io::kAccessDenied);
        io::io_result();
        fs.fail_reads_from(bad);
        Scan(1);
        fs.clear_faults();
        EXPECT_EQ(term.errors, "test: cannot read C:\\LOGS\\TORVEL.LOG: input/output error\n");
        EXPECT_EQ(Downloads(), before_error);
        const EpochSeconds kept = short_stamp > resume ? short_stamp : resume;
        EXPECT_EQ(notepad.ResumeStamps[0], kept);
        EXPECT_TRUE(log_read_failed);
        EXPECT_NE(term.output.find("\nRead error in the logfile: C:\\LOGS\\TORVEL.LOG - the rest "
                                   "is counted next run\n\n"),
                  std::string::npos)
            << term.output;
        EXPECT_FALSE(io::io_pending());
        EXPECT_EQ(fs.open_handles(), 0);

        // The next run, without the error, counts every download once.
        Scan(1);
        EXPECT_EQ(Downloads(), once.first);
        EXPECT_EQ(notepad.ResumeStamps[0], once.second);
      }
    }
  }
}

TEST_F(LogScanner, FailedSizeQueryIsAReadFailureNotAnEmptyLog) {
  const std::string log = LogOfDownloads();
  fs.add_file(HostPath("/c/LOGS/TORVEL.LOG"), log);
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
    tuning = TuneLogScan(c.workers, 100, c.smallest_log);
    ClearDownloads(downloads);
    log_read_failed = false;
    notepad.ResumeStamps[0] = resume;
    fs.fail_nth(host::MemFileSystem::Op::kSize, c.failing_query);
    Scan(1);
    fs.clear_faults();
    EXPECT_EQ(notepad.ResumeStamps[0], c.stamp);
    EXPECT_EQ(Downloads().size(), c.downloads);
    EXPECT_TRUE(log_read_failed);
    EXPECT_FALSE(io::io_pending());
  }
}

}  // namespace
