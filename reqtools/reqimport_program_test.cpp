// reqimport as a process in a scratch directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "reqtools/request_list.h"

namespace reqtools {
namespace {

// The list does not exist beforehand and the OK-file lies outside the working directory, so the
// single record found in bbs shows where reqimport creates its list.
TEST(ReqImportProgramTest, ImportsIntoTheListOfTheCurrentDirectory) {
  testing_support::ScratchDir scratch;
  scratch.mkdir("bbs");
  scratch.write("ok/LIST.OK", "; requestable\r\n@util c:\\files\\util\\*.* !secret\r\n");
  testing_support::RunOptions options;
  options.cwd = scratch.at("bbs");
  // Drive D stands for the ok directory; the lower-case d:\list.ok must still find LIST.OK there,
  // even on a case-sensitive host.
  options.env["DOSDRIVE_D"] = scratch.at("ok");
  const auto r = testing_support::run_program("reqimport", {"d:\\list.ok", "$2"}, options);
  EXPECT_EQ(r.exit_code, 0);
  // The comment line is not echoed, and the password shows one asterisk per character: secret
  // gives six.
  EXPECT_EQ(r.out,
            "Ok-file to Torvel v0.62\xCE\x93\nTorvel host tools\n\n"
            "@util c:\\files\\util\\*.* !******\n");
  const std::string list = scratch.read("bbs/TORVEL.OKF");
  // Decoding reads a whole 128-byte record from the buffer, so a shorter list must end the test
  // here.
  ASSERT_EQ(list.size(), 128u);
  const RequestRecord rec = DecodeRequestRecord(reinterpret_cast<const uint8_t*>(list.data()));
  // The argument $2 arrives as status 2; the texts are stored in upper case without their @ and !
  // marks, though the echo keeps the case typed.
  EXPECT_EQ(rec.Status, 2);
  EXPECT_EQ(rec.MagicName, "UTIL");
  EXPECT_EQ(rec.FileSpec, "C:\\FILES\\UTIL\\*.*");
  EXPECT_EQ(rec.Password, "SECRET");
}

const std::string kBannerOut = "Ok-file to Torvel v0.62\xCE\x93\nTorvel host tools\n\n";

// reqimport with args in a scratch directory that holds LIST.OK.
testing_support::RunResult ImportIn(const testing_support::ScratchDir& scratch,
                                    const std::vector<std::string>& args) {
  testing_support::RunOptions options;
  options.cwd = scratch.path();
  return testing_support::run_program("reqimport", args, options);
}

// An OK-file saved by a Unix editor: one record per line, no LF in any path.
TEST(ReqImportProgramTest, OkFileWithUnixLineEnds) {
  testing_support::ScratchDir scratch;
  // Split at CR LF alone, this text would be one long comment line and import nothing.
  scratch.write("LIST.OK",
                "; weekly list\n@util c:\\files\\util\\*.*\nc:\\files\\games\\*.* !pw\n");
  const auto r = ImportIn(scratch, {"LIST.OK"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBannerOut + "@util c:\\files\\util\\*.*\nc:\\files\\games\\*.* !**\n");
  const std::string list = scratch.read("TORVEL.OKF");
  ASSERT_EQ(list.size(), 2 * 128u);
  const auto* bytes = reinterpret_cast<const uint8_t*>(list.data());
  EXPECT_EQ(DecodeRequestRecord(bytes).FileSpec, "C:\\FILES\\UTIL\\*.*");
  // The second record starts at byte 128, straight behind the first.
  EXPECT_EQ(DecodeRequestRecord(bytes + 128).FileSpec, "C:\\FILES\\GAMES\\*.*");
  EXPECT_EQ(DecodeRequestRecord(bytes + 128).Password, "PW");
}

// A mistyped OK-file name is a failure, told on standard error, and makes no
// empty list.
TEST(ReqImportProgramTest, MistypedOkFileIsToldAndMakesNoList) {
  testing_support::ScratchDir scratch;
  scratch.write("LIST.OK", "c:\\files\\*.*\r\n");
  const auto r = ImportIn(scratch, {"LSIT.OK"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kBannerOut);
  EXPECT_EQ(r.err, "reqimport: cannot open LSIT.OK: no such file or directory\n");
  // Creating the list before opening the OK-file would leave an empty TORVEL.OKF here.
  EXPECT_FALSE(scratch.exists("TORVEL.OKF"));
}

}  // namespace
}  // namespace reqtools
