// Two runs of the built tordlc in one BBS at the same time. The first stops
// itself (TORVEL_STOP_AT, host/fault_layer.h) at points before and after it
// took the BBS's lock while the second runs; then it goes on. Every download
// must be counted exactly once, and a second run that finds the BBS held must
// say so, exit with 1 and change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "host/fault_layer.h"
#include "host/host_path.h"
#include "host/testing/background.h"
#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "host/testing/small_bbs.h"

namespace {

using testing_support::BackgroundRun;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

using Files = std::map<std::string, std::string>;

const std::vector<std::string> kTasks = {"00"};
constexpr char kHeldLine[] = "Another run holds this BBS - Program aborted!\n";

// A BBS with downloads in two areas that no run has counted yet.
void MakeBbs(const ScratchDir& dir) {
  dir.write("c/BBS/TORVEL.CFG", TaskConfigRecord("C:\\BBS\\TORVEL.LOG"));
  std::string log;
  for (const char* area : {"UTIL", "GAMES"}) {
    dir.write(std::string("d/FILES/") + area + "/FILES.BBS",
              "ONE.ZIP  [  4] First file\r\nTWO.ZIP Second file\r\n");
    log += std::string("+ 20 Jan 10:02:40 TORVEL Sent-Z D:\\FILES\\") + area + "\\ONE.ZIP\r\n";
    log += std::string("+ 20 Jan 10:03:00 TORVEL Sent-Z D:\\FILES\\") + area + "\\TWO.ZIP\r\n";
  }
  dir.write("c/BBS/TORVEL.LOG", log);
}

// The paths whose contents differ between two trees ("" when none do).
std::string Differences(const Files& a, const Files& b) {
  std::string out;
  for (const auto& [path, bytes] : a) {
    if (!b.count(path) || b.at(path) != bytes) out += path + " ";
  }
  for (const auto& entry : b) {
    if (!a.count(entry.first)) out += entry.first + " ";
  }
  return out;
}

// The BBS's directory as the programs name it on this host.
std::string BbsDir(const ScratchDir& dir) {
  return host::join_path(host::join_path(dir.path(), "c"), "BBS");
}

RunOptions Options(const ScratchDir& dir) {
  RunOptions options;
  options.cwd = dir.at("c/BBS");
  options.env = {{"DOSDRIVE_C", dir.at("c")}, {"DOSDRIVE_D", dir.at("d")}};
  options.fake_time = "2026-01-21 09:00:00";
  return options;
}

// Where a run is stopped: before call `at` of all its file calls.
struct StopPoint {
  std::string what;
  long at;
  bool holds_lock;  // the run has taken the BBS's lock by then
};

class TordlcConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScratchDir clean;
    MakeBbs(clean);
    testing_support::CallReport report;
    const RunResult counted = testing_support::run_counting_calls("tordlc", kTasks, Options(clean),
                                                                  clean.path(), 0, 0, &report);
    ASSERT_EQ(counted.exit_code, 0) << counted.out << counted.err;
    after = clean.files();
    ASSERT_NE(after.at("d/FILES/UTIL/FILES.BBS").find("ONE.ZIP      [  5] First"),
              std::string::npos);
    calls = report.calls;
  }

  static bool Changes(const std::string& call) {
    const host::CallKindInfo* kind = host::kind_named(call);
    return kind != nullptr && kind->changes;
  }

  // The points, among every file call of a clean run: just before the lock
  // is taken, right after it, in the scan (the last read before the first
  // change after the lock), and before the first, a middle and the last
  // change after the lock.
  std::vector<StopPoint> Points() const {
    const auto lock = std::find(calls.begin(), calls.end(), "flock");
    EXPECT_NE(lock, calls.end());
    std::vector<long> changes;
    for (auto c = lock; c != calls.end(); ++c) {
      if (Changes(*c)) changes.push_back(c - calls.begin() + 1);
    }
    EXPECT_GE(changes.size(), 3u);
    const long at_lock = lock - calls.begin() + 1;
    const auto first_change = calls.begin() + changes.front() - 1;
    const auto last_read =
        std::find(std::make_reverse_iterator(first_change), calls.rend(), "read");
    const long at_scan = calls.rend() - last_read;
    EXPECT_GT(at_scan, at_lock);
    return {{"before its lock", at_lock, false},
            {"right after its lock", at_lock + 1, true},
            {"in its scan", at_scan, true},
            {"before its first change", changes.front(), true},
            {"before a middle change", changes[changes.size() / 2], true},
            {"before its last change", changes.back(), true}};
  }

  Files after;  // the files of one clean run
  std::vector<std::string> calls;
};

TEST_F(TordlcConcurrencyTest, TwoRunsAtOnceCountEveryDownloadOnce) {
  for (const StopPoint& p : Points()) {
    SCOPED_TRACE("the first run stopped " + p.what);
    ScratchDir dir;
    MakeBbs(dir);
    BackgroundRun first("tordlc", kTasks, testing_support::stopping_at(Options(dir), p.at, true));
    ASSERT_TRUE(first.wait_stopped());
    const Files before = dir.files();
    const RunResult second = testing_support::run_program("tordlc", kTasks, Options(dir));
    if (p.holds_lock) {
      EXPECT_EQ(second.exit_code, 1) << second.out;
      EXPECT_NE(second.out.find(kHeldLine), std::string::npos) << second.out;
      EXPECT_EQ(second.err, "tordlc: cannot lock " + BbsDir(dir) + ": another run holds the BBS\n");
      EXPECT_EQ(Differences(dir.files(), before), "") << "the second run changed these";
    } else {
      EXPECT_EQ(second.exit_code, 0) << second.out << second.err;
    }
    first.resume();
    const RunResult first_result = first.finish();
    EXPECT_EQ(first_result.exit_code, 0) << first_result.out << first_result.err;
    EXPECT_EQ(Differences(dir.files(), after), "") << "not as after one run";
  }
}

// A run killed while it held the lock leaves no lock behind: the next run
// goes ahead at once and completes or undoes the killed run's update.
TEST_F(TordlcConcurrencyTest, AKilledRunsLockDoesNotHoldUpTheNext) {
  for (const StopPoint& p : Points()) {
    if (!p.holds_lock) continue;
    SCOPED_TRACE("killed " + p.what);
    ScratchDir dir;
    MakeBbs(dir);
    BackgroundRun killed("tordlc", kTasks, testing_support::stopping_at(Options(dir), p.at, true));
    ASSERT_TRUE(killed.wait_stopped());
    killed.kill();
    EXPECT_EQ(killed.finish().exit_code, -1);
    const RunResult next = testing_support::run_program("tordlc", kTasks, Options(dir));
    EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
    EXPECT_EQ(Differences(dir.files(), after), "");
  }
}

// A lock that the host refuses (an I/O error) ends the run the same way.
TEST_F(TordlcConcurrencyTest, ALockTheHostRefusesEndsTheRunBeforeAnyChange) {
  const long at_lock = std::find(calls.begin(), calls.end(), "flock") - calls.begin() + 1;
  ScratchDir dir;
  MakeBbs(dir);
  const Files before = dir.files();
  testing_support::CallReport report;
  const RunResult failed = testing_support::run_counting_calls("tordlc", kTasks, Options(dir),
                                                               dir.path(), at_lock, EIO, &report);
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_NE(failed.out.find("Can't lock the directory of TORDLC.DAT - Program aborted!\n"),
            std::string::npos)
      << failed.out;
  EXPECT_EQ(failed.err, "tordlc: cannot lock " + BbsDir(dir) + ": input/output error\n");
  EXPECT_EQ(Differences(dir.files(), before), "");
}

}  // namespace
