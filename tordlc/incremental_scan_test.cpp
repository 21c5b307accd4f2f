// The scan that starts where the last one stopped (a hint of scan_hints.h):
// on a log that only grows it counts what the scan from the start counts; it
// counts each line once where that scan counts some again; and whenever the
// log is not the same file grown, or the hint does not hold, it is that scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tordlc/log_scan_fixture.h"
#include "tordlc/log_scanner.h"

namespace {

using testing_support::HostPath;
using testing_support::LogLine;

const std::string kLog = HostPath("/c/LOGS/TORVEL.LOG");

// What one scan of slot 1 gave.
struct Scanned {
  std::vector<std::string> downloads;
  EpochSeconds stamp = 0;
  std::string screen;
  bool operator==(const Scanned&) const = default;
};

class IncrementalScan : public testing_support::LogScanFixture {
 protected:
  // Scans slot 1 from its resume stamp stamp, with hint when given; stamp
  // becomes the new one.
  Scanned Scan(EpochSeconds* stamp, LogHint* hint) {
    ClearDownloads(downloads);
    term.output.clear();
    notepad.ResumeStamps[0] = *stamp;
    if (!ScanLog(1, configs, notepad, downloads, tuning, hint)) log_read_failed = true;
    *stamp = notepad.ResumeStamps[0];
    return {Downloads(), *stamp, term.output};
  }
  // A scan from the start, and one from the hint, of the log as it is now:
  // the first is what the program did before hints.
  Scanned Full() { return Scan(&full_stamp, nullptr); }
  Scanned Resumed() { return Scan(&stamp, &hint); }

  EpochSeconds full_stamp = 0, stamp = 0;
  LogHint hint;
};

// A log line of the n-th second from 1 December, 00:00:00 on, some of them
// downloads of Opus, Maximus and Torvel (one from the excluded path), some
// undated, longer than a block, ended by a bare LF or holding a bare CR.
std::string NthLine(int n, std::mt19937& random) {
  char date[48];
  std::snprintf(date, sizeof date, "%02d Dec %02d:%02d:%02d", 1 + n / 86400, n / 3600 % 24,
                n / 60 % 60, n % 60);
  const std::string file = "F" + std::to_string(random() % 7) + ".ZIP";
  switch (random() % 8) {
    case 0:
      return LogLine('=', date, "OPUS", "DL-Z D:\\FILES\\" + file);
    case 1:
      return LogLine('=', date, "MAX", "DL-Z C:\\UP\\" + file);
    case 2:
      return LogLine('+', date, "TORVEL", "Sent-Z D:\\FILES\\A\\" + file);
    case 3:
      return LogLine('+', date, "TORVEL", "Sent-Z D:\\PRIVATE\\" + file);
    case 4:
      return "an undated line\r\n";
    case 5:
      return LogLine('=', date, "OPUS", "DL-Z D:\\" + std::string(300, 'L') + file);
    case 6: {
      std::string lf_only = LogLine('+', date, "TORVEL", "Sent-Z D:\\FILES\\B\\" + file);
      return lf_only.erase(lf_only.size() - 2, 1);
    }
    default:
      return LogLine('*', date, "TORVEL", "Log\roff");
  }
}

// A log that grows between runs by whole lines, and by pieces cut anywhere
// (inside a line, its date, its CR LF, a block): each run counts the
// downloads, and leaves the stamp, of the scan from the start; read by one
// thread, and by several from where the last scan stopped.
TEST_F(IncrementalScan, LogThatOnlyGrowsGivesTheCountsOfTheScanFromTheStart) {
  configs.Settings.ExcludedPath = "D:\\PRIVATE";
  for (const unsigned seed : {1u, 2u, 3u}) {
    const bool whole_lines = seed == 2;
    if (seed == 3) tuning = TuneLogScan(3, 4096, 0);
    SCOPED_TRACE((whole_lines ? "whole lines, seed " : "cut anywhere, seed ") +
                 std::to_string(seed));
    std::mt19937 random(seed);
    std::string all;
    for (int n = 0; n < 400; ++n) all += NthLine(n * 61, random);
    full_stamp = stamp = 0;
    hint = LogHint{};
    std::string log;
    while (log.size() < all.size()) {
      size_t more = random() % (seed == 3 ? 20000 : 3000);
      if (whole_lines) more = all.find('\n', log.size() + more) + 1 - log.size();
      log = all.substr(0, log.size() + more);
      fs.add_file(kLog, log);
      const Scanned full = Full();
      const Scanned resumed = Resumed();
      EXPECT_EQ(resumed.downloads, full.downloads) << log.size() << " bytes";
      EXPECT_EQ(resumed.stamp, full.stamp) << log.size() << " bytes";
      ASSERT_TRUE(hint.Set);
    }
  }
}

// The screen of a resumed scan: the same heading, the log's own line numbers,
// and the count of the last dated line when nothing new came.
TEST_F(IncrementalScan, ResumedScanCountsTheLogsOwnLines) {
  const std::string first = LogLine('=', "05 Dec 10:00:00", "OPUS", "DL-Z D:\\A\\ONE.ZIP") +
                            LogLine('=', "05 Dec 11:00:00", "OPUS", "Logoff") + "undated\r\n";
  fs.add_file(kLog, first);
  EXPECT_EQ(Resumed().screen, "Scanning: TORVEL.LOG starting at: The beginning\n+     2\r\n\n");
  EXPECT_EQ(hint.Offset, first.size());
  EXPECT_EQ(hint.Lines, 3u);
  EXPECT_EQ(Resumed(), (Scanned{{},
                                stamp,
                                "Scanning: TORVEL.LOG starting at: 5/12-2026  "
                                "11:00:00\n-     2\r\n\n"}));
  fs.add_file(kLog, first + LogLine('=', "05 Dec 12:00:00", "MAX", "DL-Z D:\\A\\TWO.ZIP"));
  EXPECT_EQ(Resumed(), (Scanned{{"D:\\A\\|TWO.ZIP x1"},
                                DateTimeToEpoch(2026, 12, 5, 12, 0, 0),
                                "Scanning: TORVEL.LOG starting at: 5/12-2026  11:00:00\n"
                                "+     4\r\n\n"}));
}

// Where the scan from the start counts lines again on every run, the resumed
// scan counts each once: a log whose dates go back (the clock was set back),
// and a log older than a year, whose lines of a month are taken as this year's
// once that month comes round.
TEST_F(IncrementalScan, EachLineCountsOnce) {
  struct Case {
    const char* what;
    host::DateTime first_run, second_run;
    std::string log;
  } cases[] = {
      {"clock set back",
       {2026, 12, 20, 12, 0, 0},
       {2026, 12, 21, 12, 0, 0},
       LogLine('=', "20 Dec 10:00:00", "OPUS", "DL-Z D:\\A\\LATER.ZIP") +
           LogLine('=', "19 Dec 09:00:00", "OPUS", "DL-Z D:\\A\\SET.ZIP")},
      {"a year old",
       {2026, 11, 20, 12, 0, 0},
       {2026, 12, 20, 12, 0, 0},
       LogLine('=', "10 Dec 10:00:00", "OPUS", "DL-Z D:\\A\\OLD.ZIP") +
           LogLine('=', "19 Nov 09:00:00", "OPUS", "DL-Z D:\\A\\NEW.ZIP")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    full_stamp = stamp = 0;
    hint = LogHint{};
    fs.add_file(kLog, c.log);
    clock.time = c.first_run;
    EXPECT_EQ(Full().downloads.size(), 2u);
    EXPECT_EQ(Resumed().downloads.size(), 2u);
    clock.time = c.second_run;
    EXPECT_EQ(Full().downloads.size(), 1u) << "the scan from the start counts one again";
    EXPECT_TRUE(Resumed().downloads.empty());
    fs.add_file(kLog, c.log + LogLine('=', "20 Nov 08:00:00", "MAX", "DL-Z D:\\A\\NEXT.ZIP"));
    EXPECT_EQ(Resumed().downloads, std::vector<std::string>{"D:\\A\\|NEXT.ZIP x1"});
  }
}

// A log that is not the same file grown, or a hint that does not hold, gives
// the scan from the start, which leaves a hint of its own for the next run.
TEST_F(IncrementalScan, OtherLogOrHintFallsBackToTheScanFromTheStart) {
  std::mt19937 random(7);
  std::string log;
  for (int n = 0; n < 200; ++n) log += NthLine(n * 61, random);
  std::string other;
  for (int n = 0; n < 300; ++n) other += NthLine(n * 67, random);
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> log_now;
    std::function<void(LogHint&, EpochSeconds&)> change;
  } cases[] = {
      {"rotated",
       [&](const std::string&) { return other.substr(0, other.find('\n', 2000) + 1); },
       {}},
      {"truncated",
       [](const std::string& l) { return l.substr(0, l.rfind('\n', l.size() - 100) + 1); },
       {}},
      {"rewritten", [](const std::string& l) { return std::string(l).replace(5, 1, "9"); }, {}},
      {"replaced by a longer one", [&](const std::string&) { return other; }, {}},
      {"stale hint", [](const std::string& l) { return l; },
       [](LogHint&, EpochSeconds& s) { s -= 1; }},
      {"damaged hint", [](const std::string& l) { return l; },
       [](LogHint& h, EpochSeconds&) { h.Prefix ^= 1; }},
      {"no hint", [](const std::string& l) { return l; },
       [](LogHint& h, EpochSeconds&) { h = LogHint{}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs.add_file(kLog, log);
    stamp = 0;
    hint = LogHint{};
    Resumed();
    full_stamp = stamp;
    if (c.change) {
      c.change(hint, stamp);
      full_stamp = stamp;
    }
    fs.add_file(kLog, c.log_now(log));
    const Scanned full = Full();
    EXPECT_EQ(Resumed(), full);
    fs.add_file(kLog, c.log_now(log) + LogLine('=', "30 Dec 08:00:00", "MAX", "DL-Z D:\\A\\N.ZIP"));
    EXPECT_EQ(Resumed().downloads, std::vector<std::string>{"D:\\A\\|N.ZIP x1"});
  }
}

// A scan from the start that ends early leaves no hint: the lines behind that
// point may have been counted by date in earlier runs. A resumed scan that
// ends early leaves one at the last line read whole: nothing behind it was
// counted. Either way the next run counts the rest once.
TEST_F(IncrementalScan, ScanThatEndsEarly) {
  const std::string head = LogLine('=', "05 Dec 10:00:00", "OPUS", "DL-Z D:\\A\\ONE.ZIP");
  const std::string tail = LogLine('=', "05 Dec 11:00:00", "OPUS", "DL-Z D:\\A\\TWO.ZIP") +
                           LogLine('=', "05 Dec 12:00:00", "OPUS", "DL-Z D:\\A\\SIX.ZIP");
  for (const bool resumed : {false, true}) {
    SCOPED_TRACE(resumed ? "resumed" : "from the start");
    stamp = 0;
    hint = LogHint{};
    fs.add_file(kLog, head);
    if (resumed) {
      EXPECT_EQ(Resumed().downloads.size(), 1u);
    }
    fs.add_file(kLog, head + tail);
    fs.fail_reads_from(head.size() + tail.size() / 2);
    const Scanned cut = Resumed();
    fs.clear_faults();
    EXPECT_EQ(hint.Set, resumed);
    EXPECT_EQ(cut.downloads.size(), resumed ? 1u : 2u);
    const Scanned rest = Resumed();
    EXPECT_EQ(rest.downloads, std::vector<std::string>{"D:\\A\\|SIX.ZIP x1"});
    EXPECT_TRUE(hint.Set);
  }
  stamp = 0;
  hint = LogHint{};
  downloads.PairLimit = 1;
  EXPECT_EQ(Resumed().downloads.size(), 1u);
  EXPECT_FALSE(hint.Set);
}

// A last line that its writer had not finished (no LF yet) is read again
// when it had no date yet, and not when it had.
TEST_F(IncrementalScan, UnfinishedLastLineIsReadAgainWhileUndated) {
  const std::string head = LogLine('=', "05 Dec 10:00:00", "OPUS", "DL-Z D:\\A\\ONE.ZIP");
  const std::string line = LogLine('=', "05 Dec 11:00:00", "OPUS", "DL-Z D:\\A\\TWO.ZIP");
  fs.add_file(kLog, head + line.substr(0, 10));
  EXPECT_EQ(Resumed().downloads.size(), 1u);
  EXPECT_EQ(hint.Offset, head.size());
  EXPECT_EQ(hint.Lines, 1u);
  fs.add_file(kLog, head + line);
  EXPECT_EQ(Resumed().downloads, std::vector<std::string>{"D:\\A\\|TWO.ZIP x1"});
  EXPECT_EQ(hint.Offset, head.size() + line.size());
}

// A file system on which the writer of the log finishes its last line (and
// adds one more) just when the scan has read to the end of the log.
class FinishedAtTheEndFs : public host::MemFileSystem {
 public:
  int64_t read_at(int handle, uint64_t offset, void* buf, size_t n, host::Err* err) override {
    const int64_t got = MemFileSystem::read_at(handle, offset, buf, n, err);
    if (got == 0 && !rest.empty()) {
      host::Err e;
      const int h = open(kLog, true, &e);
      write_at(h, size(h, &e), rest.data(), rest.size(), &e);
      close(h, &e);
      rest.clear();
    }
    return got;
  }
  std::string rest;
};

// The scan reaches the end of the log inside a line that has no date yet, and
// the rest of it arrives meanwhile: the line is counted once, by a later run,
// whether that run starts from the hint or from the start.
TEST_F(IncrementalScan, LineFinishedWhileTheScanIsAtTheEndIsCountedOnce) {
  const std::string head = LogLine('=', "05 Dec 10:00:00", "OPUS", "DL-Z D:\\A\\ONE.ZIP");
  const std::string line = LogLine('+', "05 Dec 11:00:00", "TORVEL", "Sent-Z D:\\A\\TWO.ZIP");
  const std::string later = LogLine('=', "05 Dec 12:00:00", "OPUS", "DL-Z D:\\A\\SIX.ZIP");
  for (const bool hinted : {true, false}) {
    SCOPED_TRACE(hinted ? "from the hint" : "from the start");
    FinishedAtTheEndFs growing;
    growing.add_dir(HostPath("/c/LOGS"));
    growing.add_file(kLog, head);
    host::set_filesystem(&growing);
    stamp = full_stamp = 0;
    hint = LogHint{};
    const auto run = [&] { return hinted ? Resumed() : Full(); };
    std::vector<std::string> counted = run().downloads;
    growing.add_file(kLog, head + line.substr(0, 5));
    growing.rest = line.substr(5) + later;
    for (int n = 0; n < 2; ++n) {
      for (const std::string& d : run().downloads) counted.push_back(d);
    }
    host::set_filesystem(&fs);
    EXPECT_EQ(counted, (std::vector<std::string>{"D:\\A\\|ONE.ZIP x1", "D:\\A\\|TWO.ZIP x1",
                                                 "D:\\A\\|SIX.ZIP x1"}));
  }
}

// Counts of "DIR|FILE xN" texts, added into totals.
void AddCounts(const std::vector<std::string>& downloads, std::map<std::string, int>* totals) {
  for (const std::string& d : downloads) {
    const size_t x = d.rfind(" x");
    (*totals)[d.substr(0, x)] += std::stoi(d.substr(x + 2));
  }
}

// Logs that grow while they are scanned, cut anywhere (inside a line's date,
// its path, its CR LF, a block): each run finds the next piece written just as
// it reads to the end. Over all the runs every download counts once, as in one
// scan of the whole log, whether the runs start from the hint or from the start.
TEST_F(IncrementalScan, LogThatGrowsWhileItIsScannedCountsEachDownloadOnce) {
  configs.Settings.ExcludedPath = "D:\\PRIVATE";
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    for (const bool hinted : {true, false}) {
      SCOPED_TRACE((hinted ? "from the hint, seed " : "from the start, seed ") +
                   std::to_string(seed));
      std::mt19937 random(seed);
      std::string all;
      for (int n = 0; n < 300; ++n) all += NthLine(n * 61, random);
      FinishedAtTheEndFs growing;
      growing.add_dir(HostPath("/c/LOGS"));
      growing.add_file(kLog, all);
      host::set_filesystem(&growing);
      full_stamp = 0;
      std::map<std::string, int> want, got;
      AddCounts(Full().downloads, &want);
      stamp = full_stamp = 0;
      hint = LogHint{};
      size_t at = random() % 2000;
      growing.add_file(kLog, all.substr(0, at));
      const auto run = [&] { AddCounts((hinted ? Resumed() : Full()).downloads, &got); };
      for (int runs = 0; at < all.size(); ++runs) {
        ASSERT_LT(runs, 2000);
        const size_t next = std::min(all.size(), at + 1 + random() % 2000);
        growing.rest = all.substr(at, next - at);
        at = next;
        run();
      }
      for (int again = 0; again < 3 && !growing.rest.empty(); ++again) run();
      ASSERT_TRUE(growing.rest.empty()) << "no run read to the end of the log";
      run();  // the last piece, written while the run before read it
      host::set_filesystem(&fs);
      EXPECT_EQ(got, want);
    }
  }
}

}  // namespace
