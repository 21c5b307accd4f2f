// ticimport as a process with bad files where it expects TIC.CFG or
// TORVEL.TIC: each run ends as its rules say, and TORVEL.TIC is either left
// exactly as it was or holds exactly the areas of the run.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "host/testing/bad_input.h"
#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "ticimport/tic_area.h"

namespace ticimport {
namespace {

using testing_support::BadFile;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

const std::string kBannerOut = "Tick to Torvel v0.62\xCE\x93\nTorvel host tools\n\n";
const std::string kConfig = "AREA C:\\FILES\\UTIL UTILS\r\n 1:2/3\r\nAREA D:\\NODE NODEDIFF\r\n";

std::string Record(const TicAreaRecord& area) {
  const RecordBytes b = EncodeTicArea(area);
  return std::string(b.begin(), b.end());
}
const std::string kNewList =
    Record({"UTILS", "C:\\FILES\\UTIL\\", "1:2/3 "}) + Record({"NODEDIFF", "D:\\NODE\\", ""});

struct BadCase {
  BadFile bad;
  int exit_code;
  std::string out, err;
  // The list after the run; nullptr: exactly as before (or still a directory).
  const std::string* list_after;
};

class TicImportBadInputTest : public ::testing::Test {
 protected:
  // Runs the case with the bad file at rel.
  void RunCase(const BadCase& c, const std::string& rel) {
    RunOptions options;
    options.cwd = dir.path();
    const auto before = dir.files();
    RunResult r;
    {
      std::optional<testing_support::BlockedFile> blocked;
      if (c.bad == BadFile::kUnreadable) blocked.emplace(dir, rel, options);
      r = testing_support::run_program("ticimport", {}, options);
    }
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    auto expected = before;
    if (c.list_after != nullptr) expected["TORVEL.TIC"] = *c.list_after;
    // No new file is left beside the list.
    EXPECT_EQ(testing_support::TreeDiff(expected, dir.files()), "");
  }
  bool Skip(BadFile b) { return b == BadFile::kUnreadable && !testing_support::CanBlockFiles(); }

  ScratchDir dir;
};

TEST_F(TicImportBadInputTest, BadConfigurationOrAreaList) {
  // Redirected, only the last progress line is written.
  const std::string kAreas = kBannerOut + "Area: NODEDIFF\r\n";
  const auto not_written = [](const std::string& reason) {
    return "ticimport: cannot write TORVEL.TIC: " + reason + "; TORVEL.TIC was left as it was\n";
  };
  const std::string kNoArea =
      "ticimport: cannot convert TIC.CFG: no AREA definition; TORVEL.TIC was left as it was\n";
  const std::string old_list = std::string(2 * kRecordSize, '\x41');

  // A configuration without any AREA line (garbage, empty, one byte), or one
  // that cannot be opened, leaves the list alone and fails the run.
  const BadCase config_cases[] = {
      {BadFile::kGarbage, 1, kBannerOut + "\n", kNoArea, nullptr},
      {BadFile::kEmpty, 1, kBannerOut + "\n", kNoArea, nullptr},
      {BadFile::kDirectory, 1, kBannerOut + "Can't find: TIC.CFG\n\n",
       "ticimport: cannot open TIC.CFG: is a directory; TORVEL.TIC was left as it was\n", nullptr},
      {BadFile::kUnreadable, 1, kBannerOut + "Can't find: TIC.CFG\n\n",
       "ticimport: cannot open TIC.CFG: permission denied; TORVEL.TIC was left as it was\n",
       nullptr},
      {BadFile::kOneByte, 1, kBannerOut + "\n", kNoArea, nullptr},
  };
  for (const BadCase& c : config_cases) {
    SCOPED_TRACE(std::string("TIC.CFG: ") + BadFileName(c.bad));
    if (Skip(c.bad)) continue;
    std::filesystem::remove_all(dir.at("TORVEL.TIC"));
    dir.write("TORVEL.TIC", old_list);
    testing_support::PlantBadFile(dir, "TIC.CFG", c.bad, kConfig);
    RunCase(c, "TIC.CFG");
  }

  // Whatever the old list holds, it is replaced as a whole; one that cannot
  // be opened for writing is left alone and the failure is told.
  const BadCase list_cases[] = {
      {BadFile::kGarbage, 0, kAreas, "", &kNewList},
      {BadFile::kEmpty, 0, kAreas, "", &kNewList},
      {BadFile::kDirectory, 1, kBannerOut, not_written("is a directory"), nullptr},
      {BadFile::kUnreadable, 1, kBannerOut, not_written("permission denied"), nullptr},
      {BadFile::kOneByte, 0, kAreas, "", &kNewList},
      {BadFile::kRecordAndAHalf, 0, kAreas, "", &kNewList},
  };
  for (const BadCase& c : list_cases) {
    SCOPED_TRACE(std::string("TORVEL.TIC: ") + BadFileName(c.bad));
    if (Skip(c.bad)) continue;
    std::filesystem::remove_all(dir.at("TIC.CFG"));
    dir.write("TIC.CFG", kConfig);
    testing_support::PlantBadFile(dir, "TORVEL.TIC", c.bad, Record({"OLD", "C:\\OLD\\", ""}));
    RunCase(c, "TORVEL.TIC");
  }
}

}  // namespace
}  // namespace ticimport
