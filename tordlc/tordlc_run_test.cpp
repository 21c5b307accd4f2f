// Whole runs of the built tordlc over a scratch BBS reached through the drive
// table: the rewritten lists are compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/counted_string.h"
#include "host/testing/case_name.h"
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

// What becomes of a replaced file, a list or the notepad, with its owner
// 1000:1000 and a mode, plainly, through a symbolic link or with a second
// hard link.
enum class Outcome { kReplaced, kListKept, kRunAborted };
struct ReplaceCase {
  const char* what;
  const char* name;     // the list or the notepad, below the scratch directory
  const char* link_to;  // when set, name is a symbolic link to this file
  bool hard_link;       // the file also has a second name
  unsigned mode;
  Outcome outcome;
};
constexpr char kUtilList[] = "d/FILES/UTIL/FILES.BBS";
constexpr char kNotepad[] = "c/BBS/TORDLC.DAT";
constexpr char kHints[] = "c/BBS/TORDLC.HNT";
const ReplaceCase kReplaceCases[] = {
    {"list 0600", kUtilList, nullptr, false, 0600, Outcome::kReplaced},
    {"list 0640", kUtilList, nullptr, false, 0640, Outcome::kReplaced},
    {"list 0444", kUtilList, nullptr, false, 0444, Outcome::kListKept},
    {"list through a link", kUtilList, "d/LISTS/UTIL.BBS", false, 0640, Outcome::kReplaced},
    {"read-only list through a link", kUtilList, "d/LISTS/UTIL.BBS", false, 0444,
     Outcome::kListKept},
    {"hard-linked list", kUtilList, nullptr, true, 0640, Outcome::kListKept},
    {"notepad 0600", kNotepad, nullptr, false, 0600, Outcome::kReplaced},
    {"notepad 0640", kNotepad, nullptr, false, 0640, Outcome::kReplaced},
    {"notepad through a link", kNotepad, "c/STATE/TORDLC.DAT", false, 0600, Outcome::kReplaced},
    {"notepad 0444", kNotepad, nullptr, false, 0444, Outcome::kRunAborted},
    {"hard-linked notepad", kNotepad, nullptr, true, 0640, Outcome::kRunAborted},
    {"hint file 0640", kHints, nullptr, false, 0640, Outcome::kReplaced},
    {"hint file through a link", kHints, "c/STATE/TORDLC.HNT", false, 0600, Outcome::kReplaced},
    {"hint file 0444", kHints, nullptr, false, 0444, Outcome::kRunAborted},
    {"hard-linked hint file", kHints, nullptr, true, 0640, Outcome::kRunAborted},
};

void PrintTo(const ReplaceCase& c, std::ostream* out) {
  *out << c.what;
}

class ReplaceTest : public TordlcRunTest, public ::testing::WithParamInterface<ReplaceCase> {
 protected:
  // The case's file (real, reached through c.name) with owner 1000:1000 and
  // the case's mode, and its second name when it has one.
  void Plant(const ReplaceCase& c, const std::string& real, const std::string& second) {
    const std::string before = dir.read(c.name);
    if (c.link_to) {
      dir.write(real, before);
      ASSERT_EQ(unlink(dir.at(c.name).c_str()), 0);
      ASSERT_EQ(symlink(dir.at(real).c_str(), dir.at(c.name).c_str()), 0);
    }
    ASSERT_TRUE(testing_support::set_owner_and_mode(dir.at(real), 1000, 1000, c.mode));
    if (c.hard_link) {
      ASSERT_EQ(link(dir.at(real).c_str(), dir.at(second).c_str()), 0);
    }
  }

  // The file after the run: its owner and mode (kept), its link and its
  // second name as they were, and no working file of the run left.
  void ExpectLinksAndOwner(const ReplaceCase& c, const std::string& real, const std::string& second,
                           const std::string& kept) {
    EXPECT_EQ(testing_support::owner_and_mode(dir.at(real)), kept);
    struct stat st {};
    ASSERT_EQ(lstat(dir.at(c.name).c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), c.link_to != nullptr);
    if (c.hard_link) {
      struct stat other {};
      ASSERT_EQ(stat(dir.at(second).c_str(), &other), 0);
      ASSERT_EQ(stat(dir.at(real).c_str(), &st), 0);
      EXPECT_EQ(st.st_ino, other.st_ino) << "the two names are still one file";
    }
    for (const auto& [path, data] : dir.files()) {
      for (const char* working : {"FILES.DLC", "TORDLC.NEW", "TORDLC.NHT", "TORDLC.JNL"}) {
        EXPECT_EQ(path.find(working), std::string::npos) << path;
      }
    }
  }
};

TEST_P(ReplaceTest, ReplacedFileKeepsOwnerModeAndLinksOrIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
  const ReplaceCase& c = GetParam();
  dir.write(kNotepad, std::string(1024, '\0'));  // counts every log from its start
  dir.write(kHints, "no hints");
  const std::string real = c.link_to ? c.link_to : c.name;
  const std::string before = dir.read(c.name);
  const std::string second = "d/SECOND";
  ASSERT_NO_FATAL_FAILURE(Plant(c, real, second));
  char mode[8];
  snprintf(mode, sizeof mode, "%o", c.mode);
  const std::string kept = std::string("1000:1000 ") + mode;

  const RunResult run = Tordlc();
  const bool aborted = c.outcome == Outcome::kRunAborted;
  // A list kept as it is was the sysop's choice; a notepad that cannot be
  // replaced fails the run.
  EXPECT_EQ(run.exit_code, aborted ? 1 : 0) << run.err;
  EXPECT_EQ(run.err.empty(), !aborted) << run.err;
  EXPECT_EQ(run.out.find("Done!") == std::string::npos, aborted) << run.out;
  const std::string name = std::string(c.name).substr(std::string(c.name).rfind('/') + 1);
  if (aborted) {
    EXPECT_NE(run.out.find("Can't write " + name + " - Program aborted!"), std::string::npos);
  }
  const std::string kept_line = c.hard_link ? "FILES.BBS with further links left unchanged in "
                                            : "Read-only FILES.BBS left unchanged in ";
  if (c.outcome == Outcome::kListKept) {
    EXPECT_NE(run.out.find("Processing FILES.BBS in: D:\\FILES\\UTIL\\\n" + kept_line +
                           "D:\\FILES\\UTIL\\\n  ARC.EXE         2 "),
              std::string::npos)
        << run.out;
  }
  EXPECT_EQ(dir.read(c.name) == before, c.outcome != Outcome::kReplaced);
  if (c.name == std::string(kUtilList) && c.outcome == Outcome::kReplaced) {
    EXPECT_EQ(dir.read(c.name), kUtilAfterFirst);
  }
  EXPECT_EQ(dir.read("d/FILES/GAMES/FILES.BBS"), aborted ? kGamesBefore : kGamesAfterFirst);
  ASSERT_NO_FATAL_FAILURE(ExpectLinksAndOwner(c, real, second, kept));
  if (c.outcome != Outcome::kReplaced || c.name == std::string(kUtilList)) return;
  // A run without downloads replaces the notepad and the hint file the same way.
  const RunResult again = Tordlc();
  EXPECT_NE(again.out.find("No new downloads found"), std::string::npos) << again.out;
  EXPECT_EQ(testing_support::owner_and_mode(dir.at(real)), kept);
  struct stat st {};
  ASSERT_EQ(lstat(dir.at(c.name).c_str(), &st), 0);
  EXPECT_EQ(S_ISLNK(st.st_mode), c.link_to != nullptr);
  for (const char* working : {"/TORDLC.NEW", "/TORDLC.NHT", "/TORDLC.JNL"}) {
    EXPECT_FALSE(dir.exists(real.substr(0, real.rfind('/')) + working)) << working;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ReplaceTest, ::testing::ValuesIn(kReplaceCases),
                         testing_support::CaseName<ReplaceCase>);

}  // namespace
