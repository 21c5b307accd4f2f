// Whole runs of the built tordlc over a scratch BBS reached through the drive
// table: the rewritten lists are compared byte for byte.
#include "tordlc/tordlc_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace tordlc_run {
namespace {

TEST_F(TordlcRunTest, TwoRunsCountEachDownloadOnce) {
  RunResult first = Tordlc();
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("Done!"), std::string::npos);
  EXPECT_EQ(dir.read("d/FILES/UTIL/FILES.BBS"), kUtilAfterFirst);
  EXPECT_EQ(dir.read("d/FILES/GAMES/FILES.BBS"), kGamesAfterFirst);
  EXPECT_EQ(dir.read("c/BBS/TORDLC.DAT").size(), 1024u);

  RunResult again = Tordlc();
  ASSERT_EQ(again.exit_code, 0);
  EXPECT_NE(again.out.find("No new downloads found"), std::string::npos);
  EXPECT_EQ(dir.read("d/FILES/UTIL/FILES.BBS"), kUtilAfterFirst);

  Append("c/BBS/TORVEL.LOG", "+ 21 Jan 08:01:10 TORVEL Sent-Z D:\\FILES\\UTIL\\EDITS.ZIP\r\n");
  Append("c/BBS/OPUS.LOG", "= 21 Jan 09:12:00 OPUS DL-Z d:\\files\\games\\blocks.zip\n");
  RunResult third = Tordlc();
  ASSERT_EQ(third.exit_code, 0);
  EXPECT_EQ(dir.read("d/FILES/UTIL/FILES.BBS"),
            "ARC.EXE      [ 14] The archiver\r\n"
            "list.zip     [  1] File viewer\r\n"
            "; comment [  1] stays\r\n"
            "EDITS.ZIP    [  4] Editor\r\n");
  EXPECT_EQ(dir.read("d/FILES/GAMES/FILES.BBS"),
            "BOOM.ZIP     [  1] Shooter\nBLOCKS.ZIP   [  1] Blocks\n");
  for (const char* left : {"d/FILES/UTIL/FILES.DLC", "c/BBS/TORDLC.NEW", "c/BBS/TORDLC.JNL"}) {
    EXPECT_FALSE(dir.exists(left)) << left;
  }
}

// A log whose dates went back (a clock set back) is counted once with the hint
// file; a run without a hint file that holds (gone, damaged, or belonging to a
// notepad that another program changed) reads every log from its start and
// counts by date as before, so the later-dated lines in front count again.
TEST_F(TordlcRunTest, HintFileCountsEachLineOnceAndWithoutItTheRunIsAsBefore) {
  Append("c/BBS/TORVEL.LOG", "+ 19 Jan 09:00:00 TORVEL Sent-Z D:\\FILES\\UTIL\\EDITS.ZIP\r\n");
  struct Case {
    const char* what;
    std::function<void(ScratchDir&)> change;
    bool counted_again;
  } cases[] = {
      {"hint file as the last run left it", [](ScratchDir&) {}, false},
      {"hint file gone",
       [](ScratchDir& d) { ASSERT_EQ(unlink(d.at("c/BBS/TORDLC.HNT").c_str()), 0); }, true},
      {"hint file damaged",
       [](ScratchDir& d) {
         std::string h = d.read("c/BBS/TORDLC.HNT");
         h[40] ^= 1;
         d.write("c/BBS/TORDLC.HNT", h);
       },
       true},
      {"notepad changed by another program",
       [](ScratchDir& d) {
         std::string n = d.read("c/BBS/TORDLC.DAT");
         n[100] ^= 1;  // a reserved byte
         d.write("c/BBS/TORDLC.DAT", n);
       },
       true},
  };
  const std::map<std::string, std::string> bbs = dir.files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [path, bytes] : bbs) {
      if (bytes != "<dir>") dir.write(path, bytes);
    }
    unlink(dir.at("c/BBS/TORDLC.DAT").c_str());
    unlink(dir.at("c/BBS/TORDLC.HNT").c_str());
    ASSERT_EQ(Tordlc().exit_code, 0);
    const std::string util = dir.read("d/FILES/UTIL/FILES.BBS");
    EXPECT_NE(util.find("EDITS.ZIP    [  4]"), std::string::npos) << util;
    c.change(dir);
    const RunResult again = Tordlc();
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(again.out.find("No new downloads found") == std::string::npos, c.counted_again)
        << again.out;
    EXPECT_EQ(dir.read("d/FILES/UTIL/FILES.BBS").find("ARC.EXE      [ 15]") != std::string::npos,
              c.counted_again);
    const RunResult third = Tordlc();  // with the hint file of the run before
    EXPECT_NE(third.out.find("No new downloads found"), std::string::npos) << third.out;
  }
}

TEST_F(TordlcRunTest, NotepadThatCannotBeSavedLeavesTheListsForARerun) {
  dir.mkdir("c/BBS/TORDLC.DAT");  // a directory where the notepad should go
  RunResult failed = Tordlc();
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_NE(failed.out.find("Can't write TORDLC.DAT - Program aborted!"), std::string::npos)
      << failed.out;
  EXPECT_EQ(failed.err, "tordlc: cannot write TORDLC.DAT: access denied\n");
  EXPECT_EQ(failed.out.find("Done!"), std::string::npos);
  EXPECT_EQ(dir.read("d/FILES/UTIL/FILES.BBS"), kUtilBefore);
  EXPECT_EQ(dir.read("d/FILES/GAMES/FILES.BBS"), kGamesBefore);

  ASSERT_EQ(rmdir(dir.at("c/BBS/TORDLC.DAT").c_str()), 0);
  RunResult rerun = Tordlc();
  ASSERT_EQ(rerun.exit_code, 0);
  EXPECT_EQ(dir.read("d/FILES/UTIL/FILES.BBS"), kUtilAfterFirst);
  EXPECT_EQ(dir.read("d/FILES/GAMES/FILES.BBS"), kGamesAfterFirst);
}

// A log named with slashes (DOS takes either separator): the scan shows its
// file name alone, and its downloads count.
TEST_F(TordlcRunTest, ScanningShowsTheFileNameOfALogWrittenWithSlashes) {
  dir.write("c/BBS/TORVEL.CFG", TaskConfigRecord("/BBS/LOGS/TORVEL.LOG"));
  dir.write("c/BBS/LOGS/TORVEL.LOG",
            "+ 20 Jan 10:02:40 TORVEL Sent-Z D:\\FILES\\UTIL\\ARC.EXE\r\n");
  const RunResult r = testing_support::run_program("tordlc", {"00"}, Options());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Scanning: TORVEL.LOG starting at:"), std::string::npos) << r.out;
  const std::string untouched =
      std::string(kUtilBefore).substr(std::strlen("ARC.EXE  [ 12] The archiver\r\n"));
  EXPECT_EQ(dir.read("d/FILES/UTIL/FILES.BBS"), "ARC.EXE      [ 13] The archiver\r\n" + untouched);
}

}  // namespace
}  // namespace tordlc_run
