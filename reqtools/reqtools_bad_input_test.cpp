// reqimport and reqenlist as processes with bad files where they expect the
// OK-file or TORVEL.OKF: each run ends as its rules say and no file is damaged
// (the records in front of the append position stay byte for byte).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/testing/bad_input.h"
#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "reqtools/request_list.h"

namespace reqtools {
namespace {

using testing_support::BadFile;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

const std::string kImportBanner = "Ok-file to Torvel v0.62\xCE\x93\nTorvel host tools\n\n";
const std::string kEnlistBanner = "ReqEnlist, Torvel host tools, v0.62\xCE\x93\n";

std::string Record(const std::string& path) {
  const RecordBytes r = EncodeRequestRecord(BuildRequestRecord(0, "", path, ""));
  return std::string(r.begin(), r.end());
}

// Two whole records another program wrote.
std::string OldList() {
  return Record("C:\\OLD\\ONE\\*.*") + Record("C:\\OLD\\TWO\\*.*");
}

struct BadCase {
  BadFile bad;
  // What the list must hold after the run, given its bytes before; "" for a
  // list that must be exactly as it was (or still be a directory).
  std::function<std::string(const std::string& before)> list_after;
  std::string out;  // the whole standard output
  // Standard error: "" for a run that did what it was asked (exit code 0),
  // else its one line (exit code 1).
  std::string err = "";
};

// The new records go at the largest multiple of 128 not above the size.
std::string AppendedTo(const std::string& before, const std::string& records) {
  return before.substr(0, before.size() / kRecordSize * kRecordSize) + records;
}

class BadInputTest : public ::testing::Test {
 protected:
  // A run with the bad file at rel.
  RunResult Run(const BadCase& c, const std::string& rel, const std::string& program,
                const std::vector<std::string>& args, const std::string& input = "") {
    RunOptions options;
    options.cwd = dir.at("bbs");
    options.env["DOSDRIVE_C"] = dir.at("c");
    options.input = input;
    std::optional<testing_support::BlockedFile> blocked;
    if (c.bad == BadFile::kUnreadable) blocked.emplace(dir, rel, options);
    return testing_support::run_program(program, args, options);
  }
  // Runs one case and checks the list and every other file.
  void Check(const BadCase& c, const RunResult& r, const std::map<std::string, std::string>& before,
             const std::string& changed) {
    EXPECT_EQ(r.exit_code, c.err.empty() ? 0 : 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(testing_support::NoControlBytes(r.out));
    std::map<std::string, std::string> after = dir.files();
    std::map<std::string, std::string> expected = before;
    const std::string wanted = c.list_after ? c.list_after(before.at("bbs/TORVEL.OKF")) : "";
    if (!wanted.empty()) expected["bbs/TORVEL.OKF"] = wanted;
    EXPECT_EQ(testing_support::TreeDiff(expected, after), "") << changed;
  }
  bool Skip(BadFile b) { return b == BadFile::kUnreadable && !testing_support::CanBlockFiles(); }

  ScratchDir dir;
};

TEST_F(BadInputTest, ReqImportWithABadOkFileOrRequestList) {
  const std::string kOkFile = "c:\\files\\a\\*.*\r\nc:\\files\\b\\*.*\r\n";
  const std::string kNew = Record("C:\\FILES\\A\\*.*") + Record("C:\\FILES\\B\\*.*");
  const std::string kEcho = "c:\\files\\a\\*.*\nc:\\files\\b\\*.*\n";
  const auto appended = [&](const std::string& before) { return AppendedTo(before, kNew); };

  const BadCase okfile_cases[] = {
      // Garbage lines are imported as they read: checked apart below.
      {BadFile::kEmpty, nullptr, kImportBanner},
      {BadFile::kDirectory, nullptr, kImportBanner,
       "reqimport: cannot open LIST.OK: is a directory\n"},
      {BadFile::kUnreadable, nullptr, kImportBanner,
       "reqimport: cannot open LIST.OK: permission denied\n"},
      {BadFile::kOneByte, [](const std::string& b) { return b + Record("C"); },
       kImportBanner + "c\n"},
  };
  for (const BadCase& c : okfile_cases) {
    SCOPED_TRACE(std::string("OK-file: ") + BadFileName(c.bad));
    if (Skip(c.bad)) continue;
    std::filesystem::remove_all(dir.path() + "/bbs");
    dir.write("bbs/TORVEL.OKF", OldList());
    testing_support::PlantBadFile(dir, "bbs/LIST.OK", c.bad, kOkFile);
    const auto before = dir.files();
    Check(c, Run(c, "bbs/LIST.OK", "reqimport", {"LIST.OK"}), before, "OK-file");
  }

  const BadCase list_cases[] = {
      {BadFile::kGarbage, appended, kImportBanner + kEcho},
      {BadFile::kEmpty, appended, kImportBanner + kEcho},
      // An existing list that cannot be opened is left exactly as it is.
      {BadFile::kDirectory, nullptr, kImportBanner,
       "reqimport: cannot open TORVEL.OKF: is a directory\n"},
      {BadFile::kUnreadable, nullptr, kImportBanner,
       "reqimport: cannot open TORVEL.OKF: permission denied\n"},
      // A partial record at the end is overwritten, whole ones never.
      {BadFile::kOneByte, appended, kImportBanner + kEcho},
      {BadFile::kRecordAndAHalf, appended, kImportBanner + kEcho},
  };
  for (const BadCase& c : list_cases) {
    SCOPED_TRACE(std::string("TORVEL.OKF: ") + BadFileName(c.bad));
    if (Skip(c.bad)) continue;
    std::filesystem::remove_all(dir.path() + "/bbs");
    dir.write("bbs/LIST.OK", kOkFile);
    testing_support::PlantBadFile(dir, "bbs/TORVEL.OKF", c.bad, Record("C:\\OLD\\*.*"));
    const auto before = dir.files();
    Check(c, Run(c, "bbs/TORVEL.OKF", "reqimport", {"LIST.OK", "0"}), before, "TORVEL.OKF");
  }
}

// An OK-file of binary garbage: every line is imported as it reads, the list
// stays whole behind the old records, and the echo shows no control byte.
TEST_F(BadInputTest, ReqImportOfGarbageLinesKeepsTheListWhole) {
  dir.write("bbs/TORVEL.OKF", OldList());
  dir.write("bbs/LIST.OK", testing_support::Garbage(20000));
  RunOptions options;
  options.cwd = dir.at("bbs");
  const RunResult r = testing_support::run_program("reqimport", {"LIST.OK"}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(testing_support::NoControlBytes(r.out));
  const std::string list = dir.read("bbs/TORVEL.OKF");
  EXPECT_EQ(list.size() % kRecordSize, 0u);
  EXPECT_GT(list.size(), OldList().size());
  EXPECT_EQ(list.substr(0, OldList().size()), OldList());
  for (size_t at = 0; at < list.size(); at += kRecordSize) {
    // Every field within its capacity, zeros behind: records the BBS can read.
    const std::string rec = list.substr(at, kRecordSize);
    EXPECT_LE(static_cast<uint8_t>(rec[1]), 20) << at;
    EXPECT_LE(static_cast<uint8_t>(rec[22]), 79) << at;
    EXPECT_LE(static_cast<uint8_t>(rec[102]), 10) << at;
    EXPECT_EQ(rec.substr(113), std::string(15, '\0')) << at;
  }
}

TEST_F(BadInputTest, ReqEnlistWithABadRequestList) {
  const std::string kOffered =
      "\nC:\\FILES\\A\\" + std::string(75 - 11, ' ') + "\rAdd: C:\\FILES\\A\\*.*  (Y/N/A/S) Y\n" +
      "C:\\FILES\\B\\" + std::string(75 - 11, ' ') + "\rAdd: C:\\FILES\\B\\*.*  (Y/N/A/S) Y\n\n";
  const std::string kNotFound =
      "\nTORVEL.OKF not found in current directory.\n\n  USAGE: ReqEnlist <Path>\n\n";
  const auto appended = [](const std::string& before) {
    return AppendedTo(before, Record("C:\\FILES\\A\\*.*") + Record("C:\\FILES\\B\\*.*"));
  };
  const BadCase cases[] = {
      {BadFile::kGarbage, appended, kEnlistBanner + kOffered},
      {BadFile::kEmpty, appended, kEnlistBanner + kOffered},
      {BadFile::kDirectory, nullptr, kEnlistBanner + kNotFound,
       "reqenlist: cannot open TORVEL.OKF: is a directory\n"},
      {BadFile::kUnreadable, nullptr, kEnlistBanner + kNotFound,
       "reqenlist: cannot open TORVEL.OKF: permission denied\n"},
      {BadFile::kOneByte, appended, kEnlistBanner + kOffered},
      {BadFile::kRecordAndAHalf, appended, kEnlistBanner + kOffered},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(std::string("TORVEL.OKF: ") + BadFileName(c.bad));
    if (Skip(c.bad)) continue;
    std::filesystem::remove_all(dir.path() + "/bbs");
    dir.mkdir("c/FILES/A");
    dir.mkdir("c/FILES/B");
    testing_support::PlantBadFile(dir, "bbs/TORVEL.OKF", c.bad, Record("C:\\OLD\\*.*"));
    const auto before = dir.files();
    Check(c, Run(c, "bbs/TORVEL.OKF", "reqenlist", {"C:\\FILES"}, "yy"), before, "TORVEL.OKF");
  }
}

}  // namespace
}  // namespace reqtools
