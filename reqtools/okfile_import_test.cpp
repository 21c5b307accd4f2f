/*
 * Checks the import from the inside out: single lines and status texts go straight to ImportLine,
 * ConvertStat and StatusOfRun, then whole runs go through ReqImport on the fixture's file system
 * and terminal. The line tests compare encoded records byte for byte, while the run tests put an
 * OK-file and a list in place and decode the list afterwards to see what was appended. Files and
 * terminal text outlive a run, so a test with several runs clears what the next comparison must
 * not see. Expected output starts with the banner, which is shown even when a file cannot be
 * opened.
 */
#include "reqtools/okfile_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing/fixture.h"

namespace reqtools {
namespace {

using testing_support::HostPath;

const std::string kListPath = HostPath("/bbs/TORVEL.OKF");
// The banner as the UTF-8 console shows it (0xE2 is the capital gamma).
constexpr char kBannerShown[] = "Ok-file to Torvel v0.62\xCE\x93\nTorvel host tools\n\n";

// One input line and what it must give. The fields magic, path and password hold the values after
// upper-casing and cutting; they count only for kImported, while kind and echo are compared in
// every case.
struct LineCase {
  const char* name;
  std::string line;
  LineKind kind;
  std::string magic, path, password, echo;
};

TEST(ImportLineTest, FillsMagicNamePasswordAndFileSpec) {
  // The one character before the first "!" is dropped whatever it is: two blanks leave one at the
  // end of the path, and "x!secret" leaves no path at all. Fields are cut to 20 characters for the
  // magic name, 79 for the path (82 given, "C:\" and 76 letters kept) and 10 for the password. The
  // echo is not cut, so 12 password characters show 12 stars. In "@NAME !pass c:\files\x.zip" the
  // path is masked too: 4 + 1 + 14 = 19 stars.
  const LineCase cases[] = {
      {"plain path", "C:\\FILES\\*.*", LineKind::kImported, "", "C:\\FILES\\*.*", "",
       "C:\\FILES\\*.*"},
      {"magic name", "@abc c:\\files\\util\\*.*", LineKind::kImported, "ABC",
       "C:\\FILES\\UTIL\\*.*", "", "@abc c:\\files\\util\\*.*"},
      {"three blanks behind the magic name", "@abc   c:\\files\\util\\*.*", LineKind::kImported,
       "ABC", "C:\\FILES\\UTIL\\*.*", "", "@abc   c:\\files\\util\\*.*"},
      {"blank right behind the @", "@ c:\\x\\*.*", LineKind::kImported, "", "C:\\X\\*.*", "",
       "@ c:\\x\\*.*"},
      {"long password is cut", "c:\\x\\*.* !abcdefghijkl", LineKind::kImported, "", "C:\\X\\*.*",
       "ABCDEFGHIJ", "c:\\x\\*.* !************"},
      {"two blanks before the !", "C:\\X\\*.*  !pw", LineKind::kImported, "", "C:\\X\\*.* ", "PW",
       "C:\\X\\*.*  !**"},
      {"line begins with !", "!secret", LineKind::kImported, "", "", "SECRET", "!******"},
      {"second character is !", "x!secret", LineKind::kImported, "", "", "SECRET", "x!******"},
      {"further ! belong to the password", "C:\\X !a!b", LineKind::kImported, "", "C:\\X", "A!B",
       "C:\\X !***"},
      {"full form", "@fn c:\\f\\a.zip !pw", LineKind::kImported, "FN", "C:\\F\\A.ZIP", "PW",
       "@fn c:\\f\\a.zip !**"},
      {"password between magic name and path", "@NAME !pass c:\\files\\x.zip", LineKind::kImported,
       "NAME", "C:\\FILES\\X.ZIP", "PASS", "@NAME !" + std::string(19, '*')},
      {"password behind magic name, no path", "@NAME !pass", LineKind::kImported, "NAME", "",
       "PASS", "@NAME !****"},
      {"magic name of 25 characters", "@abcdefghijklmnopqrstuvwxy c:\\x", LineKind::kImported,
       "ABCDEFGHIJKLMNOPQRST", "C:\\X", "", "@abcdefghijklmnopqrstuvwxy c:\\x"},
      {"leading blanks stay", "  c:\\x\\*.*", LineKind::kImported, "", "  C:\\X\\*.*", "",
       "  c:\\x\\*.*"},
      {"single blank", " ", LineKind::kImported, "", " ", "", " "},
      {"blank then ; is no comment", " ;x", LineKind::kImported, "", " ;X", "", " ;x"},
      {"tab is an ordinary character", "\tc:\\x", LineKind::kImported, "", "\tC:\\X", "",
       "\tc:\\x"},
      {"country table upper-casing", "c:\\\x82t\x84\\*.*", LineKind::kImported, "",
       "C:\\ET\x8E\\*.*", "", "c:\\\x82t\x84\\*.*"},
      {"path of 82 characters", "c:\\" + std::string(79, 'a'), LineKind::kImported, "",
       "C:\\" + std::string(76, 'A'), "", "c:\\" + std::string(79, 'a')},
      {"comment", ";c:\\x\\*.*", LineKind::kIgnored, "", "", "", ""},
      {"empty", "", LineKind::kIgnored, "", "", "", ""},
      {"@ without blank", "@c:\\x\\*.*!pw", LineKind::kSkipped, "", "", "", "@c:\\x\\*.*!**"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ImportedLine got;
    ImportLine(c.line, 1, got);
    EXPECT_EQ(got.Kind, c.kind);
    EXPECT_EQ(got.Echo, c.echo);
    // An ignored or skipped line has no record to compare, so its case leaves the three record
    // fields empty.
    if (c.kind != LineKind::kImported) continue;
    // The record's bytes are exactly those of a record built from the fields.
    const RecordBytes expected =
        EncodeRequestRecord(BuildRequestRecord(1, c.magic, c.path, c.password));
    EXPECT_EQ(got.Record, expected);
  }
}

// The edge of the signed 32-bit range decides between the two fallbacks: 2147483647 is still a
// number and gives 2, 2147483648 is none and gives 0. A sign may stand before "$", so "-$1" is -1
// and gives 2, but a blank on either side makes the text no number.
TEST(ConvertStatTest, NumbersOutsideZeroToTwoGiveTwoAndNonNumbersZero) {
  const struct {
    const char* text;
    int status;
  } cases[] = {
      {"0", 0},          {"1", 1},           {"2", 2},          {"+1", 1},
      {"7", 2},          {"-1", 2},          {"$2", 2},         {"$1", 1},
      {"$a", 2},         {"-$1", 2},         {"X", 0},          {"", 0},
      {"+", 0},          {"$", 0},           {"1x", 0},         {" 1", 0},
      {"1 ", 0},         {"12a", 0},         {"2147483647", 2}, {"-2147483648", 2},
      {"2147483648", 0}, {"99999999999", 0}, {"$FFFFFFFFF", 0}, {"00001", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConvertStat(c.text), c.status) << '"' << c.text << '"';
  }
  // The last call has the same "1" in second place as the one before it, so its 0 comes from the
  // number of arguments alone.
  EXPECT_EQ(StatusOfRun({"LIST.OK"}), 0);
  EXPECT_EQ(StatusOfRun({"LIST.OK", "1"}), 1);
  EXPECT_EQ(StatusOfRun({"LIST.OK", "1", "2"}), 0);
}

class ReqImportTest : public testing_support::HostFixture {
 protected:
  // The records of the list from the given one on.
  std::vector<RequestRecord> RecordsFrom(size_t first) {
    const std::string data = fs.data(kListPath);
    std::vector<RequestRecord> out;
    // Steps through the list in whole records of 128 bytes. A shorter rest at the end is passed
    // over without notice, so a test that cares about the exact length must check the size of the
    // data itself.
    for (size_t at = first * 128; at + 128 <= data.size(); at += 128) {
      out.push_back(DecodeRequestRecord(reinterpret_cast<const uint8_t*>(data.data() + at)));
    }
    return out;
  }
  std::vector<std::string> PathsFrom(size_t first) {
    std::vector<std::string> paths;
    for (const RequestRecord& r : RecordsFrom(first)) paths.push_back(r.FileSpec);
    return paths;
  }
};

TEST_F(ReqImportTest, WithoutArgumentsShowsUsageAndLeavesTheListAlone) {
  EXPECT_EQ(ReqImport({}), 0);
  EXPECT_EQ(term.output, std::string(kBannerShown) +
                             "  USE: ReqImport <Ok-FileName> [Stat]\n\n"
                             "       Stat=0,1,2  (Default=0)\n\n");
  EXPECT_FALSE(fs.exists(kListPath));
}

// Line ends may be CR LF, LF or CR, even mixed in one file, and Ctrl-Z ends the input wherever it
// stands, though the text before it on its line still counts. The over-long line meets two limits:
// 300 characters are cut to 255 for the echo, then to 79 for the path, and the 45 left over do not
// turn into a line of their own.
TEST_F(ReqImportTest, ReadsTheOkFileAsText) {
  // The literals are split behind \x1A because a hex escape takes in all hex digits that follow,
  // and the "d" or "b" behind it would become part of the number.
  const struct {
    const char* name;
    std::string okfile;
    std::vector<std::string> paths;
    std::string echo;
  } cases[] = {
      {"CR LF lines, last without line end", "a\r\n;c\r\n\r\nb", {"A", "B"}, "a\nb\n"},
      {"lines saved by a Unix editor", "a\nb\n;c\n\nd", {"A", "B", "D"}, "a\nb\nd\n"},
      {"LF, CR LF and CR mixed", "a\nb\r\nc\r", {"A", "B", "C"}, "a\nb\nc\n"},
      {"Ctrl-Z ends the file",
       "a\r\nb\r\nc\x1A"
       "d\r\ne\r\n",
       {"A", "B", "C"},
       "a\nb\nc\n"},
      {"Ctrl-Z at the start of a line",
       "a\r\n\x1A"
       "b\r\n",
       {"A"},
       "a\n"},
      {"over-long line keeps its first 255 characters",
       std::string(300, 'x') + "\r\nb\r\n",
       {std::string(79, 'X'), "B"},
       std::string(255, 'x') + "\nb\n"},
      {"bare CR ends a line", "a\rb\r", {"A", "B"}, "a\nb\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs.add_file(HostPath("/bbs/LIST.OK"), c.okfile);
    // An empty list for each case, so that PathsFrom(0) sees the records of this run and none from
    // the case before.
    fs.add_file(kListPath, "");
    term.output.clear();
    EXPECT_EQ(ReqImport({"LIST.OK"}), 0);
    EXPECT_EQ(term.output, kBannerShown + c.echo);
    EXPECT_EQ(PathsFrom(0), c.paths);
  }
}

TEST_F(ReqImportTest, AppendsBehindExistingRecordsWithTheRunsStatus) {
  std::string five;
  // Old records with a filler that the import would not write, so a rewritten byte among the first
  // 5 * 128 = 640 shows up in the comparison below.
  for (int i = 0; i < 5; ++i) five += std::string(1, '\x02') + std::string(127, 'e');
  fs.add_file(kListPath, five);
  fs.add_file(HostPath("/d/OK/LIST.OK"),
              "@m c:\\one\\*.*\r\nc:\\two\\*.* !pw\r\nc:\\three\\*.*\r\n");
  // The argument differs in case from the stored name /d/OK/LIST.OK and must still find it on
  // drive D.
  EXPECT_EQ(ReqImport({"D:\\ok\\list.ok", "1"}), 0);
  const std::string data = fs.data(kListPath);
  ASSERT_EQ(data.size(), 8u * 128);
  EXPECT_EQ(data.substr(0, 640), five);
  const std::vector<RequestRecord> added = RecordsFrom(5);
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(added[0].MagicName, "M");
  EXPECT_EQ(added[0].FileSpec, "C:\\ONE\\*.*");
  EXPECT_EQ(added[1].FileSpec, "C:\\TWO\\*.*");
  EXPECT_EQ(added[1].Password, "PW");
  EXPECT_EQ(added[2].FileSpec, "C:\\THREE\\*.*");
  for (const RequestRecord& r : added) EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(term.output,
            std::string(kBannerShown) + "@m c:\\one\\*.*\nc:\\two\\*.* !**\nc:\\three\\*.*\n");
}

// A skipped line is told on the screen but is no failure: the exit code stays 0 and the next line
// is imported.
TEST_F(ReqImportTest, MagicNameWithoutPathIsReportedAndNotImported) {
  fs.add_file(HostPath("/bbs/LIST.OK"), "@lonely\r\nc:\\x\r\n");
  EXPECT_EQ(ReqImport({"LIST.OK"}), 0);
  EXPECT_EQ(term.output, std::string(kBannerShown) +
                             "@lonely  (skipped: no blank between magic name and path)\nc:\\x\n");
  EXPECT_EQ(PathsFrom(0), std::vector<std::string>{"C:\\X"});
}

// The OK-file is opened before the list, so a wrong name leaves no empty list behind. The list in
// turn is opened before the first line is echoed, which is why the second run shows the banner
// alone although LIST.OK can be read.
TEST_F(ReqImportTest, FailuresToOpenAreToldOnStandardErrorAndKeepTheList) {
  const std::string kept(256, 'k');
  fs.add_file(HostPath("/bbs/LIST.OK"), "c:\\x\r\n");

  // A mistyped OK-file: no list is made.
  EXPECT_EQ(ReqImport({"NONE.OK"}), 1);
  EXPECT_EQ(term.output, kBannerShown);
  EXPECT_EQ(term.errors, "test: cannot open NONE.OK: no such file or directory\n");
  EXPECT_FALSE(fs.exists(kListPath));

  // A list that exists but cannot be opened for writing is never recreated.
  fs.add_file(kListPath, kept, /*read_only=*/true);
  term.output.clear();
  term.errors.clear();
  EXPECT_EQ(ReqImport({"LIST.OK"}), 1);
  EXPECT_EQ(term.output, kBannerShown);
  EXPECT_EQ(term.errors, "test: cannot open TORVEL.OKF: permission denied\n");
  EXPECT_EQ(fs.data(kListPath), kept);
}

// Both lines are echoed before the first write, as their records go out together; when that write
// fails, none of the two is stored. The count goes to the screen and the cause to standard error.
TEST_F(ReqImportTest, WriteFailureIsReportedWithWhatWasStored) {
  fs.add_file(kListPath, std::string(128, 'k'));
  fs.add_file(HostPath("/bbs/LIST.OK"), "a\r\nb\r\n");
  fs.fail_nth(host::MemFileSystem::Op::kWrite, 1, host::Err::kNoSpace);
  EXPECT_EQ(ReqImport({"LIST.OK"}), 1);
  EXPECT_EQ(term.output, std::string(kBannerShown) +
                             "a\nb\nError writing TORVEL.OKF: only the first 0 imported lines "
                             "were stored.\n");
  EXPECT_EQ(term.errors, "test: cannot write TORVEL.OKF: no space left on the disk\n");
  EXPECT_EQ(fs.data(kListPath), std::string(128, 'k'));
}

}  // namespace
}  // namespace reqtools
