// reqimport as a process in a scratch directory.
#include <gtest/gtest.h>

#include <string>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "reqtools/request_list.h"

namespace reqtools {
namespace {

TEST(ReqImportProgramTest, ImportsIntoTheListOfTheCurrentDirectory) {
  testing_support::ScratchDir scratch;
  scratch.mkdir("bbs");
  scratch.write("ok/LIST.OK", "; requestable\r\n@util c:\\files\\util\\*.* !secret\r\n");
  testing_support::RunOptions options;
  options.cwd = scratch.at("bbs");
  options.env["DOSDRIVE_D"] = scratch.at("ok");
  const auto r = testing_support::run_program("reqimport", {"d:\\list.ok", "$2"}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "Ok-file to Torvel v0.62\xCE\x93\nTorvel host tools\n\n"
            "@util c:\\files\\util\\*.* !******\n");
  const std::string list = scratch.read("bbs/TORVEL.OKF");
  ASSERT_EQ(list.size(), 128u);
  const RequestRecord rec = DecodeRequestRecord(reinterpret_cast<const uint8_t*>(list.data()));
  EXPECT_EQ(rec.Status, 2);
  EXPECT_EQ(rec.MagicName, "UTIL");
  EXPECT_EQ(rec.FileSpec, "C:\\FILES\\UTIL\\*.*");
  EXPECT_EQ(rec.Password, "SECRET");
}

}  // namespace
}  // namespace reqtools
