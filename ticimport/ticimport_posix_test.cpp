// The built ticimport on POSIX files: modes, links and owners of the list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/testing/scratch.h"
#include "ticimport/ticimport_run.h"

namespace ticimport {
namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

// A drive without a mapping does not exist; a host path typed on the command
// line is taken as it is.
TEST(TicImportPosixTest, UnmappedDriveIsNamedAndATypedHostPathIsTakenAsItIs) {
  ScratchDir dir;
  RunOptions options = InBbsWithTickConfig(dir);
  // Only C: gets a mapping, so E: in the first run has none, and the message must name the
  // variable that would set it.
  options.env = {{"DOSDRIVE_C", dir.at("c")}};
  const RunResult unmapped = testing_support::run_program("ticimport", {"E:\\TIC.CFG"}, options);
  EXPECT_EQ(unmapped.out, kBannerOut + "Can't find: E:\\TIC.CFG\n\n");
  EXPECT_EQ(unmapped.err,
            "ticimport: drive E: is not mapped (set DOSDRIVE_E)\n"
            "ticimport: cannot open E:\\TIC.CFG: path not found; TORVEL.TIC was left as it was\n");

  // The options are the same, but the path has no drive letter: it reaches the file under c
  // although the run's current directory is bbs.
  const RunResult typed =
      testing_support::run_program("ticimport", {dir.at("c/tick/tic.cfg")}, options);
  EXPECT_EQ(typed.out, kBannerOut + "Area: NEWS\r\n");
}

TEST(TicImportProgramTest, LongerExistingListIsReplacedAndKeepsItsPermissions) {
  ScratchDir dir;
  dir.write("TIC.CFG", "AREA C:\\X ONLY\r\n");
  // The old list is four records long and the new one is a single record, so writing over the old
  // file without shortening it would leave three stale records behind.
  dir.write("TORVEL.TIC", std::string(4 * kRecordSize, '\x41'));
  ASSERT_EQ(chmod(dir.at("TORVEL.TIC").c_str(), 0640), 0);
  const RunResult r = RunTicImport(dir, {});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.read("TORVEL.TIC"), Record({"ONLY", "C:\\X\\", ""}));
  struct stat st {};
  ASSERT_EQ(stat(dir.at("TORVEL.TIC").c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode holds beside the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A rename needs write permission on the directory, not on the file it replaces, so mode 0444
// alone would not stop one; the refusal has to come from a look at the old list itself.
TEST(TicImportProgramTest, ReadOnlyListIsLeftAloneAndTheFailureIsTold) {
  ScratchDir dir;
  ExpectReadOnlyListKept(dir,
                         [](const std::string& list) { ASSERT_EQ(chmod(list.c_str(), 0444), 0); });
}

// The new list keeps the old one's owner, group and mode, is written where a
// link leads (the link stays), and a list with a second hard link is left
// alone: a rename would part the two names.
TEST(TicImportProgramTest, ReplacedListKeepsOwnerModeAndLinks) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
  struct Case {
    const char* what;
    unsigned mode;
    bool through_link, hard_link;
  };
  const Case cases[] = {{"0600", 0600, false, false},
                        {"0640", 0640, false, false},
                        {"through a link", 0640, true, false},
                        {"hard-linked", 0640, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("TIC.CFG", "AREA C:\\X ONLY\r\n");
    // The name that holds the data. With a link, TORVEL.TIC is only a pointer to it, so owner and
    // mode are set and checked on this path.
    const std::string real = c.through_link ? "lists/AREAS.TIC" : "TORVEL.TIC";
    dir.write(real, "old list");
    if (c.through_link) {
      // The target is relative and is resolved from the directory the link stands in, so it leads
      // into this scratch directory wherever the test was started.
      ASSERT_EQ(symlink("lists/AREAS.TIC", dir.at("TORVEL.TIC").c_str()), 0);
    }
    if (c.hard_link) {
      ASSERT_EQ(link(dir.at(real).c_str(), dir.at("SECOND.TIC").c_str()), 0);
    }
    // The test runs as root here, so a new file that kept its maker's owner would show 0:0 and not
    // 1000:1000. Both names of a hard-linked list share one inode, so setting it through one name
    // is enough.
    ASSERT_TRUE(testing_support::set_owner_and_mode(dir.at(real), 1000, 1000, c.mode));
    const RunResult r = RunTicImport(dir, {});
    if (c.hard_link) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err,
                "ticimport: cannot write TORVEL.TIC: it has more than one name (hard links); "
                "TORVEL.TIC was left as it was\n");
      EXPECT_EQ(dir.read("TORVEL.TIC"), "old list");
      EXPECT_EQ(dir.read("SECOND.TIC"), "old list");
      struct stat a {
      }, b{};
      ASSERT_EQ(stat(dir.at("TORVEL.TIC").c_str(), &a), 0);
      ASSERT_EQ(stat(dir.at("SECOND.TIC").c_str(), &b), 0);
      // Equal contents would not prove that the names still belong together; two copies would pass
      // that too. The same inode number does.
      EXPECT_EQ(a.st_ino, b.st_ino);
    } else {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(dir.read("TORVEL.TIC"), Record({"ONLY", "C:\\X\\", ""}));
    }
    char mode[8];
    // The octal text has no leading zero: 0640 becomes "640", and the line to match is "1000:1000
    // 640".
    snprintf(mode, sizeof mode, "%o", c.mode);
    EXPECT_EQ(testing_support::owner_and_mode(dir.at(real)), std::string("1000:1000 ") + mode);
    struct stat st {};
    // lstat looks at the name itself. stat would follow the link and report a regular file, so a
    // kept link could not be told from a replaced one.
    ASSERT_EQ(lstat(dir.at("TORVEL.TIC").c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), c.through_link);
    for (const auto& [path, data] : dir.files()) {
      // The search covers the whole path, so a working file is found beside TORVEL.TIC as well as
      // in lists.
      EXPECT_EQ(path.find("TORVEL.TI$"), std::string::npos) << "left behind: " << path;
    }
  }
}

}  // namespace
}  // namespace ticimport
