// tordlc as a process whose reads and status calls fail one at a time with an
// I/O error (the kill-point library's every-call mode): a log that cannot be
// read to its end is counted up to the error, the run says so and ends with
// exit code 1, and the next run counts the rest of the log exactly once.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "host/testing/small_bbs.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

constexpr int kFiles = 8;
constexpr char kReadError[] =
    "Read error in the logfile: C:\\BBS\\TORVEL.LOG - the rest is counted next run";

RunOptions Options(const ScratchDir& dir);

// A log of more than one read of the scanner's buffer, with a download of
// file k (at most twice) every 500 lines, and a list of those files, after a
// run that counted the first half of the log.
void MakeBbs(const ScratchDir& dir) {
  dir.write("c/BBS/TORVEL.CFG", TaskConfigRecord("C:\\BBS\\TORVEL.LOG"));
  std::string log, list;
  for (int i = 0; i < 6000; ++i) {
    char line[128];
    const int minutes = i / 10;
    if (i % 500 == 0) {
      std::snprintf(line, sizeof line,
                    "+ 20 Jan %02d:%02d:%02d TORVEL Sent-Z C:\\FILES\\F%d.ZIP\r\n", minutes / 60,
                    minutes % 60, i % 10, i / 500 % kFiles);
    } else {
      std::snprintf(line, sizeof line, "* 20 Jan %02d:%02d:%02d TORVEL Caller %d %s\r\n",
                    minutes / 60, minutes % 60, i % 10, i, "is online, and the line runs on");
    }
    log += line;
  }
  for (int k = 0; k < kFiles; ++k) list += "F" + std::to_string(k) + ".ZIP A file\r\n";
  const size_t half = log.find("20 Jan 05:00:00");
  dir.write("c/BBS/TORVEL.LOG", log.substr(0, half - 2));
  dir.write("c/FILES/FILES.BBS", list);
  ASSERT_EQ(testing_support::run_program("tordlc", {"00"}, Options(dir)).exit_code, 0);
  dir.write("c/BBS/TORVEL.LOG", log);
}

RunOptions Options(const ScratchDir& dir) {
  RunOptions o;
  o.cwd = dir.at("c/BBS");
  o.env = {{"DOSDRIVE_C", dir.at("c")}};
  o.fake_time = "2026-01-21 12:00:00";
  return o;
}

TEST(TordlcLogRead, FailedReadOrSizeOfTheLogIsToldAndTheRerunCountsTheRestOnce) {
  ScratchDir clean;
  MakeBbs(clean);
  testing_support::CallReport report;
  const RunResult first = testing_support::run_counting_calls("tordlc", {"00"}, Options(clean),
                                                              clean.path(), 0, 0, &report);
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  const std::string counted = clean.read("c/FILES/FILES.BBS");
  ASSERT_NE(counted.find("F0.ZIP       [  2]"), std::string::npos) << counted;

  int told = 0;
  for (size_t at = 1; at <= report.calls.size(); ++at) {
    if (report.calls[at - 1] != "read" && report.calls[at - 1] != "stat") continue;
    ScratchDir dir;
    MakeBbs(dir);
    testing_support::CallReport ignored;
    const RunResult failed = testing_support::run_counting_calls(
        "tordlc", {"00"}, Options(dir), dir.path(), static_cast<long>(at), EIO, &ignored);
    if (failed.out.find(kReadError) == std::string::npos) continue;
    ++told;
    SCOPED_TRACE("call " + std::to_string(at) + " (" + report.calls[at - 1] + ") failed");
    EXPECT_EQ(failed.exit_code, 1) << failed.out << failed.err;
    EXPECT_EQ(failed.err, "tordlc: cannot read C:\\BBS\\TORVEL.LOG: input/output error\n");
    EXPECT_NE(failed.out.find("Done!"), std::string::npos) << failed.out;
    const RunResult rerun = testing_support::run_program("tordlc", {"00"}, Options(dir));
    EXPECT_EQ(rerun.exit_code, 0) << rerun.out << rerun.err;
    EXPECT_EQ(dir.read("c/FILES/FILES.BBS"), counted);
  }
  // The size query and each read of the log.
  EXPECT_GE(told, 3);
}

}  // namespace
