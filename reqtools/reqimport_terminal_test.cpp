// reqimport as a process on a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "reqtools/request_list.h"

namespace reqtools {
namespace {

TEST(ReqImportProgramTest, CtrlCKeepsARecordForEveryLineShown) {
  testing_support::ScratchDir scratch;
  std::string okfile;
  for (int i = 1; i <= 300000; ++i) okfile += "c:\\l\\" + std::to_string(i) + "\r\n";
  scratch.write("LIST.OK", okfile);
  testing_support::RunOptions options;
  options.cwd = scratch.path();
  options.timeout_seconds = 30;
  const auto r =
      testing_support::run_on_pty("reqimport", {"LIST.OK"}, {{"c:\\l\\100\r", "\x03"}}, options);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.out.find("^C"), std::string::npos);
  size_t shown = 0;
  for (size_t at = r.out.find("c:\\l\\"); at != std::string::npos;
       at = r.out.find("c:\\l\\", at + 1)) {
    ++shown;
  }
  // The terminal drops output still queued when Ctrl-C is typed, so the list
  // may hold more lines than arrived; never fewer, and always whole records
  // of the first lines in their order.
  const std::string list = scratch.read("TORVEL.OKF");
  ASSERT_EQ(list.size() % 128, 0u);
  const size_t records = list.size() / 128;
  EXPECT_GE(shown, 100u);
  EXPECT_GE(records, shown);
  EXPECT_LT(records, 300000u);
  for (size_t i = 0; i < records; ++i) {
    const RequestRecord rec =
        DecodeRequestRecord(reinterpret_cast<const uint8_t*>(list.data() + i * 128));
    ASSERT_EQ(rec.FileSpec, "C:\\L\\" + std::to_string(i + 1));
  }
}

}  // namespace
}  // namespace reqtools
