// The download counter run as a process in a scratch directory: the banner,
// the usage paths, the configuration messages and the notepad across runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "tordlc/task_config.h"
#include "tordlc/timestamps.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

const std::string kBanner =
    "Torvel Download Counter v 0.62\xCE\x93\n"
    "Rebuilt for modern hosts by the Torvel host tools project, free to use\n\n";
const std::string kUsage =
    "USAGE:   TORDLC {Task}\n\n"
    "EXAMPLE: TORDLC 01 02\n"
    "         Count downloads for task 1 and 2 (use 00 for task 0)\n";

uint32_t Le32At(const std::string& data, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(data[at + i]);
  return v;
}

std::string DatedLine(const std::string& date) {
  return "* " + date + " TORVEL Logon\r\n";
}

class TordlcProgram : public ::testing::Test {
 protected:
  // Runs tordlc in the BBS directory, with drive C: standing for the scratch
  // directory and the clock set to time (if given).
  RunResult Run(const std::vector<std::string>& args, const std::string& time = "") {
    RunOptions options;
    options.cwd = dir.at("bbs");
    options.env["DOSDRIVE_C"] = dir.path();
    options.fake_time = time;
    return testing_support::run_program("tordlc", args, options);
  }
  void WriteConfig(const std::string& name, const std::string& log, uint8_t version = 4) {
    ConfigRecord c;
    c.ConfigVersion = version;
    c.LogFileName = log;
    dir.write("bbs/" + name, EncodeConfigRecord(c));
  }

  ScratchDir dir;
};

TEST_F(TordlcProgram, UsageWithoutArguments) {
  dir.mkdir("bbs");
  const RunResult r = Run({});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner + kUsage);
  EXPECT_FALSE(dir.exists("bbs/TORDLC.DAT"));
}

// A name in a log with a bell and a backspace in it: the tally on the screen
// shows their DOS symbols, and no control byte of the log reaches the terminal.
TEST_F(TordlcProgram, ControlBytesOfLoggedNamesShowAsSymbols) {
  WriteConfig("TORVEL.CFG", "C:\\BBS\\TORVEL.LOG");
  dir.write("bbs/TORVEL.LOG", "+ 20 Jan 10:02:40 TORVEL Sent-Z C:\\FILES\\BE\aP\b.ZIP\r\n");
  dir.write("FILES/FILES.BBS", "ARC.EXE The archiver\r\n");
  const RunResult r = Run({"00"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("  BE\xE2\x80\xA2P\xE2\x97\x98.ZIP       1 "), std::string::npos) << r.out;
  for (const char c : r.out)
    EXPECT_TRUE(c == '\n' || c == '\r' || static_cast<unsigned char>(c) >= 32) << int{c};
  EXPECT_EQ(dir.read("FILES/FILES.BBS"), "ARC.EXE The archiver\r\n");
}

TEST_F(TordlcProgram, UsageAfterRejectedArguments) {
  WriteConfig("TORVEL.CFG", "C:\\LOGS\\T.LOG", 3);
  WriteConfig("TORVEL1.CFG", "C:\\LOGS\\T.LOG");
  chmod(dir.at("bbs/TORVEL1.CFG").c_str(), 0444);  // read-only counts as not found
  dir.write("bbs/TORVEL2.CFG", std::string(100, '\x04'));
  WriteConfig("TORVEL01.CFG", "C:\\LOGS\\T.LOG", 5);
  const RunResult r = Run({"00", "1", "2", "01", "0"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner +
                       "Wrong config file version for: TORVEL.CFG\n"
                       "Torvel config file not found: TORVEL1.CFG\n"
                       "Torvel config file too short: TORVEL2.CFG\n"
                       "Wrong config file version for: TORVEL01.CFG\n"
                       "Torvel config file not found: TORVEL0.CFG\n"
                       "\n" +
                       kUsage);
  EXPECT_FALSE(dir.exists("bbs/TORDLC.DAT"));
  chmod(dir.at("bbs/TORVEL1.CFG").c_str(), 0644);  // a read-only file stops removal on Windows
}

TEST_F(TordlcProgram, FirstRunThenLastSessionWithResumeStampsPerSlot) {
  WriteConfig("TORVEL01.CFG", "C:\\LOGS\\A.LOG");
  WriteConfig("TORVEL02.CFG", "C:\\LOGS\\B.LOG");
  dir.write("LOGS/A.LOG", DatedLine("01 Mar 10:00:00") + DatedLine("02 Mar 11:00:00"));
  dir.write("LOGS/B.LOG", DatedLine("03 Mar 12:00:00") + "no date\r\n");

  // The same log in two slots: each slot keeps a stamp of its own.
  RunResult r = Run({"01", "02", "01"}, "2026-03-10 08:00:00");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner +
                       "First run\n\n"
                       "Scanning: A.LOG starting at: The beginning\n+     2\r\n\n"
                       "Scanning: B.LOG starting at: The beginning\n+     1\r\n\n"
                       "Scanning: A.LOG starting at: The beginning\n+     2\r\n\n"
                       "No new downloads found\n\n"
                       "Done!\n");
  std::string dat = dir.read("bbs/TORDLC.DAT");
  ASSERT_EQ(dat.size(), 1024u);
  EXPECT_EQ(Le32At(dat, 0), DateTimeToEpoch(2026, 3, 10, 8, 0, 0));
  EXPECT_EQ(Le32At(dat, 84), DateTimeToEpoch(2026, 3, 2, 11, 0, 0));
  EXPECT_EQ(Le32At(dat, 168), DateTimeToEpoch(2026, 3, 3, 12, 0, 0));
  EXPECT_EQ(Le32At(dat, 252), DateTimeToEpoch(2026, 3, 2, 11, 0, 0));
  EXPECT_EQ(dat.find_first_not_of('\0', 256), std::string::npos);

  // Tasks in another order: B's log now has slot 1 and starts from A's stamp;
  // slots 2 and 3 keep theirs.
  dir.write("LOGS/B.LOG", DatedLine("03 Mar 12:00:00") + DatedLine("11 Mar 09:00:00"));
  r = Run({"02"}, "2026-03-12 07:05:09");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner +
                       "Last session was 10/3-2026  8:00:00\n\n"
                       "Scanning: B.LOG starting at: 2/3-2026  11:00:00\n+     2\r\n\n"
                       "No new downloads found\n\n"
                       "Done!\n");
  dat = dir.read("bbs/TORDLC.DAT");
  EXPECT_EQ(Le32At(dat, 0), DateTimeToEpoch(2026, 3, 12, 7, 5, 9));
  EXPECT_EQ(Le32At(dat, 84), DateTimeToEpoch(2026, 3, 11, 9, 0, 0));
  EXPECT_EQ(Le32At(dat, 168), DateTimeToEpoch(2026, 3, 3, 12, 0, 0));
}

TEST_F(TordlcProgram, MissingLogAndStampsPast2038) {
  WriteConfig("TORVEL.CFG", "C:\\LOGS\\GONE.LOG");
  WriteConfig("TORVEL1.CFG", "C:\\LOGS\\A.LOG");
  dir.write("LOGS/A.LOG", DatedLine("01 Feb 10:00:00"));
  RunResult r = Run({"00", "1"}, "2040-02-02 00:00:00");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("The logfile: C:\\LOGS\\GONE.LOG does not exist\n\n"), std::string::npos);
  dir.write("LOGS/A.LOG", DatedLine("01 Feb 10:00:00") + DatedLine("02 Feb 12:00:00"));
  r = Run({"00", "1"}, "2040-02-03 00:00:00");
  EXPECT_NE(r.out.find("Last session was 1/2-2040  24:00:00\n"), std::string::npos) << r.out;
  // The stamp of slot 2 lies past 2038: the old line stays old, the new one is new.
  EXPECT_NE(r.out.find("Scanning: A.LOG starting at: 1/2-2040  10:00:00\n+     2\r"),
            std::string::npos)
      << r.out;
  const std::string dat = dir.read("bbs/TORDLC.DAT");
  EXPECT_EQ(Le32At(dat, 84), 0u);  // the missing log's slot keeps the stamp it had
  EXPECT_EQ(Le32At(dat, 168), DateTimeToEpoch(2040, 2, 2, 12, 0, 0));
}

// A status call that fails while a configuration is opened or looked up is
// no missing configuration: the tasks behind it would slide into other log
// slots and read other resume stamps. The run ends before counting instead.
TEST_F(TordlcProgram, AFailedStatusCallNeverMakesAConfigurationMissing) {
  const std::vector<std::string> tasks = {"01", "02", "03"};
  for (const std::string& t : tasks) WriteConfig("TORVEL" + t + ".CFG", "C:\\LOGS\\" + t + ".LOG");
  RunOptions options;
  options.cwd = dir.at("bbs");
  options.env["DOSDRIVE_C"] = dir.path();
  testing_support::CallReport clean;
  const RunResult first =
      testing_support::run_counting_calls("tordlc", tasks, options, dir.path(), 0, EIO, &clean);
  ASSERT_EQ(first.exit_code, 0) << first.out;
  ::unlink(dir.at("bbs/TORDLC.DAT").c_str());
  std::vector<std::string> refused;
  for (size_t k = 1; k <= clean.calls.size(); ++k) {
    if (clean.calls[k - 1] != "stat") continue;
    SCOPED_TRACE("status call " + std::to_string(k));
    testing_support::CallReport report;
    const RunResult r =
        testing_support::run_counting_calls("tordlc", tasks, options, dir.path(), k, EIO, &report);
    EXPECT_EQ(r.out.find("config file not found"), std::string::npos) << r.out;
    for (const std::string& t : tasks) {
      if (r.out.find("Can't read TORVEL" + t + ".CFG - Program aborted!") == std::string::npos) {
        continue;
      }
      refused.push_back(t);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out.find("Scanning"), std::string::npos) << r.out;
      EXPECT_FALSE(dir.exists("bbs/TORDLC.DAT"));
    }
    ::unlink(dir.at("bbs/TORDLC.DAT").c_str());
  }
  for (const std::string& t : tasks) {
    EXPECT_NE(std::find(refused.begin(), refused.end(), t), refused.end()) << t;
  }
}

}  // namespace
