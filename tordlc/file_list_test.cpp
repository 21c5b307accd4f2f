// The rewriting of FILES.BBS and the tallies, through the in-memory file
// layer.
#include "tordlc/file_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/strings.h"
#include "host/testing/case_name.h"
#include "tordlc/lists_fixture.h"

namespace {

using host::MemFileSystem;
using testing_support::Download;
using testing_support::HostPath;
using testing_support::ListsFixture;

// ---------------------------------------------------------------------------
// Rewriting one list.

struct ListCase {
  const char* what;
  const char* in;  // FILES.BBS, or nullptr for none
  std::vector<Download> downloads;
  bool all_files;
  std::string out;
};

const std::string kLong = "LONG.ZIP " + std::string(400, 'y');

const ListCase kListCases[] = {
    {"empty list", "", {{"D:\\FILES\\", "FOO.ZIP"}}, false, ""},
    {"raised line",
     "FOO.ZIP  Great game\r\n",
     {{"D:\\FILES\\", "FOO.ZIP", 2}},
     false,
     "FOO.ZIP      [  2] Great game\r\n"},
    {"ctrl-z ends the list",
     "FOO.ZIP x\r\n\x1a"
     "BAR.ZIP y\r\n",
     {{"D:\\FILES\\", "FOO.ZIP"}},
     false,
     "FOO.ZIP      [  1] x\r\n"},
    {"last line without line end",
     "A.ZIP a\r\nFOO.ZIP x",
     {{"D:\\FILES\\", "FOO.ZIP"}},
     false,
     "A.ZIP a\r\nFOO.ZIP      [  1] x\r\n"},
    {"lower-case name keeps its spelling",
     "foo.zip  Cool tool\r\n",
     {{"D:\\FILES\\", "FOO.ZIP", 3}},
     false,
     "foo.zip      [  3] Cool tool\r\n"},
    {"country letters match without regard to case",
     "\x81"
     "BER.ZIP x\r\n",
     {{"D:\\FILES\\",
       "\x9a"
       "BER.ZIP"}},
     false,
     "\x81"
     "BER.ZIP     [  1] x\r\n"},
    {"two lines of one name",
     "FOO.ZIP one\r\n; note\r\nFOO.ZIP  [  4] two\r\n",
     {{"D:\\FILES\\", "FOO.ZIP"}},
     false,
     "FOO.ZIP      [  1] one\r\n; note\r\nFOO.ZIP      [  5] two\r\n"},
    {"tab between name and description",
     "FOO.ZIP\tGreat game\r\n",
     {{"D:\\FILES\\", "FOO.ZIP"}},
     false,
     "FOO.ZIP      [  1] Great game\r\n"},
    {"LF-only lines keep their line ends",
     "BAR.ZIP  y\nFOO.ZIP x\nBAZ.ZIP z",
     {{"D:\\FILES\\", "FOO.ZIP"}},
     false,
     "BAR.ZIP  y\nFOO.ZIP      [  1] x\nBAZ.ZIP z\n"},
    {"lone CR ends a line",
     "BAR.ZIP y\rFOO.ZIP x\r",
     {{"D:\\FILES\\", "FOO.ZIP"}},
     false,
     "BAR.ZIP y\rFOO.ZIP      [  1] x\r"},
    {"long lines are copied whole",
     "FOO.ZIP x\r\nLONG.ZIP yyyy\r\n",
     {{"D:\\FILES\\", "FOO.ZIP"}},
     false,
     "FOO.ZIP      [  1] x\r\nLONG.ZIP yyyy\r\n"},
    {"untouched lines stay byte for byte",
     "BAR.ZIP    odd   spacing  \r\n \x01 indented\r\n-----\r\n\r\nFOO.ZIP x\r\n",
     {{"D:\\FILES\\", "FOO.ZIP"}},
     false,
     "BAR.ZIP    odd   spacing  \r\n \x01 indented\r\n-----\r\n\r\nFOO.ZIP      [  1] x\r\n"},
    {"counter for all files",
     "BAR.ZIP  y\r\n-----\r\nFOO.ZIP x\r\n",
     {{"D:\\FILES\\", "FOO.ZIP"}},
     true,
     "BAR.ZIP      [  0] y\r\n-----\r\nFOO.ZIP      [  1] x\r\n"},
    {"download without a line changes nothing",
     "BAR.ZIP  y\r\n",
     {{"D:\\FILES\\", "GONE.ZIP"}},
     false,
     "BAR.ZIP  y\r\n"},
};

class RewriteTest : public ListsFixture, public ::testing::WithParamInterface<ListCase> {};

TEST_P(RewriteTest, ListIsReplacedWithRaisedCounters) {
  const ListCase& c = GetParam();
  std::string in = c.in, out = c.out;
  if (std::string(c.what) == "long lines are copied whole") {
    in.replace(in.find("LONG.ZIP yyyy"), 13, kLong);
    out.replace(out.find("LONG.ZIP yyyy"), 13, kLong);
  }
  fs.add_file(HostPath("/d/FILES/FILES.BBS"), in);
  settings.CounterForAllFiles = c.all_files;
  Add(c.downloads);
  ASSERT_TRUE(Run());
  EXPECT_EQ(fs.data(HostPath("/d/FILES/FILES.BBS")), out);
  EXPECT_EQ(fs.names(HostPath("/d/FILES")), std::vector<std::string>{"FILES.BBS"})
      << "nothing left behind";
}

INSTANTIATE_TEST_SUITE_P(Lists, RewriteTest, ::testing::ValuesIn(kListCases),
                         testing_support::CaseName<ListCase>);

TEST_F(ListsFixture, MissingListIsReportedAndNothingIsMade) {
  fs.add_dir(HostPath("/d/FILES"));
  Add({{"D:\\FILES\\", "FOO.ZIP", 2}});
  ASSERT_TRUE(Run());
  EXPECT_TRUE(fs.names(HostPath("/d/FILES")).empty());
  EXPECT_EQ(term.output,
            "Processing FILES.BBS in: D:\\FILES\\\n"
            "No FILES.BBS found in D:\\FILES\\\n"
            "  FOO.ZIP         2 \n\n");
}

TEST_F(ListsFixture, ListKeepsTheSpellingOfItsHostName) {
  fs.add_file(HostPath("/d/FILES/files.bbs"), "FOO.ZIP x\r\n");
  Add({{"D:\\FILES\\", "FOO.ZIP"}});
  ASSERT_TRUE(Run());
  EXPECT_EQ(fs.names(HostPath("/d/FILES")), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(fs.data(HostPath("/d/FILES/files.bbs")), "FOO.ZIP      [  1] x\r\n");
}

// A list that must stay as it is is told like a missing one, with its tally;
// nothing is made beside it and the run goes on with the next directory.
TEST_F(ListsFixture, ReadOnlyOrHardLinkedListIsLeftUnchangedAndTold) {
  struct Case {
    const char* what;
    void (*make)(MemFileSystem&);
    const char* line;
  };
  const Case cases[] = {
      {"read-only",
       [](MemFileSystem& m) { m.set_owner_and_mode(HostPath("/d/FILES/FILES.BBS"), 0, 0, 0444); },
       "Read-only FILES.BBS left unchanged in D:\\FILES\\\n"},
      {"hard-linked",
       [](MemFileSystem& m) { m.add_link(HostPath("/d/FILES/FILES.BBS"), HostPath("/d/ALL.BBS")); },
       "FILES.BBS with further links left unchanged in D:\\FILES\\\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemFileSystem disk;
    disk.add_dir(HostPath("/bbs"));
    disk.set_current_dir(HostPath("/bbs"));
    disk.add_file(HostPath("/d/FILES/FILES.BBS"), "FOO.ZIP x\r\n");
    disk.add_file(HostPath("/d/MORE/FILES.BBS"), "BAR.ZIP y\r\n");
    c.make(disk);
    host::set_filesystem(&disk);
    term.output.clear();
    Add({{"D:\\FILES\\", "FOO.ZIP", 2}, {"D:\\MORE\\", "BAR.ZIP"}});
    ASSERT_TRUE(Run());
    EXPECT_EQ(disk.data(HostPath("/d/FILES/FILES.BBS")), "FOO.ZIP x\r\n");
    EXPECT_EQ(disk.names(HostPath("/d/FILES")), std::vector<std::string>{"FILES.BBS"});
    for (const std::string& line : disk.log()) {
      EXPECT_EQ(line.find("create " + host::join_path(HostPath("/d/FILES"), "")), std::string::npos)
          << line;
    }
    EXPECT_EQ(disk.data(HostPath("/d/MORE/FILES.BBS")), "BAR.ZIP      [  1] y\r\n");
    EXPECT_EQ(term.output, std::string("Processing FILES.BBS in: D:\\FILES\\\n") + c.line +
                               "  FOO.ZIP         2 \n\n"
                               "Processing FILES.BBS in: D:\\MORE\\\n"
                               "  BAR.ZIP         1 \n\n");
    host::set_filesystem(&fs);
  }
}

// The new list and the new notepad take the owner, group and mode of the old
// ones; when that cannot be done, nothing of the run takes effect.
TEST_F(ListsFixture, NewFilesKeepOwnerAndModeOrTheRunChangesNothing) {
  fs.add_file(HostPath("/d/FILES/FILES.BBS"), "FOO.ZIP x\r\n");
  fs.set_owner_and_mode(HostPath("/d/FILES/FILES.BBS"), 1000, 1001, 0640);
  fs.add_file(HostPath("/bbs/TORDLC.DAT"), std::string(1024, '\0'));
  fs.set_owner_and_mode(HostPath("/bbs/TORDLC.DAT"), 1000, 1000, 0600);
  const auto status = [&](const std::string& path) {
    host::FileStatus st;
    host::Err err = host::Err::kOk;
    EXPECT_TRUE(fs.status(path, &st, &err));
    return std::to_string(st.owner) + ":" + std::to_string(st.group) + " " +
           std::to_string(st.mode);
  };
  // The first is the list's, the second the notepad's.
  for (int failing : {1, 2}) {
    SCOPED_TRACE("owner and mode #" + std::to_string(failing));
    fs.fail_nth(MemFileSystem::Op::kOwnerAndMode, failing);
    Add({{"D:\\FILES\\", "FOO.ZIP"}});
    std::string failed;
    EXPECT_FALSE(Run(&failed));
    io::io_result();
    EXPECT_EQ(failed, failing == 1 ? "D:\\FILES\\FILES.BBS" : "TORDLC.DAT");
    EXPECT_EQ(fs.data(HostPath("/d/FILES/FILES.BBS")), "FOO.ZIP x\r\n");
    EXPECT_EQ(fs.data(HostPath("/bbs/TORDLC.DAT")), std::string(1024, '\0'));
    EXPECT_EQ(fs.names(HostPath("/d/FILES")), std::vector<std::string>{"FILES.BBS"});
    EXPECT_EQ(fs.names(HostPath("/bbs")), std::vector<std::string>{"TORDLC.DAT"});
    fs.clear_faults();
  }
  Add({{"D:\\FILES\\", "FOO.ZIP"}});
  ASSERT_TRUE(Run());
  EXPECT_EQ(fs.data(HostPath("/d/FILES/FILES.BBS")), "FOO.ZIP      [  1] x\r\n");
  EXPECT_EQ(status(HostPath("/d/FILES/FILES.BBS")), "1000:1001 " + std::to_string(0640));
  EXPECT_EQ(status(HostPath("/bbs/TORDLC.DAT")), "1000:1000 " + std::to_string(0600));
}

TEST_F(ListsFixture, AListingThatFailsNeverMakesASecondList) {
  // The list is spelled otherwise than the program names it, so that finding
  // it takes the listing of its directory; a listing that fails at any point
  // of the run fails the run, and never becomes a new FILES.BBS beside it.
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE("listing " + std::to_string(n) + " fails");
    MemFileSystem disk;
    disk.add_dir(HostPath("/bbs"));
    disk.set_current_dir(HostPath("/bbs"));
    disk.add_file(HostPath("/d/FILES/Files.Bbs"), "FOO.ZIP x\r\n");
    host::set_filesystem(&disk);
    disk.fail_nth(MemFileSystem::Op::kList, n);
    Add({{"D:\\FILES\\", "FOO.ZIP"}});
    std::string failed;
    const bool done = Run(&failed);
    io::io_result();
    EXPECT_EQ(disk.names(HostPath("/d/FILES")), std::vector<std::string>{"Files.Bbs"});
    EXPECT_EQ(disk.data(HostPath("/d/FILES/Files.Bbs")),
              done ? "FOO.ZIP      [  1] x\r\n" : "FOO.ZIP x\r\n");
    EXPECT_TRUE(done || !failed.empty());
    host::set_filesystem(&fs);
  }
}

TEST_F(ListsFixture, ForeignFilesUnderTheWorkingNamesAreLeftAlone) {
  fs.add_file(HostPath("/d/FILES/FILES.BBS"), "FOO.ZIP x\r\n");
  fs.add_file(HostPath("/d/FILES/FILES.DLC"), "someone else's");
  fs.add_file(HostPath("/d/FILES/FILES.DLC.1"), "someone else's too");
  fs.add_file(HostPath("/bbs/TORDLC.NEW"), "not the notepad");
  fs.add_file(HostPath("/bbs/TORDLC.NHT"), "not the hint file");
  Add({{"D:\\FILES\\", "FOO.ZIP"}});
  ASSERT_TRUE(Run());
  EXPECT_EQ(fs.data(HostPath("/d/FILES/FILES.BBS")), "FOO.ZIP      [  1] x\r\n");
  EXPECT_EQ(fs.data(HostPath("/d/FILES/FILES.DLC")), "someone else's");
  EXPECT_EQ(fs.data(HostPath("/d/FILES/FILES.DLC.1")), "someone else's too");
  EXPECT_EQ(fs.data(HostPath("/bbs/TORDLC.NEW")), "not the notepad");
  EXPECT_EQ(fs.data(HostPath("/bbs/TORDLC.NHT")), "not the hint file");
  EXPECT_EQ(fs.names(HostPath("/d/FILES")),
            (std::vector<std::string>{"FILES.BBS", "FILES.DLC", "FILES.DLC.1"}));
  EXPECT_EQ(fs.names(HostPath("/bbs")),
            (std::vector<std::string>{"TORDLC.DAT", "TORDLC.HNT", "TORDLC.NEW", "TORDLC.NHT"}));
}

// ---------------------------------------------------------------------------
// Tallies and the report.

TEST_F(ListsFixture, NoDownloadsSaysSoAndOpensNoList) {
  ASSERT_TRUE(Run());
  EXPECT_EQ(term.output, "No new downloads found\n\n");
  EXPECT_EQ(fs.count(MemFileSystem::Op::kOpen), 0);
  EXPECT_TRUE(fs.exists(HostPath("/bbs/TORDLC.DAT"))) << "the notepad is still saved";
  // The notepad and the hint file are replaced together, and their directory
  // is flushed after the renames, so that a power failure cannot bring the old
  // ones back.
  const std::vector<std::string>& log = fs.log();
  const auto renamed =
      std::find(log.begin(), log.end(),
                "rename " + HostPath("/bbs/TORDLC.NEW") + " -> " + HostPath("/bbs/TORDLC.DAT"));
  ASSERT_NE(renamed, log.end());
  EXPECT_NE(
      std::find(log.begin(), renamed,
                "rename " + HostPath("/bbs/TORDLC.NHT") + " -> " + HostPath("/bbs/TORDLC.HNT")),
      renamed);
  // Only their files and directory are flushed, not the whole file system.
  EXPECT_NE(std::find(renamed, log.end(), "sync-dir " + HostPath("/bbs")), log.end());
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("sync-fs ", 0) == 0; }),
            0);
}

// A name that found no line in its list, or whose directory has no list, is
// shown in dark grey; a name that did (in any case) in magenta.
TEST_F(ListsFixture, ReportShowsEachDirectoryInOrderWithItsTally) {
  fs.add_file(HostPath("/d/A/FILES.BBS"), "X.ZIP x\r\nC.ZIP c\r\n");
  fs.add_file(HostPath("/d/B/FILES.BBS"), "x.zip x\r\n");
  Add({{"D:\\B\\", "X.ZIP"},
       {"D:\\A\\", "X.ZIP"},
       {"D:\\A\\", "B.ZIP"},
       {"D:\\A\\", "C.ZIP"},
       {"D:\\A\\", "X.ZIP"},
       {"C:\\UP\\", "BIG.ZIP", 12345}});
  term.colours = true;
  ASSERT_TRUE(Run());
  EXPECT_EQ(term.output,
            "\x1b[0;33mProcessing FILES.BBS in: C:\\UP\\\n"
            "\x1b[0;91mNo FILES.BBS found in C:\\UP\\\n\x1b[0;36m"
            "\x1b[0;90m  BIG.ZIP      12345 \x1b[0;36m\n\n"
            "\x1b[0;33mProcessing FILES.BBS in: D:\\A\\\n"
            "\x1b[0;35m  X.ZIP           2 \x1b[0;90m  B.ZIP           1 "
            "\x1b[0;35m  C.ZIP           1 \x1b[0;36m\n\n"
            "\x1b[0;33mProcessing FILES.BBS in: D:\\B\\\n"
            "\x1b[0;35m  X.ZIP           1 \x1b[0;36m\n\n");
}

TEST_F(ListsFixture, EveryFileOfABigDirectoryIsCountedAndReported) {
  std::string list, expected;
  std::vector<Download> downloads;
  for (int i = 0; i < 150; ++i) {
    const std::string name = "F" + std::to_string(i) + ".ZIP";
    list += name + " file\r\n";
    expected += text::pad_right(name + " ", 13) + "[" + text::pad_left(std::to_string(i + 1), 3) +
                "] file\r\n";
    downloads.push_back({"D:\\FILES\\", name, i + 1});
  }
  fs.add_file(HostPath("/d/FILES/FILES.BBS"), list);
  Add(downloads);
  ASSERT_TRUE(Run());
  EXPECT_EQ(fs.data(HostPath("/d/FILES/FILES.BBS")), expected);
  EXPECT_NE(term.output.find("  F149.ZIP      150 "), std::string::npos);
}

TEST_F(ListsFixture, TwoSpellingsOfOneDirectoryAreCountedTogether) {
  fs.add_dir(HostPath("/d/BBS"));
  fs.set_current_dir(HostPath("/d/BBS"));
  fs.add_file(HostPath("/d/FILES/FILES.BBS"), "FOO.ZIP x\r\nBAR.ZIP y\r\n");
  Add({{"D:\\FILES\\", "FOO.ZIP"}, {"\\FILES\\", "FOO.ZIP", 2}, {"\\FILES\\", "BAR.ZIP"}});
  ASSERT_TRUE(Run());
  EXPECT_EQ(fs.data(HostPath("/d/FILES/FILES.BBS")),
            "FOO.ZIP      [  3] x\r\nBAR.ZIP      [  1] y\r\n");
  EXPECT_EQ(term.output,
            "Processing FILES.BBS in: D:\\FILES\\\n"
            "  FOO.ZIP         3   BAR.ZIP         1 \n\n");
}

// A disk on which the host cannot tell what stands at one path.
class StatusFailsAt : public MemFileSystem {
 public:
  explicit StatusFailsAt(std::string path) : path_(std::move(path)) {}
  bool status(const std::string& path, host::FileStatus* out, host::Err* err) override {
    if (failing && path == path_) {
      *out = host::FileStatus{};
      *err = host::Err::kIo;
      return false;
    }
    return MemFileSystem::status(path, out, err);
  }
  bool failing = false;

 private:
  std::string path_;
};

TEST_F(ListsFixture, OneListUnderTwoNamesIsCountedTogetherOrTheRunFails) {
  // D:\ALIAS\ holds the very FILES.BBS of D:\FILES\ under a second name: only
  // the list's identity tells the two directories to be one.
  for (bool status_fails : {false, true}) {
    SCOPED_TRACE(status_fails ? "identity unknown" : "identity known");
    StatusFailsAt disk(HostPath("/d/ALIAS/FILES.BBS"));
    disk.add_dir(HostPath("/bbs"));
    disk.set_current_dir(HostPath("/bbs"));
    disk.add_dir(HostPath("/d/ALIAS"));
    disk.add_file(HostPath("/d/FILES/FILES.BBS"), "FOO.ZIP x\r\n");
    disk.add_link(HostPath("/d/FILES/FILES.BBS"), HostPath("/d/ALIAS/FILES.BBS"));
    host::set_filesystem(&disk);
    disk.failing = status_fails;
    term.output.clear();
    Add({{"D:\\FILES\\", "FOO.ZIP"}, {"D:\\ALIAS\\", "FOO.ZIP", 2}});
    std::string failed;
    RunUpdate update;
    const bool done = PrepareFileLists(update, downloads, settings, &failed) &&
                      CommitUpdates(update, notepad, &failed);
    io::io_result();
    if (status_fails) {
      EXPECT_FALSE(done);
      EXPECT_EQ(failed, "D:\\ALIAS\\FILES.BBS");
      EXPECT_EQ(disk.data(HostPath("/d/FILES/FILES.BBS")), "FOO.ZIP x\r\n");
      EXPECT_EQ(disk.names(HostPath("/d/FILES")), std::vector<std::string>{"FILES.BBS"});
      EXPECT_EQ(term.output.find("Processing"), std::string::npos);
    } else {
      // One rewrite with every download (the replacement ends the second name).
      EXPECT_TRUE(done) << failed;
      const size_t first = term.output.find("Processing FILES.BBS in: ");
      EXPECT_EQ(term.output.find("Processing", first + 1), std::string::npos);
      EXPECT_NE(term.output.find("  FOO.ZIP         3 \n"), std::string::npos) << term.output;
    }
    EXPECT_EQ(disk.names(HostPath("/bbs")),
              std::vector<std::string>(status_fails ? 0 : 1, "TORDLC.DAT"));
    host::set_filesystem(&fs);
  }
}

}  // namespace

// A list is read 64 KiB at a time: a line or a CR LF that the end of a read
// cuts, and a line longer than several reads, come out as if read whole.
TEST_F(ListsFixture, LinesCutByTheEndOfAReadAreCopiedWhole) {
  constexpr size_t kRead = 64 * 1024;
  settings.CounterForAllFiles = true;
  const auto rewritten = [&](const std::string& in) {
    fs.add_file(HostPath("/d/FILES/FILES.BBS"), in);
    Add({{"D:\\FILES\\", "FOO.ZIP"}});
    EXPECT_TRUE(Run());
    return fs.data(HostPath("/d/FILES/FILES.BBS"));
  };
  // The last line takes the line end of the one before it, a CR LF even when
  // a read ends between its CR and its LF.
  const std::string in = "FOO.ZIP x\r\nBAZ.ZIP      [  7] z\r\nBAR.ZIP  y\r\nQUX.ZIP";
  const std::string out =
      "FOO.ZIP      [  1] x\r\nBAZ.ZIP      [  7] z\r\nBAR.ZIP      [  0] y\r\nQUX.ZIP [  0]\r\n";
  for (size_t into = 0; into <= in.size(); ++into) {  // the end of the first read falls there
    const std::string filler = ";" + std::string(kRead - into - 3, 'c') + "\r\n";
    EXPECT_EQ(rewritten(filler + in), filler + out) << into << " bytes into the lines";
  }
  const std::string description(200000, 'w');
  EXPECT_EQ(rewritten("FOO.ZIP " + description + "\r"), "FOO.ZIP      [  1] " + description + "\r");
}
