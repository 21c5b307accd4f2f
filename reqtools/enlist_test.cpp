/*
 * Runs ReqEnlist against an in-memory disk and a scripted terminal, then compares the exit code,
 * the screen, standard error and the bytes of the list. The fixture puts the searched directories
 * on the disk, but a test that needs a list has to add it and queue its keys before the run, since
 * a run without a list is refused. Paths turns the list's records back into text for the checks.
 */
#include "reqtools/enlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing/fixture.h"
#include "reqtools/request_list.h"

namespace reqtools {
namespace {

using testing_support::HostPath;

const std::string kListPath = HostPath("/bbs/TORVEL.OKF");
constexpr char kBannerShown[] = "ReqEnlist, Torvel host tools, v0.62\xCE\x93\n";

std::string Progress(const std::string& d) {
  return d + std::string(75 - d.size(), ' ') + "\r";
}

// A bare drive and an empty path get no backslash, as that would turn a relative path into one
// from the root. Upper-casing reaches bytes above 127 too. In the last case 3 + 76 characters fill
// the 79, so the closing backslash is cut off as well.
TEST(CandidatePathTest, FormsTheUpperCasePathWithBackslashCutTo79) {
  const struct {
    const char* path;
    std::string name;
    std::string candidate;
  } cases[] = {
      {"C:\\FILES", "util", "C:\\FILES\\UTIL\\"},
      {"c:\\files\\", "Util", "C:\\FILES\\UTIL\\"},
      {"C:", "util", "C:UTIL\\"},
      {"", "util", "UTIL\\"},
      {"d:\\a", "\x84x", "D:\\A\\\x8EX\\"},
      {"C:\\", std::string(90, 'n'), "C:\\" + std::string(76, 'N')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CandidatePath(c.path, c.name), c.candidate) << c.path;
  }
}

class ReqEnlistTest : public testing_support::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // SUB lies one level too deep and README.TXT is no directory; neither may be offered.
    fs.add_dir(HostPath("/c/FILES/UTIL/SUB"));
    fs.add_dir(HostPath("/c/FILES/GAMES"));
    fs.add_file(HostPath("/c/FILES/README.TXT"), "x");
  }
  // Each whole 128-byte record gives its FileSpec and a semicolon, so an empty list gives an empty
  // text; a partial record at the end is passed over.
  std::string Paths() {
    const std::string data = fs.data(kListPath);
    std::string out;
    for (size_t at = 0; at + 128 <= data.size(); at += 128) {
      out += DecodeRequestRecord(reinterpret_cast<const uint8_t*>(data.data() + at)).FileSpec;
      out += ";";
    }
    return out;
  }
};

TEST_F(ReqEnlistTest, ScreenShowsProgressPromptsAndAnswers) {
  fs.add_file(kListPath, "");
  // The keys answer in name order, GAMES before UTIL, although UTIL was added first.
  term.type("ny");
  EXPECT_EQ(ReqEnlist({"c:\\files"}), 0);
  EXPECT_EQ(term.output, std::string(kBannerShown) + "\n" + Progress("C:\\FILES\\GAMES\\") +
                             "Add: C:\\FILES\\GAMES\\*.*  (Y/N/A/S) N\n" +
                             Progress("C:\\FILES\\UTIL\\") +
                             "Add: C:\\FILES\\UTIL\\*.*  (Y/N/A/S) Y\n\n");
  EXPECT_EQ(Paths(), "C:\\FILES\\UTIL\\*.*;");
  const std::string data = fs.data(kListPath);
  EXPECT_EQ(data[0], 0);
}

TEST_F(ReqEnlistTest, ExtendedKeyIsOneAnswerNotTwo) {
  fs.add_file(kListPath, "");
  // Del gives 0 and its scan code 83, which is the code of "S".
  term.keys = {0, 83, 'y'};
  EXPECT_EQ(ReqEnlist({"C:\\FILES"}), 0);
  EXPECT_EQ(Paths(), "C:\\FILES\\UTIL\\*.*;");
}

TEST_F(ReqEnlistTest, FailedAppendIsShownAndLeavesTheListWhole) {
  const std::string kept(128, 'k');
  fs.add_file(kListPath, kept);
  // Only the first append fails, so the run must go on and store UTIL directly behind the kept
  // record, yet still exit with 1.
  fs.fail_nth(host::MemFileSystem::Op::kWrite, 1, host::Err::kNoSpace);
  term.type("yy");
  EXPECT_EQ(ReqEnlist({"C:\\FILES"}), 1);
  EXPECT_NE(
      term.output.find("(Y/N/A/S) Y\nError writing TORVEL.OKF: C:\\FILES\\GAMES\\ not added.\n"),
      std::string::npos);
  EXPECT_EQ(term.errors, "test: cannot write TORVEL.OKF: no space left on the disk\n");
  EXPECT_EQ(fs.data(kListPath).substr(0, 128), kept);
  // The foreign record's length byte is above the capacity: its 79 characters.
  EXPECT_EQ(Paths(), std::string(79, 'k') + ";C:\\FILES\\UTIL\\*.*;");
}

TEST_F(ReqEnlistTest, KeysThatCannotBeReadStopTheRunAsAFailure) {
  fs.add_file(kListPath, "");
  // The last key must stay unused: UTIL is left unanswered, while GAMES, accepted earlier, stays
  // in the list.
  term.keys = {'y', host::kKeyFailed, 'y'};
  EXPECT_EQ(ReqEnlist({"C:\\FILES"}), 1);
  EXPECT_EQ(Paths(), "C:\\FILES\\GAMES\\*.*;");
  EXPECT_NE(term.output.find("Add: C:\\FILES\\UTIL\\*.*  (Y/N/A/S) \n"), std::string::npos)
      << term.output;
  EXPECT_EQ(term.errors, "test: cannot read standard input: read error\n");
}

// A disk on which one entry of a listing cannot be looked at.
class EntryUnseen : public host::MemFileSystem {
 public:
  // The listing itself succeeds and the entry keeps its name, which the run needs to tell what it
  // left out.
  bool list(const std::string& dir, std::vector<host::DirEntry>* out, host::Err* err) override {
    if (!MemFileSystem::list(dir, out, err)) return false;
    for (host::DirEntry& e : *out) {
      if (e.name == "GAMES") e = host::DirEntry{e.name, host::FileType::kNone, 0, host::Err::kIo};
    }
    return true;
  }
};

TEST_F(ReqEnlistTest, SubdirectoryThatCannotBeLookedAtIsToldAndTheRestOffered) {
  EntryUnseen disk;
  disk.add_dir(HostPath("/bbs"));
  disk.set_current_dir(HostPath("/bbs"));
  disk.add_dir(HostPath("/c/FILES/UTIL"));
  disk.add_dir(HostPath("/c/FILES/GAMES"));
  disk.add_file(kListPath, "");
  host::set_filesystem(&disk);
  // One key is enough, because GAMES is reported without a prompt.
  term.type("y");
  EXPECT_EQ(ReqEnlist({"C:\\FILES"}), 1);
  EXPECT_NE(term.output.find("Error reading C:\\FILES\\: C:\\FILES\\GAMES\\ not offered.\n"),
            std::string::npos)
      << term.output;
  EXPECT_EQ(term.errors, "test: cannot read C:\\FILES\\GAMES\\: input/output error\n");
  EXPECT_EQ(disk.data(kListPath).size(), 128u);
  EXPECT_EQ(
      DecodeRequestRecord(reinterpret_cast<const uint8_t*>(disk.data(kListPath).data())).FileSpec,
      "C:\\FILES\\UTIL\\*.*");
}

TEST_F(ReqEnlistTest, UsageAndMissingListTexts) {
  EXPECT_EQ(ReqEnlist({}), 0);
  EXPECT_EQ(term.output, std::string(kBannerShown) + "\n  USAGE: ReqEnlist <Path>\n\n");
  EXPECT_EQ(term.errors, "");
  term.output.clear();
  EXPECT_EQ(ReqEnlist({"C:\\FILES"}), 1);
  EXPECT_EQ(term.output, std::string(kBannerShown) +
                             "\nTORVEL.OKF not found in current directory.\n"
                             "\n  USAGE: ReqEnlist <Path>\n\n");
  EXPECT_EQ(term.errors, "test: cannot open TORVEL.OKF: no such file or directory\n");
  // A refused run must not create the list.
  EXPECT_FALSE(fs.exists(kListPath));
}

}  // namespace
}  // namespace reqtools
