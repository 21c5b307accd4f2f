// Whole runs of the built tordlc over a scratch BBS reached through the drive
// table: the rewritten lists are compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "common/counted_string.h"
#include "host/testing/process.h"
#include "host/testing/scratch.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

// A task configuration record with the fields the counter reads.
std::string Config(const std::string& log, const std::string& excluded = "") {
  std::string record(10240, '\0');
  auto* rec = reinterpret_cast<uint8_t*>(record.data());
  rec[0] = 4;
  CountedString<79>::store(rec, 162, excluded);
  CountedString<79>::store(rec, 482, log);
  rec[9021] = '[';
  rec[9022] = ']';
  rec[9028] = 3;
  return record;
}

const char kUtilBefore[] =
    "ARC.EXE  [ 12] The archiver\r\n"
    "list.zip\tFile viewer\r\n"
    "; comment [  1] stays\r\n"
    "EDITS.ZIP    [  3] Editor\r\n";
const char kGamesBefore[] = "BOOM.ZIP Shooter\nBLOCKS.ZIP Blocks\n";

class TordlcRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("c/BBS/TORVEL.CFG", Config("C:\\BBS\\TORVEL.LOG", "C:\\BBS\\OUTBOUND"));
    dir.write("c/BBS/TORVEL01.CFG", Config("C:\\BBS\\OPUS.LOG"));
    dir.write("c/BBS/TORVEL.LOG",
              "+ 20 Jan 10:02:40 TORVEL Sent-Z D:\\FILES\\UTIL\\ARC.EXE\r\n"
              "+ 20 Jan 10:03:15 TORVEL Sent-Z C:\\BBS\\OUTBOUND\\0001.PKT\r\n"
              "+ 20 Jan 10:04:00 TORVEL Sent-Z D:\\FILES\\GAMES\\BOOM.ZIP\r\n");
    dir.write("c/BBS/OPUS.LOG",
              "= 20 Jan 11:15:40 OPUS DL-Z D:\\FILES\\UTIL\\LIST.ZIP\n"
              "= 20 Jan 11:16:00 OPUS DL-Z D:\\FILES\\UTIL\\ARC.EXE\n");
    dir.write("d/FILES/UTIL/FILES.BBS", kUtilBefore);
    dir.write("d/FILES/GAMES/FILES.BBS", kGamesBefore);
  }

  // A run with its output redirected, or on a terminal (TERM=xterm).
  RunResult Tordlc(bool on_terminal = false) {
    RunOptions options;
    options.cwd = dir.at("c/BBS");
    options.env = {{"DOSDRIVE_C", dir.at("c")}, {"DOSDRIVE_D", dir.at("d")}};
    if (on_terminal) return testing_support::run_on_pty("tordlc", {"00", "01"}, {}, options);
    return testing_support::run_program("tordlc", {"00", "01"}, options);
  }

  void Append(const std::string& rel, const std::string& lines) {
    dir.write(rel, dir.read(rel) + lines);
  }

  ScratchDir dir;
};

const char kUtilAfterFirst[] =
    "ARC.EXE      [ 14] The archiver\r\n"
    "list.zip     [  1] File viewer\r\n"
    "; comment [  1] stays\r\n"
    "EDITS.ZIP    [  3] Editor\r\n";
const char kGamesAfterFirst[] = "BOOM.ZIP     [  1] Shooter\nBLOCKS.ZIP Blocks\n";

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

// In the tally a name that found no line in its list stands out in dark grey
// on a terminal; redirected, the same text comes without an escape sequence.
TEST_F(TordlcRunTest, NameWithoutALineIsDarkGreyOnATerminalOnly) {
  Append("c/BBS/OPUS.LOG", "= 20 Jan 11:17:00 OPUS DL-Z D:\\FILES\\GAMES\\GONE.ZIP\n");
  const RunResult redirected = Tordlc();
  ASSERT_EQ(redirected.exit_code, 0) << redirected.out << redirected.err;
  EXPECT_NE(redirected.out.find("\n  BOOM.ZIP        1   GONE.ZIP        1 \n"), std::string::npos)
      << redirected.out;
  EXPECT_EQ(redirected.out.find('\x1b'), std::string::npos) << redirected.out;

  ASSERT_EQ(unlink(dir.at("c/BBS/TORDLC.DAT").c_str()), 0);  // the same downloads again
  const RunResult screen = Tordlc(true);
  ASSERT_EQ(screen.exit_code, 0) << screen.out;
  EXPECT_NE(
      screen.out.find("\x1b[0;35m  BOOM.ZIP        1 \x1b[0;90m  GONE.ZIP        1 \x1b[0;36m"),
      std::string::npos)
      << screen.out;
}

TEST_F(TordlcRunTest, ReplacedListKeepsItsModeAndNeverFollowsALink) {
  ASSERT_EQ(chmod(dir.at("d/FILES/UTIL/FILES.BBS").c_str(), 0640), 0);
  dir.write("victim.txt", "must stay");
  ASSERT_EQ(symlink(dir.at("victim.txt").c_str(), dir.at("d/FILES/UTIL/FILES.DLC").c_str()), 0);
  RunResult run = Tordlc();
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(dir.read("d/FILES/UTIL/FILES.BBS"), kUtilAfterFirst);
  struct stat st {};
  ASSERT_EQ(lstat(dir.at("d/FILES/UTIL/FILES.BBS").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.read("victim.txt"), "must stay");
}

TEST_F(TordlcRunTest, NotepadThatCannotBeSavedLeavesTheListsForARerun) {
  dir.mkdir("c/BBS/TORDLC.DAT");  // a directory where the notepad should go
  RunResult failed = Tordlc();
  EXPECT_EQ(failed.exit_code, 0);
  EXPECT_NE(failed.out.find("Can't write TORDLC.DAT - Program aborted!"), std::string::npos)
      << failed.out;
  EXPECT_EQ(failed.out.find("Done!"), std::string::npos);
  EXPECT_EQ(dir.read("d/FILES/UTIL/FILES.BBS"), kUtilBefore);
  EXPECT_EQ(dir.read("d/FILES/GAMES/FILES.BBS"), kGamesBefore);

  ASSERT_EQ(rmdir(dir.at("c/BBS/TORDLC.DAT").c_str()), 0);
  RunResult rerun = Tordlc();
  ASSERT_EQ(rerun.exit_code, 0);
  EXPECT_EQ(dir.read("d/FILES/UTIL/FILES.BBS"), kUtilAfterFirst);
  EXPECT_EQ(dir.read("d/FILES/GAMES/FILES.BBS"), kGamesAfterFirst);
}

}  // namespace
