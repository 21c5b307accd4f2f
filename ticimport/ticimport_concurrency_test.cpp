// Two ticimport runs at the same time in one directory, with different
// configurations. The first stops itself (TORVEL_STOP_AT, host/fault_layer.h)
// before or after it takes the lock of TORVEL.TIC's directory, or just before
// it puts its new list in place, while the second is started; then it goes
// on. The runs take turns: TORVEL.TIC is the whole list of the run that had
// the lock last, and no working file is left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing/background.h"
#include "host/testing/process.h"
#include "host/testing/scratch.h"

namespace {

using testing_support::BackgroundRun;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

const std::vector<std::string> kFirst = {"X.CFG"}, kSecond = {"Y.CFG"};

void MakeBbs(const ScratchDir& dir) {
  dir.write("X.CFG", "AREA C:\\FILES\\UTIL UTILS\r\n 1:2/3\r\nAREA C:\\FILES\\NEWS NEWS\r\n");
  dir.write("Y.CFG", "AREA C:\\FILES\\GAMES GAMES\r\n 1:2/4\r\n");
  dir.write("TORVEL.TIC", std::string(512, 'o'));
}

RunOptions Options(const ScratchDir& dir) {
  RunOptions options;
  options.cwd = dir.path();
  return options;
}

// TORVEL.TIC after a run of that configuration alone.
std::string ListOf(const std::vector<std::string>& args) {
  ScratchDir clean;
  MakeBbs(clean);
  EXPECT_EQ(testing_support::run_program("ticimport", args, Options(clean)).exit_code, 0);
  return clean.read("TORVEL.TIC");
}

struct StopPoint {
  std::string what;
  long at;          // before this call of all the run's file calls
  bool holds_lock;  // the run holds the lock there
};

std::vector<StopPoint> Points() {
  ScratchDir clean;
  MakeBbs(clean);
  testing_support::CallReport report;
  const RunResult run = testing_support::run_counting_calls("ticimport", kFirst, Options(clean),
                                                            clean.path(), 0, 0, &report);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  long lock = 0, rename = 0;
  for (size_t i = 0; i < report.calls.size(); ++i) {
    if (report.calls[i] == "flock" && lock == 0) lock = static_cast<long>(i) + 1;
    if (report.calls[i] == "rename") rename = static_cast<long>(i) + 1;
  }
  EXPECT_GT(lock, 0);
  EXPECT_GT(rename, lock);
  return {{"before its lock", lock, false},
          {"right after its lock", lock + 1, true},
          {"before it puts its list in place", rename, true}};
}

TEST(TicImportConcurrencyTest, TwoRunsAtOnceTakeTurnsAndTheLastListStandsWhole) {
  const std::string first_list = ListOf(kFirst), second_list = ListOf(kSecond);
  ASSERT_NE(first_list, second_list);
  for (const StopPoint& p : Points()) {
    SCOPED_TRACE("the first run stopped " + p.what);
    ScratchDir dir;
    MakeBbs(dir);
    BackgroundRun first("ticimport", kFirst,
                        testing_support::stopping_at(Options(dir), p.at, true));
    ASSERT_TRUE(first.wait_stopped());
    BackgroundRun second("ticimport", kSecond, Options(dir));
    EXPECT_EQ(second.wait_blocked_on_lock(), p.holds_lock);
    first.resume();
    EXPECT_EQ(first.finish().exit_code, 0);
    EXPECT_EQ(second.finish().exit_code, 0);
    // The run that waited for the lock wrote last.
    EXPECT_TRUE(dir.read("TORVEL.TIC") == (p.holds_lock ? second_list : first_list));
    EXPECT_EQ(dir.files().size(), 3u) << "a working file was left";
  }
}

// A run killed while it holds the lock leaves none behind.
TEST(TicImportConcurrencyTest, AKilledRunsLockDoesNotHoldUpTheNext) {
  const StopPoint held = Points()[2];
  ScratchDir dir;
  MakeBbs(dir);
  BackgroundRun killed("ticimport", kFirst,
                       testing_support::stopping_at(Options(dir), held.at, true));
  ASSERT_TRUE(killed.wait_stopped());
  killed.kill();
  EXPECT_EQ(killed.finish().exit_code, -1);
  EXPECT_EQ(testing_support::run_program("ticimport", kSecond, Options(dir)).exit_code, 0);
  EXPECT_TRUE(dir.read("TORVEL.TIC") == ListOf(kSecond));
}

}  // namespace
