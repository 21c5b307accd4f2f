// tordlc on a Windows console (host/testing/wine_console.h): the screen shows
// what the redirected run writes, with the tally's colours.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/testing/wine_console.h"
#include "tordlc/tordlc_run.h"

namespace tordlc_run {
namespace {

using testing_support::screen_rows;

// In the tally a name that found no line in its list stands out in dark grey
// on a console; the text is the redirected run's.
TEST_F(TordlcRunTest, ConsoleShowsTheRedirectedTextWithTheTallysColours) {
  Append("c/BBS/OPUS.LOG", "= 20 Jan 11:17:00 OPUS DL-Z D:\\FILES\\GAMES\\GONE.ZIP\n");
  const RunResult redirected = Tordlc();
  ASSERT_EQ(redirected.exit_code, 0) << redirected.out << redirected.err;
  ASSERT_EQ(redirected.out.find('\x1b'), std::string::npos) << redirected.out;

  ASSERT_EQ(DeleteFileA(dir.at("c/BBS/TORDLC.DAT").c_str()), TRUE);  // the same downloads again
  testing_support::ConsoleRun run("tordlc", kTasks, Options());
  ASSERT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(screen_rows(run.shown(), false), screen_rows(redirected.out, false)) << run.shown();
  const std::vector<std::string> rows = screen_rows(run.shown(), true);
  EXPECT_NE(
      std::find(rows.begin(), rows.end(), "  {0;35}BOOM.ZIP        1   {0;90}GONE.ZIP        1"),
      rows.end())
      << run.shown();
}

}  // namespace
}  // namespace tordlc_run
