// reqimport as a process on a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "reqtools/stopped_import.h"

namespace reqtools {
namespace {

TEST(ReqImportProgramTest, CtrlCKeepsARecordForEveryLineShown) {
  testing_support::ScratchDir scratch;
  scratch.write("LIST.OK", NumberedOkFile(300000));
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
  // may hold more lines than arrived; never fewer.
  ExpectRecordsOfTheFirstLines(scratch.read("TORVEL.OKF"), shown, 300000);
}

}  // namespace
}  // namespace reqtools
