// tordlc as a process with bad files where it expects a task configuration,
// its notepad, its hint file, an activity log or a FILES.BBS: each run ends
// as its rules say
// (exit code 0 on every path of its own), shows what went wrong, and changes
// no file it should not: a list is either left byte for byte or counted once.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/testing/bad_input.h"
#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "host/testing/small_bbs.h"
#include "tordlc/scan_hints.h"

namespace {

using testing_support::BadFile;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

constexpr char kConfigPath[] = "bbs/TORVEL.CFG";
constexpr char kNotepadPath[] = "bbs/TORDLC.DAT";
constexpr char kLogPath[] = "bbs/TORVEL.LOG";
constexpr char kListPath[] = "FILES/FILES.BBS";
constexpr char kHintsPath[] = "bbs/TORDLC.HNT";

const char kListBefore[] = "ARC.EXE The archiver\r\nOTHER.ZIP Other file\r\n";
const char kListCounted[] = "ARC.EXE      [  1] The archiver\r\nOTHER.ZIP Other file\r\n";
const char kLog[] = "+ 20 Jan 10:02:40 TORVEL Sent-Z C:\\FILES\\ARC.EXE\r\n";

std::string Config() {
  return TaskConfigRecord("C:\\BBS\\TORVEL.LOG");
}

// A notepad of a run long ago: no stamps, reserved bytes set.
std::string Notepad() {
  std::string n(1024, '\0');
  for (size_t i = 900; i < 1024; ++i) n[i] = static_cast<char>(i);
  return n;
}

// What a run may do to the files.
enum class Outcome {
  kNothing,   // no file changes
  kNoteOnly,  // only the notepad is (re)written; the list stays
  kCounted,   // the download is counted in the list, the notepad written
  // The list has no line of the download; it is written again as DOS text:
  // up to a Ctrl-Z, a line end behind a last line without one.
  kListAsText,
};

struct BadCase {
  const char* file;  // where the bad file stands
  BadFile bad;
  Outcome outcome;
  std::string message;  // a line the output must hold
  // Standard error: "" for a run that did what it was asked (exit code 0),
  // else what it says there (exit code 1).
  std::string err = "";
};

class TordlcBadInputTest : public ::testing::Test {
 protected:
  void Plant(const BadCase& c) {
    std::filesystem::remove_all(dir.path() + "/bbs");
    std::filesystem::remove_all(dir.path() + "/FILES");
    dir.write(kConfigPath, Config());
    dir.write(kNotepadPath, Notepad());
    dir.write(kLogPath, kLog);
    dir.write(kListPath, kListBefore);
    const std::vector<uint8_t> hints = EncodeHints(ScanHints{}, 0);
    const std::string good = c.file == std::string(kConfigPath)    ? Config()
                             : c.file == std::string(kNotepadPath) ? Notepad()
                             : c.file == std::string(kLogPath)     ? std::string(kLog)
                             : c.file == std::string(kHintsPath)
                                 ? std::string(hints.begin(), hints.end())
                                 : std::string(kListBefore);
    testing_support::PlantBadFile(dir, c.file, c.bad, good);
  }
  RunResult Run(const BadCase& c) {
    RunOptions options;
    options.cwd = dir.at("bbs");
    options.env["DOSDRIVE_C"] = dir.path();
    std::optional<testing_support::BlockedFile> blocked;
    // The BBS's files belong to the user who runs it.
    if (c.bad == BadFile::kUnreadable) blocked.emplace(dir, c.file, options, true);
    return testing_support::run_program("tordlc", {"00"}, options);
  }

  // The files after a run of case c: the new notepad and the list as the
  // case's outcome says, every other file as it was.
  void ExpectFilesAfter(const BadCase& c, const std::map<std::string, std::string>& before) {
    auto after = dir.files();
    auto expected = before;
    if (c.outcome != Outcome::kNothing) {
      // The new notepad: 1024 bytes, the reserved bytes of a readable old one kept.
      const std::string note = after[kNotepadPath];
      EXPECT_EQ(note.size(), 1024u);
      if (c.file != std::string(kNotepadPath)) {
        EXPECT_EQ(note.substr(900), Notepad().substr(900));
      }
      expected[kNotepadPath] = note;
      EXPECT_EQ(after[kHintsPath].size(), kHintsSize);
      expected[kHintsPath] = after[kHintsPath];
    }
    if (c.outcome == Outcome::kCounted) expected[kListPath] = kListCounted;
    if (c.outcome == Outcome::kListAsText) {
      const std::string& old = before.at(kListPath);
      const std::string& now = after[kListPath];
      const size_t cut = std::min(old.find('\x1A'), old.size());
      EXPECT_EQ(now.substr(0, cut), old.substr(0, cut));
      EXPECT_LE(now.size(), cut + 2);
      EXPECT_EQ(now.find_first_not_of("\r\n", cut), std::string::npos);
      expected[kListPath] = now;
    }
    EXPECT_EQ(testing_support::TreeDiff(expected, after), "");
  }

  ScratchDir dir;
};

// Each bad file in each place, and what the run must do then.
const BadCase kBadCases[] = {
    // A configuration that is refused leaves no task: only the usage text.
    {kConfigPath, BadFile::kGarbage, Outcome::kNothing,
     "Wrong config file version for: TORVEL.CFG"},
    {kConfigPath, BadFile::kEmpty, Outcome::kNothing, "Torvel config file too short: TORVEL.CFG"},
    {kConfigPath, BadFile::kDirectory, Outcome::kNothing,
     "Torvel config file not found: TORVEL.CFG"},
    {kConfigPath, BadFile::kUnreadable, Outcome::kNothing,
     "Torvel config file not found: TORVEL.CFG"},
    {kConfigPath, BadFile::kOneByte, Outcome::kNothing, "Torvel config file too short: TORVEL.CFG"},
    // Only the first record of a longer file is read.
    {kConfigPath, BadFile::kRecordAndAHalf, Outcome::kCounted, "Done!"},

    // A notepad that cannot be read whole is told; what was read counts.
    {kNotepadPath, BadFile::kEmpty, Outcome::kCounted, "Error reading notepadfile"},
    {kNotepadPath, BadFile::kOneByte, Outcome::kCounted, "Error reading notepadfile"},
    {kNotepadPath, BadFile::kRecordAndAHalf, Outcome::kCounted, "Done!"},
    {kNotepadPath, BadFile::kGarbage, Outcome::kCounted, "Done!"},
    // One that is there but cannot be read would make a first run that
    // counts every log again: the run stops before it counts anything.
    {kNotepadPath, BadFile::kUnreadable, Outcome::kNothing,
     "Can't read TORDLC.DAT - Program aborted!",
     "tordlc: cannot read TORDLC.DAT: permission denied\n"},
    // A directory in its place: the new notepad cannot take its place, so
    // the whole run is undone.
    {kNotepadPath, BadFile::kDirectory, Outcome::kNothing,
     "Can't write TORDLC.DAT - Program aborted!",
     "tordlc: cannot write TORDLC.DAT: access denied\n"},

    // A hint file that is not one of this notepad gives no hints: the log is
    // read from its start. One that cannot be replaced (also one without any
    // permission, which is read-only) fails the run as the notepad does.
    {kHintsPath, BadFile::kGarbage, Outcome::kCounted, "Done!"},
    {kHintsPath, BadFile::kEmpty, Outcome::kCounted, "Done!"},
    {kHintsPath, BadFile::kOneByte, Outcome::kCounted, "Done!"},
    {kHintsPath, BadFile::kRecordAndAHalf, Outcome::kCounted, "Done!"},
    {kHintsPath, BadFile::kUnreadable, Outcome::kNothing,
     "Can't write TORDLC.HNT - Program aborted!",
     "tordlc: cannot write TORDLC.HNT: permission denied\n"},
    {kHintsPath, BadFile::kDirectory, Outcome::kNothing,
     "Can't write TORDLC.HNT - Program aborted!",
     "tordlc: cannot write TORDLC.HNT: access denied\n"},

    // A log that is there but cannot be opened is told and fails the run;
    // the run goes on without it, and the next run counts the log.
    {kLogPath, BadFile::kDirectory, Outcome::kNoteOnly,
     "Can't open the logfile: C:\\BBS\\TORVEL.LOG - it is counted next run",
     "tordlc: cannot open C:\\BBS\\TORVEL.LOG: is a directory\n"},
    {kLogPath, BadFile::kUnreadable, Outcome::kNoteOnly,
     "Can't open the logfile: C:\\BBS\\TORVEL.LOG - it is counted next run",
     "tordlc: cannot open C:\\BBS\\TORVEL.LOG: permission denied\n"},
    {kLogPath, BadFile::kGarbage, Outcome::kNoteOnly, "No new downloads found"},
    {kLogPath, BadFile::kEmpty, Outcome::kNoteOnly, "No new downloads found"},
    {kLogPath, BadFile::kOneByte, Outcome::kNoteOnly, "No new downloads found"},

    // A list without the downloaded file's line stays as it is.
    {kListPath, BadFile::kGarbage, Outcome::kListAsText, "Processing FILES.BBS in: C:\\FILES\\"},
    {kListPath, BadFile::kEmpty, Outcome::kNoteOnly, "Processing FILES.BBS in: C:\\FILES\\"},
    {kListPath, BadFile::kOneByte, Outcome::kListAsText, "Processing FILES.BBS in: C:\\FILES\\"},
    {kListPath, BadFile::kDirectory, Outcome::kNoteOnly, "No FILES.BBS found in C:\\FILES\\"},
    // A list that exists but cannot be read ends the run, undone.
    {kListPath, BadFile::kUnreadable, Outcome::kNothing,
     "Can't write C:\\FILES\\FILES.BBS - Program aborted!",
     "tordlc: cannot write C:\\FILES\\FILES.BBS: permission denied\n"},
};

TEST_F(TordlcBadInputTest, BadConfigurationNotepadLogOrFileList) {
  for (const BadCase& c : kBadCases) {
    SCOPED_TRACE(std::string(c.file) + ": " + BadFileName(c.bad));
    if (c.bad == BadFile::kUnreadable && !testing_support::CanBlockFiles()) continue;
    Plant(c);
    const auto before = dir.files();
    const RunResult r = Run(c);
    EXPECT_EQ(r.exit_code, c.err.empty() ? 0 : 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_NE(r.out.find(c.message + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(testing_support::NoControlBytes(r.out)) << r.out;

    ExpectFilesAfter(c, before);
  }
}

}  // namespace
