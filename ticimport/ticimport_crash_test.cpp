// ticimport killed with SIGKILL just before each change it makes to files
// (host/fault_layer.h): TORVEL.TIC is always the old list or the new
// one, whole, and a rerun gives the list of one clean run.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "ticimport/tic_area.h"

namespace ticimport {
namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

std::string Record(const TicAreaRecord& area) {
  const RecordBytes b = EncodeTicArea(area);
  return std::string(b.begin(), b.end());
}

// Neither area is in TIC.CFG, and two records here against four in the new list keep the states
// apart, so a mixture of both matches neither.
const std::string kListBefore = Record({"OLD", "C:\\OLD\\", ""}) + Record({"GONE", "C:\\G\\", ""});

void MakeBbs(const ScratchDir& dir) {
  dir.write("TIC.CFG",
            "; areas\r\nAREA C:\\FILES\\UTIL UTILS\r\n 1:2/3\r\nAREA C:\\FILES\\NEWS NEWS\r\n"
            "AREA C:\\FILES\\GAMES GAMES\r\n 1:2/4\r\n 1:2/5\r\nAREA C:\\FILES\\TEXT TEXT\r\n");
  dir.write("TORVEL.TIC", kListBefore);
}

TEST(TicImportCrashTest, KilledBeforeAnyChangeTheListIsOldOrNew) {
  RunOptions options;
  ScratchDir clean;
  MakeBbs(clean);
  options.cwd = clean.path();
  RunResult counted;
  // This run is not killed and does two jobs: it counts the changes, which bounds the kill
  // numbers, and its TORVEL.TIC is what the later lists are measured against.
  const long changes = testing_support::count_changes("ticimport", {}, options, &counted);
  ASSERT_EQ(counted.exit_code, 0) << counted.out;
  const std::string after = clean.read("TORVEL.TIC");
  ASSERT_EQ(after.size(), 4 * kRecordSize);
  ASSERT_GT(changes, 2);

  const std::vector<long> kills = testing_support::kill_points(changes);
  int left_behind = 0;
  for (const long at : kills) {
    SCOPED_TRACE("killed before change " + std::to_string(at) + " of " + std::to_string(changes));
    // Each kill gets a fresh directory, so that a list or leftover from the kill before cannot
    // hide what this one does.
    ScratchDir dir;
    MakeBbs(dir);
    options.cwd = dir.path();
    const RunResult killed = testing_support::run_killed_at("ticimport", {}, options, at);
    // A run that reaches its end exits with 0 and fails here, which tells of a kill number that
    // was not reached.
    EXPECT_EQ(killed.exit_code, -1) << "not killed: " << killed.out;
    const std::string list = dir.read("TORVEL.TIC");
    EXPECT_TRUE(list == kListBefore || list == after) << list.size() << " bytes";
    // TIC.CFG and TORVEL.TIC make two files; a third is allowed after a kill and is only counted.
    if (dir.files().size() > 2) ++left_behind;  // the unfinished new list

    // The rerun starts among whatever the kill left, so a leftover must neither stop it nor get
    // into the list.
    const RunResult rerun = testing_support::run_program("ticimport", {}, options);
    EXPECT_EQ(rerun.exit_code, 0);
    EXPECT_EQ(dir.read("TORVEL.TIC"), after);
  }
  std::cout << "ticimport: " << changes << " changes in a run; " << kills.size()
            << " kills, the list old or new after each; an unfinished new list beside it after "
            << left_behind << "\n";
}

}  // namespace
}  // namespace ticimport
