// Whole runs of the built tordlc on POSIX files: the colours on a terminal,
// and a replaced list's or notepad's owner, mode and links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "host/testing/case_name.h"
#include "tordlc/tordlc_run.h"

namespace tordlc_run {
namespace {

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
  const RunResult screen = testing_support::run_on_pty("tordlc", kTasks, {}, Options());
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
}  // namespace tordlc_run
