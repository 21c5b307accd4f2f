/*
 * Runs the whole conversion in-process and judges it by the returned outcome, the text the
 * terminal received and the files left behind. Typically a test plants TIC.CFG, and often an old
 * list, on the fixture's in-memory disk, calls TicImport and compares TORVEL.TIC byte for byte
 * with what Records or OldList gives. Failures are provoked by injected faults, a limited capacity
 * or a list that cannot be opened for writing. The Ctrl-Break test works in a real scratch
 * directory and a child process instead, because that run ends its process.
 */
#include "ticimport/tic_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/testing/fixture.h"
#include "host/testing/scratch.h"
#include "ticimport/tic_area.h"
#include "ticimport/tic_test_lists.h"

namespace ticimport {
namespace {

using host::MemFileSystem;
using testing_support::HostPath;

// The banner lines as the terminal receives them (0xE2 is capital gamma).
const std::string kBannerOut = "Tick to Torvel v0.62\xCE\x93\nTorvel host tools\n\n";
// The first area has a link line and the second has none, so one short configuration covers both a
// filled and an empty Links field.
const std::string kTwoAreas = "AREA C:\\FILES\\UTIL UTILS\r\n 1:2/3\r\nAREA D:\\NODE NODEDIFF\r\n";

using TicImportTest = testing_support::HostFixture;

// A configuration of n areas AREA0 ... and the list they make.
std::string ManyAreas(size_t n) {
  // The directories stand here without a closing backslash; ManyRecords has it, because the
  // conversion adds one. The two functions must be changed together.
  std::string config;
  for (size_t i = 0; i < n; ++i) {
    config += "AREA C:\\FILES\\A" + std::to_string(i) + " AREA" + std::to_string(i) + "\r\n";
  }
  return config;
}
std::string ManyRecords(size_t n) {
  std::vector<TicAreaRecord> areas;
  for (size_t i = 0; i < n; ++i) {
    areas.push_back({"AREA" + std::to_string(i), "C:\\FILES\\A" + std::to_string(i) + "\\", ""});
  }
  return Records(areas);
}

// Records are written in blocks: the list of several blocks and a last part
// comes out whole, in order.
TEST_F(TicImportTest, ListOfSeveralWriteBlocksHoldsEveryAreaInOrder) {
  // This makes 4099 areas: WriteTicArea fills two blocks of 2048, and the last 3 records reach the
  // file only through FlushTicAreas. A multiple of the block size would leave that last part
  // untested.
  const size_t n = 2 * kWriteBlockRecords + 3;
  fs.add_file(HostPath("/bbs/TIC.CFG"), ManyAreas(n));
  ASSERT_EQ(TicImport({}).Failure, "");
  EXPECT_EQ(fs.data(HostPath("/bbs/TORVEL.TIC")), ManyRecords(n));
}

TEST(ConfigPathTest, OneArgumentIsThePathAsTypedAnythingElseIsTicCfg) {
  // The path has 103 characters, of which ConfigPath keeps the first 79.
  const std::string long_path = "D:\\" + std::string(100, 'x');
  const struct {
    std::vector<std::string> args;
    std::string path;
  } cases[] = {
      {{}, "TIC.CFG"},
      {{"c:\\tick\\tic.cfg"}, "c:\\tick\\tic.cfg"},
      {{" TICK.CFG "}, " TICK.CFG "},
      {{"ONE.CFG", "TWO.CFG"}, "TIC.CFG"},
      {{long_path}, long_path.substr(0, 79)},
  };
  for (const auto& c : cases) EXPECT_EQ(ConfigPath(c.args), c.path) << c.args.size();
}

TEST_F(TicImportTest, ShowsBannerAProgressLinePerAreaAndAFinalLineEnd) {
  // On a terminal each progress line ends in a bare carriage return, so the next one overwrites
  // it. Redirected output would show only the last area.
  term.is_terminal = true;
  fs.add_file(HostPath("/bbs/TIC.CFG"), kTwoAreas);
  const RunOutcome outcome = TicImport({});
  EXPECT_EQ(outcome.ExitCode, 0);
  EXPECT_EQ(outcome.Failure, "");
  // The final line feed is not part of the progress line: it comes from the empty line TicImport
  // writes once the conversion is over.
  EXPECT_EQ(term.output, kBannerOut + "Area: UTILS\rArea: NODEDIFF\r\n");
}

TEST_F(TicImportTest, ExistingListHoldsExactlyTheAreasOfThisRun) {
  // The old list has three records and this run makes two, so a list overwritten in place without
  // being shortened would show up as a leftover third record.
  fs.add_file(HostPath("/bbs/TORVEL.TIC"), OldList());
  fs.add_file(HostPath("/bbs/TIC.CFG"), kTwoAreas);
  ASSERT_EQ(TicImport({}).Failure, "");
  EXPECT_EQ(fs.data(HostPath("/bbs/TORVEL.TIC")),
            Records({{"UTILS", "C:\\FILES\\UTIL\\", "1:2/3 "}, {"NODEDIFF", "D:\\NODE\\", ""}}));
  EXPECT_EQ(fs.names(HostPath("/bbs")), (std::vector<std::string>{"TIC.CFG", "TORVEL.TIC"}));
}

TEST_F(TicImportTest, ExistingListWithOtherSpellingIsReplacedUnderItsName) {
  // The existing file is found regardless of case, and the new list takes over its lower-case
  // name. A second file in capitals beside it would fail the check of the names.
  fs.add_file(HostPath("/bbs/torvel.tic"), OldList());
  fs.add_file(HostPath("/bbs/TIC.CFG"), "AREA C:\\X A\r\n");
  ASSERT_EQ(TicImport({}).Failure, "");
  EXPECT_EQ(fs.names(HostPath("/bbs")), (std::vector<std::string>{"TIC.CFG", "torvel.tic"}));
  EXPECT_EQ(fs.data(HostPath("/bbs/torvel.tic")), Records({{"A", "C:\\X\\", ""}}));
}

// A configuration that yields no area is told and keeps the list, whatever
// the reason it has none.
TEST_F(TicImportTest, ConfigurationWithoutAreasKeepsTheList) {
  // Neither "ARE" nor an indented "AREA" defines an area.
  const char* const configs[] = {"ARE\r\n AREA C:\\X A\r\nLOG TICK.LOG\r\n", "",
                                 "\x1a"
                                 "AREA C:\\X A\r\n"};
  // The pass without a list must come first: the disk is shared by all passes and nothing here
  // removes TORVEL.TIC once it has been added. The last configuration starts with the DOS
  // end-of-file character 0x1A, so the AREA line after it does not count.
  for (const bool existing : {false, true}) {
    for (const char* config : configs) {
      SCOPED_TRACE(std::string(existing ? "old list, " : "no list, ") + config);
      if (existing) fs.add_file(HostPath("/bbs/TORVEL.TIC"), OldList());
      fs.add_file(HostPath("/bbs/TIC.CFG"), config);
      term.output.clear();
      const RunOutcome outcome = TicImport({});
      EXPECT_EQ(outcome.ExitCode, 1);
      EXPECT_EQ(outcome.Failure,
                "cannot convert TIC.CFG: no AREA definition; TORVEL.TIC was left as it was");
      // The empty line after the banner is written before the areas are counted, so it appears
      // even though no progress line did.
      EXPECT_EQ(term.output, kBannerOut + "\n");
      EXPECT_EQ(fs.exists(HostPath("/bbs/TORVEL.TIC")), existing);
      if (existing) {
        EXPECT_EQ(fs.data(HostPath("/bbs/TORVEL.TIC")), OldList());
      }
      // Only TIC.CFG and, where there was one, the old list may remain; a third name would be the
      // abandoned new file.
      EXPECT_EQ(fs.names(HostPath("/bbs")).size(), existing ? 2u : 1u);
      EXPECT_EQ(fs.open_handles(), 0);
    }
  }
}

TEST_F(TicImportTest, MissingConfigurationLeavesTheListUntouched) {
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "with a list" : "without a list");
    if (existing) fs.add_file(HostPath("/bbs/TORVEL.TIC"), OldList());
    term.output.clear();
    // The count runs on through both passes, so it is taken afresh before each run. An unchanged
    // count shows that the configuration is opened before a new list is started.
    const int creates = fs.count(MemFileSystem::Op::kCreate);
    const RunOutcome outcome = TicImport({"C:\\TICK\\TIC.CFG"});
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Failure,
              "cannot open C:\\TICK\\TIC.CFG: path not found; TORVEL.TIC was left as it was");
    EXPECT_EQ(term.output, kBannerOut + "Can't find: C:\\TICK\\TIC.CFG\n\n");
    EXPECT_EQ(fs.count(MemFileSystem::Op::kCreate), creates);
    EXPECT_EQ(fs.exists(HostPath("/bbs/TORVEL.TIC")), existing);
    if (existing) {
      EXPECT_EQ(fs.data(HostPath("/bbs/TORVEL.TIC")), OldList());
    }
  }
}

TEST_F(TicImportTest, ConfigurationIsFoundThroughTheDriveTable) {
  // The drive path leads to another directory and a differently spelled name, while the list still
  // goes to the current directory, not to the one holding the configuration.
  fs.add_file(HostPath("/c/tick/Tic.Cfg"), "AREA C:\\X A\r\n");
  ASSERT_EQ(TicImport({"C:\\TICK\\TIC.CFG"}).Failure, "");
  EXPECT_EQ(fs.data(HostPath("/bbs/TORVEL.TIC")), Records({{"A", "C:\\X\\", ""}}));
}

// Every failure to make the new list leaves the old one whole, leaves no other
// file behind, and is told on standard error with exit code 1.
TEST_F(TicImportTest, FailureLeavesThePreviousListWhole) {
  // Most rows use the two-area configuration, whose records stay pending until the flush and go
  // out in a single write. The "second block" row needs 2049 areas: the first 2048 are written
  // successfully and the write of the remaining one fails, so a partly written new list has to be
  // discarded.
  const struct {
    const char* name;
    MemFileSystem::Op op;  // fails at its n-th coming use
    int n;
    host::Err err;
    const char* message;
    std::string config = kTwoAreas;
  } cases[] = {
      {"config read", MemFileSystem::Op::kRead, 1, host::Err::kIo,
       "cannot read TIC.CFG: input/output error; TORVEL.TIC was left as it was"},
      {"first record", MemFileSystem::Op::kWrite, 1, host::Err::kNoSpace,
       "cannot write TORVEL.TIC: no space left on the disk;"},
      {"second block", MemFileSystem::Op::kWrite, 2, host::Err::kNoSpace,
       "cannot write TORVEL.TIC: no space left on the disk;", ManyAreas(kWriteBlockRecords + 1)},
      {"new file", MemFileSystem::Op::kCreate, 1, host::Err::kIo,
       "cannot write TORVEL.TIC: input/output error;"},
      {"flush", MemFileSystem::Op::kSync, 1, host::Err::kIo,
       "cannot write TORVEL.TIC: input/output error;"},
      {"rename", MemFileSystem::Op::kRename, 1, host::Err::kIo,
       "cannot write TORVEL.TIC: input/output error;"},
  };
  fs.add_file(HostPath("/bbs/TORVEL.TIC"), OldList());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs.add_file(HostPath("/bbs/TIC.CFG"), c.config);
    // A fault that an earlier case did not use up would otherwise strike in this one.
    fs.clear_faults();
    fs.fail_nth(c.op, c.n, c.err);
    const RunOutcome outcome = TicImport({});
    EXPECT_EQ(outcome.ExitCode, 1);
    // Several expected messages stop at the semicolon, so the text is searched for rather than
    // compared whole.
    EXPECT_NE(outcome.Failure.find(c.message), std::string::npos) << outcome.Failure;
    EXPECT_EQ(fs.data(HostPath("/bbs/TORVEL.TIC")), OldList());
    EXPECT_EQ(fs.names(HostPath("/bbs")), (std::vector<std::string>{"TIC.CFG", "TORVEL.TIC"}));
    // The configuration, the new file and the directory lock must all be released on the failure
    // paths too.
    EXPECT_EQ(fs.open_handles(), 0);
  }
}

TEST_F(TicImportTest, FullDiskLeavesThePreviousListWhole) {
  fs.add_file(HostPath("/bbs/TIC.CFG"), kTwoAreas);
  fs.add_file(HostPath("/bbs/TORVEL.TIC"), OldList());
  // Beside the configuration and the old list there is room for 612 bytes, but the new list needs
  // 1024. Old and new must fit together, since the old one is kept until the new one is complete.
  fs.set_capacity(fs.data(HostPath("/bbs/TIC.CFG")).size() + OldList().size() + kRecordSize + 100);
  const RunOutcome outcome = TicImport({});
  EXPECT_EQ(outcome.ExitCode, 1);
  EXPECT_EQ(fs.data(HostPath("/bbs/TORVEL.TIC")), OldList());
  EXPECT_EQ(fs.names(HostPath("/bbs")), (std::vector<std::string>{"TIC.CFG", "TORVEL.TIC"}));
}

TEST_F(TicImportTest, ListThatCannotBeWrittenIsLeftAlone) {
  fs.add_file(HostPath("/bbs/TIC.CFG"), kTwoAreas);
  for (const bool directory : {false, true}) {
    SCOPED_TRACE(directory ? "a directory" : "a read-only file");
    if (directory) {
      // The subdirectory gives the directory some content, so the later check can tell that it was
      // neither emptied nor replaced.
      fs.add_dir(HostPath("/bbs/TORVEL.TIC/SUB"));
    } else {
      fs.add_file(HostPath("/bbs/TORVEL.TIC"), OldList(), /*read_only=*/true);
    }
    term.output.clear();
    const RunOutcome outcome = TicImport({});
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Failure, std::string("cannot write TORVEL.TIC: ") +
                                   (directory ? "is a directory" : "permission denied") +
                                   "; TORVEL.TIC was left as it was");
    // Opening the list fails before any area is read, so neither a progress line nor the closing
    // empty line follows the banner.
    EXPECT_EQ(term.output, kBannerOut);
    EXPECT_EQ(fs.names(HostPath("/bbs")), (std::vector<std::string>{"TIC.CFG", "TORVEL.TIC"}));
    if (directory) {
      EXPECT_EQ(fs.names(HostPath("/bbs/TORVEL.TIC")), std::vector<std::string>{"SUB"});
    } else {
      EXPECT_EQ(fs.data(HostPath("/bbs/TORVEL.TIC")), OldList());
      // The name has to be free again, because the next pass puts a directory in its place.
      fs.set_read_only(HostPath("/bbs/TORVEL.TIC"), false);
      host::Err ignored;
      fs.remove(HostPath("/bbs/TORVEL.TIC"), &ignored);
    }
  }
}

// A terminal on which Ctrl-Break is pressed while the given progress line is
// being shown.
class BreakingTerminal : public host::RecordingTerminal {
 public:
  explicit BreakingTerminal(std::string at) : at_(std::move(at)) {}
  // The recorded output is searched as a whole, so the interrupt stays reported at every later
  // query, not just at the first.
  bool take_interrupt() override { return output.find(at_) != std::string::npos; }

 private:
  std::string at_;
};

TEST_F(TicImportTest, CtrlBreakLeavesThePreviousListAndNoNewFile) {
  // The run ends its process, so it happens in the child that EXPECT_EXIT starts. Changes to an
  // in-memory disk would be lost with that child; files in a real directory can be examined
  // afterwards by the parent.
  testing_support::ScratchDir dir;
  dir.write("TIC.CFG", kTwoAreas);
  dir.write("TORVEL.TIC", OldList());
  // This progress line belongs to the first area, so the break comes while the new list is open
  // and not yet committed. The exit guard in TicImport then has to remove it.
  BreakingTerminal breaking("Area: UTILS");
  breaking.is_terminal = true;
  // Exit code 255 stands for the break alone: the child ends with 2 when it cannot enter the
  // scratch directory and with 0 when the run was not interrupted.
  EXPECT_EXIT(
      {
        host::set_filesystem(nullptr);
        host::set_terminal(&breaking);
        std::error_code ec;
        std::filesystem::current_path(dir.path(), ec);
        if (ec) std::exit(2);
        TicImport({});
        std::exit(0);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EQ(dir.read("TORVEL.TIC"), OldList());
  EXPECT_FALSE(dir.exists(std::string(kTicAreaTempName)));
}

}  // namespace
}  // namespace ticimport
