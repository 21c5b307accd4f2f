// tordlc with each file call of a run failing in turn (an I/O error, and a
// full disk where the call writes), over a BBS of several areas (one list
// spelled in other letter case than the log names it) with a notepad from an
// earlier run and no journal: every list whole, old or new, the notepad and
// the hint file whole, all with their owner and mode (on Windows their
// attributes) and their spelling, and a rerun leaves exactly one clean run's
// counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/testing/call_sweep.h"
#include "host/testing/process.h"
#include "host/testing/small_bbs.h"
#include "tordlc/test_hints.h"

namespace {

using testing_support::ScratchDir;

testing_support::RunOptions Options(const ScratchDir& dir) {
  testing_support::RunOptions options;
  options.cwd = dir.at("c/BBS");
  options.env = {{"DOSDRIVE_C", dir.at("c")}, {"DOSDRIVE_D", dir.at("d")}};
  return options;
}

// The BBS after a first run, with new downloads in both logs.
void MakeBbs(const ScratchDir& dir) {
  dir.write("c/BBS/TORVEL.CFG", TaskConfigRecord("C:\\BBS\\TORVEL.LOG"));
  dir.write("c/BBS/TORVEL01.CFG", TaskConfigRecord("C:\\BBS\\OPUS.LOG"));
  const std::string list = "ONE.ZIP  [  4] First file\r\nTWO.ZIP Second file\r\n; a comment\r\n";
  dir.write("d/FILES/UTIL/FILES.BBS", list);
  dir.write("d/FILES/TEXT/FILES.BBS", list + "THREE.ZIP Third\r\n");
  dir.write("d/FILES/Games/Files.Bbs", "one.zip Blocks\nTWO.ZIP\tShooter\n");
  std::string torvel, opus;
  for (const char* area : {"UTIL", "GAMES", "TEXT"}) {
    torvel += std::string("+ 20 Jan 10:02:40 TORVEL Sent-Z D:\\FILES\\") + area + "\\ONE.ZIP\r\n";
    opus += std::string("= 20 Jan 11:15:40 OPUS DL-Z D:\\FILES\\") + area + "\\TWO.ZIP\n";
  }
  dir.write("c/BBS/TORVEL.LOG", torvel);
  dir.write("c/BBS/OPUS.LOG", opus);
  ASSERT_EQ(testing_support::run_program("tordlc", {"00", "01"}, Options(dir)).exit_code, 0);
  torvel += "+ 21 Jan 08:01:10 TORVEL Sent-Z D:\\FILES\\TEXT\\THREE.ZIP\r\n";
  torvel += "+ 21 Jan 08:02:10 TORVEL Sent-Z D:\\FILES\\GAMES\\ONE.ZIP\r\n";
  opus += "= 21 Jan 09:12:00 OPUS DL-Z d:\\files\\util\\two.zip\n";
  dir.write("c/BBS/TORVEL.LOG", torvel);
  dir.write("c/BBS/OPUS.LOG", opus);
}

TEST(TordlcSweepTest, EachFileCallFailingLeavesWholeFilesAndTheRerunCountsOnce) {
  ScratchDir bbs;
  MakeBbs(bbs);
  ASSERT_TRUE(bbs.exists("c/BBS/TORDLC.DAT"));
  testing_support::CallSweep sweep;
  sweep.program = "tordlc";
  sweep.args = {"00", "01"};
  sweep.cwd = "c/BBS";
  sweep.drives = {{"DOSDRIVE_C", "c"}, {"DOSDRIVE_D", "d"}};
  // Copied entry by entry: the C++ library of mingw-w64 refuses to copy a
  // directory tree onto a directory that exists.
  sweep.make = [&bbs](const ScratchDir& dir) {
    for (const auto& [rel, bytes] : bbs.files()) {
      if (bytes == "<dir>") {
        dir.mkdir(rel);
      } else {
        dir.write(rel, bytes);
      }
    }
  };
  // The notepad's first stamp is the start of the run, which the hint file's
  // hashes hold too. A hint file that cannot be made of a log (its read
  // failed) is left unset for that slot, and the next run reads that log
  // from its start: what counts of a hint file is that it is whole (the lists
  // after the rerun show that every download counted once).
  sweep.stable = [](const std::string& path, const std::string& bytes) {
    if (path == "c/BBS/TORDLC.HNT" && WholeHints(bytes)) return std::string("a hint file");
    return path == "c/BBS/TORDLC.DAT" && bytes.size() == 1024 ? bytes.substr(4) : bytes;
  };
  // A log that cannot be read to its end keeps its slot's stamp while the
  // other slots move on: the notepad is whole, and the rerun shows that it
  // counts every download once.
  sweep.whole = [](const std::string& path, const std::string& old, const std::string& now,
                   const std::string& clean) {
    if (path == "c/BBS/TORDLC.HNT") return WholeHints(now);
    return path == "c/BBS/TORDLC.DAT" ? now.size() == 1024 : now == old || now == clean;
  };
  sweep.may_stay = {"c/BBS/TORDLC.JNL"};
  EXPECT_GT(testing_support::RunCallSweep(sweep).calls, 50);
}

}  // namespace
