// ticimport with each file call of a run failing in turn (an I/O error, and a
// full disk where the call writes): TORVEL.TIC is the old list or the new one,
// whole, with its owner and mode (on Windows its attributes), and a rerun
// gives one clean run's list.
#include <gtest/gtest.h>

#include <string>

#include "host/testing/call_sweep.h"
#include "ticimport/tic_area.h"

namespace ticimport {
namespace {

std::string Record(const TicAreaRecord& area) {
  const RecordBytes b = EncodeTicArea(area);
  return std::string(b.begin(), b.end());
}

const char kConfig[] =
    "; areas\r\nAREA C:\\FILES\\UTIL UTILS\r\n 1:2/3\r\nAREA C:\\FILES\\NEWS NEWS\r\n"
    "AREA C:\\FILES\\GAMES GAMES\r\n 1:2/4\r\n 1:2/5\r\n";

TEST(TicImportSweepTest, EachFileCallFailingLeavesTheOldOrTheNewList) {
  // The list replaced, and the list made where there was none.
  for (const bool old_list : {true, false}) {
    SCOPED_TRACE(old_list ? "an old list" : "no list yet");
    testing_support::CallSweep sweep;
    sweep.program = "ticimport";
    sweep.cwd = "bbs";
    sweep.drives = {{"DOSDRIVE_C", "c"}};
    sweep.make = [old_list](const testing_support::ScratchDir& dir) {
      dir.mkdir("c/FILES/UTIL");
      dir.write("bbs/TIC.CFG", kConfig);
      if (old_list) dir.write("bbs/TORVEL.TIC", Record({"OLD", "C:\\OLD\\", ""}));
    };
    EXPECT_GT(testing_support::RunCallSweep(sweep).calls, 20);
  }
}

}  // namespace
}  // namespace ticimport
