/*
 * Checks how the text of a Tick configuration becomes area records, at two levels. The table cases
 * put a text into the fixture's file system as TIC.CFG, run the whole TicImport and compare the
 * TORVEL.TIC it writes, first as decoded records and then byte by byte. They therefore also cover
 * the splitting into lines, such as line ends, Ctrl-Z and overlong lines, which ConvertTickConfig
 * leaves to its source. The last test calls ConvertTickConfig directly with lines from a vector
 * and logs the handler calls, which shows their order and the stop after a refused record.
 */
#include "ticimport/tick_config.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/testing/fixture.h"
#include "ticimport/tic_import.h"

namespace ticimport {

// This and PrintTo stand outside the unnamed namespace because the vector comparison and
// GoogleTest find them by argument-dependent lookup in the namespace of TicAreaRecord, which does
// not look into an unnamed one.
bool operator==(const TicAreaRecord& a, const TicAreaRecord& b) {
  return a.Tag == b.Tag && a.Directory == b.Directory && a.Links == b.Links;
}
void PrintTo(const TicAreaRecord& r, std::ostream* os) {
  *os << "{Tag \"" << r.Tag << "\", Directory \"" << r.Directory << "\", Links \"" << r.Links
      << "\"}";
}

namespace {

using testing_support::HostPath;

// The name becomes part of the test's name, so it may hold only letters and digits here and must
// be unique in the table.
struct ConversionCase {
  const char* name;
  std::string config;
  std::vector<TicAreaRecord> areas;
};

// Five links make 55 characters and the field holds 50, so the fifth is cut to "1:234/" (44 + 6)
// and a sixth adds nothing. It must be defined before kCases, whose initialiser uses it.
const std::string kLink = "1:234/5678 ";  // 11 characters

const ConversionCase kCases[] = {
    {"DefinitionWithTwoContinuationLines",
     "LOG C:\\TICK\\TICK.LOG\r\nAREA C:\\FILES\\UTIL UTILS\r\n 1:2/3 Sysop\r\n 1:2/4\r\n",
     {{"UTILS", "C:\\FILES\\UTIL\\", "1:2/3 1:2/4 "}}},
    {"LowerCaseKeywordAndDefinitionLinksKeptAsTheyStand",
     "area c:\\files\\util utils\r\n 2:345/6.7@homenet secret\r\n",
     {{"UTILS", "C:\\FILES\\UTIL\\", "2:345/6.7@homenet "}}},
    {"AnyWordBeginningWithTheKeywordDefinesAnArea", "AreaFix Yes\r\n", {{"YES", "IX\\", ""}}},
    {"TwoBlanksBehindTheKeywordLeaveTheDirectoryEmpty",
     "AREA  C:\\FILES UTILS\r\n",
     {{"C:\\FILES UTILS", "", ""}}},
    {"DriveAloneAndDirectoryWithBackslashGetNoBackslash",
     "AREA C: ROOT\r\nAREA d:\\files\\ FILES\r\n",
     {{"ROOT", "C:", ""}, {"FILES", "D:\\FILES\\", ""}}},
    {"SeveralBlanksBeforeTheTagAreDropped", "AREA C:\\X      tag  \r\n", {{"TAG", "C:\\X\\", ""}}},
    {"TagIsEverythingBehindTheDirectoryCutTo20",
     "AREA C:\\FILES\\NODE NODEDIFF weekly nodediff\r\n",
     {{"NODEDIFF WEEKLY NODE", "C:\\FILES\\NODE\\", ""}}},
    {"DirectoryCutTo79",
     "AREA C:\\" + std::string(90, 'd') + " LONG\r\n",
     {{"LONG", "C:\\" + std::string(76, 'D'), ""}}},
    {"LinksBeyond50CharactersAreCut",
     "AREA C:\\X TAG\r\n" + std::string(6, ' ') + "1:234/5678\r\n 1:234/5678\r\n 1:234/5678\r\n" +
         " 1:234/5678\r\n 1:234/5678\r\n 9:9/9\r\n",
     {{"TAG", "C:\\X\\", (kLink + kLink + kLink + kLink + kLink).substr(0, 50)}}},
    {"TabAtTheStartEndsTheDefinitionAndIsNoDefinition",
     "AREA C:\\X A\r\n\t1:2/3\r\n 1:2/4\r\n\tAREA C:\\Y B\r\n",
     {{"A", "C:\\X\\", ""}}},
    {"EmptyLineEndsTheDefinition",
     "AREA C:\\X A\r\n 1:2/3\r\n\r\n 1:2/4\r\nAREA C:\\Y B\r\n",
     {{"A", "C:\\X\\", "1:2/3 "}, {"B", "C:\\Y\\", ""}}},
    {"DefinitionDirectlyBehindADefinition",
     "AREA C:\\X A\r\nAREA C:\\Y B\r\n 1:2/4\r\n",
     {{"A", "C:\\X\\", ""}, {"B", "C:\\Y\\", "1:2/4 "}}},
    {"CtrlZEndsTheFileAndTheDefinitionInProgressIsWritten",
     "AREA C:\\X A\r\n 1:2/3\r\n 1:2/4\x1a 1:2/5\r\nAREA C:\\Y B\r\n",
     {{"A", "C:\\X\\", "1:2/3 1:2/4 "}}},
    {"RestOfAnOverlongLineIsSkipped",
     "AREA C:\\X A" + std::string(244, ' ') + "AREA C:\\Y SPILL\r\n 1:2/3\r\n",
     {{"A", "C:\\X\\", "1:2/3 "}}},
    {"AreaOnTheLastLineWithoutLineEnd",
     "AREA C:\\X A\r\n 1:2/3\r\nAREA C:\\Y B",
     {{"A", "C:\\X\\", "1:2/3 "}, {"B", "C:\\Y\\", ""}}},
    {"IndentedKeywordInsideADefinitionIsALink",
     "AREA C:\\X A\r\n AREA C:\\Z Z\r\n",
     {{"A", "C:\\X\\", "AREA "}}},
    {"BlankOnlyContinuationAddsOneBlank",
     "AREA C:\\X A\r\n   \r\n 1:2/3\r\n",
     {{"A", "C:\\X\\", " 1:2/3 "}}},
    {"DirectoryWithoutTagKeepsTheDirectory",
     "AREA c:\\files\\util\r\nAREA\r\n",
     {{"", "C:\\FILES\\UTIL\\", ""}, {"", "", ""}}},
    {"LineEndsAtCrLfLoneCrAndLoneLf",
     "AREA C:\\X A\r 1:2/3\rAREA C:\\Y B\n 1:2/4\r\n",
     {{"A", "C:\\X\\", "1:2/3 "}, {"B", "C:\\Y\\", "1:2/4 "}}},
    {"SavedByAUnixEditor",
     "; tick areas\nAREA c:\\files\\util UTILS\n 1:2/3 secret\n 1:2/4\n\nAREA d:\\news NEWS\n",
     {{"UTILS", "C:\\FILES\\UTIL\\", "1:2/3 1:2/4 "}, {"NEWS", "D:\\NEWS\\", ""}}},
};

class ConversionTest : public testing_support::HostFixture,
                       public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(ConversionTest, ConfigurationTextGivesTheseRecords) {
  const ConversionCase& c = GetParam();
  fs.add_file(HostPath("/bbs/TIC.CFG"), c.config);
  const RunOutcome outcome = TicImport({});
  ASSERT_EQ(outcome.Failure, "");
  ASSERT_TRUE(fs.exists(HostPath("/bbs/TORVEL.TIC")));

  const std::string bytes = fs.data(HostPath("/bbs/TORVEL.TIC"));
  // The loop below decodes a full record at each step, so a size that is no multiple would make it
  // read past the end; the assertion ends the test first.
  ASSERT_EQ(bytes.size() % kRecordSize, 0u);
  std::vector<TicAreaRecord> got;
  for (size_t at = 0; at < bytes.size(); at += kRecordSize) {
    got.push_back(DecodeTicArea(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
  }
  EXPECT_EQ(got, c.areas);

  // The decoded comparison gives readable differences but cannot see bytes that belong to no field
  // value, such as what stands behind a short string. Encoding the expected records and comparing
  // the raw bytes covers those.
  std::string expected;
  for (const TicAreaRecord& area : c.areas) {
    const RecordBytes b = EncodeTicArea(area);
    expected.append(b.begin(), b.end());
  }
  EXPECT_TRUE(bytes == expected) << "records differ in bytes outside their fields";
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The conversion over plain lines: what it shows and writes, in which order.
TEST(ConvertTickConfigTest, EachAreaStartsBeforeItsLinksAndAWriteFailureStops) {
  const std::vector<std::string> lines = {"AREA C:\\X A", " 1:2/3", "AREA C:\\Y B", " 1:2/4",
                                          "AREA C:\\Z C"};
  // Counts the lines handed out so far, so the handlers can log how far the reading had come.
  size_t next = 0;
  const LineSource source = [&](std::string& line) {
    if (next == lines.size()) return false;
    line = lines[next++];
    return true;
  };
  std::vector<std::string> events;
  const AreaHandlers handlers{
      [&](const TicAreaRecord& a) {
        events.push_back("start " + a.Tag + " after line " + std::to_string(next));
      },
      [&](const TicAreaRecord& a) {
        events.push_back("finish " + a.Tag + " [" + a.Links + "]");
        return a.Tag != "B";
      }};
  EXPECT_FALSE(ConvertTickConfig(source, handlers));
  EXPECT_EQ(events, (std::vector<std::string>{"start A after line 1", "finish A [1:2/3 ]",
                                              "start B after line 3", "finish B [1:2/4 ]"}));
}

}  // namespace
}  // namespace ticimport
