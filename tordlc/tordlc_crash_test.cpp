// The built tordlc killed with SIGKILL just before each change it makes to the
// files of a run (host/fault_layer.h): every FILES.BBS, the notepad and
// the hint file must be whole, as before or as after the run, the hint file
// that of the notepad beside it, and the next run must leave exactly the
// counts of one clean run.
#include "tordlc/tordlc_crash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace tordlc_crash {
namespace {

TEST_F(TordlcCrashTest, KilledBeforeAnyChangeLeavesWholeFilesAndTheRerunCountsOnce) {
  KillBeforeEachChange();
}

// The same points with the change failing instead (an I/O error, a full
// disk), through the host's real file layer: the run tells the failure or
// completes, and the rerun counts every download once.
TEST_F(TordlcCrashTest, EachChangeFailingIsToldAndTheRerunCountsOnce) {
  const long changes = CleanRun();
  long aborted = 0, exactly_once = 0, runs = 0;
  for (const int error_number : {EIO, ENOSPC}) {
    for (long at = 1; at <= changes; ++at) {
      SCOPED_TRACE("change " + std::to_string(at) + " fails with " + std::strerror(error_number));
      ScratchDir dir;
      MakeBbs(dir);
      const Files before = dir.files();
      const RunResult failed =
          testing_support::run_failing_at("tordlc", kTasks, Options(dir), at, error_number);
      // A configuration that cannot be read, a list or notepad that cannot
      // be written: the run is aborted, says so on standard error, and ends
      // with exit status 1.
      const bool told = failed.out.find("- Program aborted!") != std::string::npos;
      EXPECT_TRUE(told || failed.out.find("Done!") != std::string::npos) << failed.out;
      EXPECT_EQ(failed.exit_code, told ? 1 : 0) << failed.out << failed.err;
      EXPECT_EQ(failed.err.rfind("tordlc: cannot ", 0) == 0, told) << failed.err;
      EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), told ? 1 : 0) << failed.err;
      if (told) ++aborted;
      ++runs;
      if (CheckKilledThenRerun(dir, before)) ++exactly_once;
    }
  }
  std::cout << "tordlc: each of " << changes << " changes failed in turn, twice (" << runs
            << " runs): " << aborted << " told as aborted; exactly-once after " << exactly_once
            << "\n";
  EXPECT_EQ(exactly_once, runs);
}

// Kills at moments spread over a longer run, also in the middle of a write:
// TORVEL_CRASH_TIMED_KILLS of them (default 8).
TEST_F(TordlcCrashTest, KilledAtAnyMomentLeavesWholeFilesAndTheRerunCountsOnce) {
  areas.clear();
  for (int i = 0; i < 150; ++i) areas.push_back("AREA" + std::to_string(i));
  lines = 400;
  CleanRun();
  // How long a run takes, start and end of the process included.
  ScratchDir timing;
  MakeBbs(timing);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Tordlc(timing).exit_code, 0);
  const auto run_us = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  const char* setting = std::getenv("TORVEL_CRASH_TIMED_KILLS");
  const long kills = std::max(1L, setting != nullptr ? std::atol(setting) : 8L);
  long killed_runs = 0, exactly_once = 0;
  for (long i = 1; i <= kills; ++i) {
    const long delay_us = static_cast<long>(run_us * i / (kills + 1));
    SCOPED_TRACE("killed after " + std::to_string(delay_us) + " us of " + std::to_string(run_us));
    ScratchDir dir;
    MakeBbs(dir);
    const Files before = dir.files();
    RunOptions options = Options(dir);
    options.kill_after_us = delay_us;
    if (Tordlc(dir, &options).exit_code == -1) ++killed_runs;
    if (CheckKilledThenRerun(dir, before)) ++exactly_once;
  }
  std::cout << "tordlc: a run of " << run_us << " us killed at " << kills << " moments ("
            << killed_runs << " before it ended); exactly-once after " << exactly_once << "\n";
  EXPECT_EQ(exactly_once, kills);
}
}  // namespace
}  // namespace tordlc_crash
