// The scratch BBS of tordlc's whole runs: two tasks, two logs, two areas on
// drive D:, reached through the drive table.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "host/testing/small_bbs.h"

namespace tordlc_run {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

// Entries differ on purpose: a counter close to the name, a tab and no counter, a comment line
// with brackets, and an entry without downloads.
const char kUtilBefore[] =
    "ARC.EXE  [ 12] The archiver\r\n"
    "list.zip\tFile viewer\r\n"
    "; comment [  1] stays\r\n"
    "EDITS.ZIP    [  3] Editor\r\n";
// Lines end in a bare LF here, in CRLF above; a rewrite must keep each list's own line ends.
const char kGamesBefore[] = "BOOM.ZIP Shooter\nBLOCKS.ZIP Blocks\n";

class TordlcRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("c/BBS/TORVEL.CFG", TaskConfigRecord("C:\\BBS\\TORVEL.LOG", "C:\\BBS\\OUTBOUND"));
    dir.write("c/BBS/TORVEL01.CFG", TaskConfigRecord("C:\\BBS\\OPUS.LOG"));
    // The packet lies in the OUTBOUND directory named in TORVEL.CFG, and neither expected list
    // counts it.
    dir.write("c/BBS/TORVEL.LOG",
              "+ 20 Jan 10:02:40 TORVEL Sent-Z D:\\FILES\\UTIL\\ARC.EXE\r\n"
              "+ 20 Jan 10:03:15 TORVEL Sent-Z C:\\BBS\\OUTBOUND\\0001.PKT\r\n"
              "+ 20 Jan 10:04:00 TORVEL Sent-Z D:\\FILES\\GAMES\\BOOM.ZIP\r\n");
    // LIST.ZIP must match the lower-case list.zip.
    dir.write("c/BBS/OPUS.LOG",
              "= 20 Jan 11:15:40 OPUS DL-Z D:\\FILES\\UTIL\\LIST.ZIP\n"
              "= 20 Jan 11:16:00 OPUS DL-Z D:\\FILES\\UTIL\\ARC.EXE\n");
    dir.write("d/FILES/UTIL/FILES.BBS", kUtilBefore);
    dir.write("d/FILES/GAMES/FILES.BBS", kGamesBefore);
  }

  // The BBS's directory and its two drives.
  RunOptions Options() const {
    RunOptions options;
    options.cwd = dir.at("c/BBS");
    options.env = {{"DOSDRIVE_C", dir.at("c")}, {"DOSDRIVE_D", dir.at("d")}};
    return options;
  }
  // A run of both tasks with its output redirected.
  RunResult Tordlc() { return testing_support::run_program("tordlc", kTasks, Options()); }

  // 00 selects TORVEL.CFG, 01 selects TORVEL01.CFG; their order decides which log slot each uses.
  static inline const std::vector<std::string> kTasks = {"00", "01"};

  // Rewrites the whole file, so lines must bring their own line ends.
  void Append(const std::string& rel, const std::string& lines) {
    dir.write(rel, dir.read(rel) + lines);
  }

  ScratchDir dir;
};

// ARC.EXE appears once in each log, so 12 becomes 14; counted entries get their bracket at column
// 13, counting from 0.
const char kUtilAfterFirst[] =
    "ARC.EXE      [ 14] The archiver\r\n"
    "list.zip     [  1] File viewer\r\n"
    "; comment [  1] stays\r\n"
    "EDITS.ZIP    [  3] Editor\r\n";
// BLOCKS.ZIP has no download and gains no counter.
const char kGamesAfterFirst[] = "BOOM.ZIP     [  1] Shooter\nBLOCKS.ZIP Blocks\n";

}  // namespace tordlc_run
