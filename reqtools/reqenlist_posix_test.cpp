// reqenlist as a process on a POSIX host: host paths typed with / and through
// a link, a drive letter without a mapping, and keys from a terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/testing/process.h"
#include "reqtools/reqenlist_run.h"

namespace reqtools {
namespace {

// Three spellings of one directory, plain, with ".." and a trailing slash, and through a link,
// must give the same DOS path in prompt and record. The single "y" takes GAMES; the input then
// ends at the NEWS prompt, which stops the run without adding it.
TEST_F(ReqEnlistProgramTest, HostPathsAreStoredAsTheirDosPaths) {
  ASSERT_EQ(symlink(scratch.at("c/FILES").c_str(), scratch.at("files-link").c_str()), 0);
  for (const std::string& host :
       {scratch.at("c/FILES"), scratch.at("c/OTHER/../FILES/"), scratch.at("files-link")}) {
    SCOPED_TRACE(host);
    // The list is emptied for each spelling, since a directory that is already listed is not
    // offered again.
    scratch.write("bbs/TORVEL.OKF", "");
    const RunResult r = Run({host}, "y");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(Prompts(r.out),
              (std::vector<std::string>{"C:\\FILES\\GAMES\\", "C:\\FILES\\NEWS\\"}));
    EXPECT_EQ(Paths(scratch.read("bbs/TORVEL.OKF")),
              std::vector<std::string>{"C:\\FILES\\GAMES\\*.*"});
  }
}

// The good path stands first and still gets no prompt: a host path without a drive ends the run
// before the first question, so none of the keys is used and the list stays empty.
TEST_F(ReqEnlistProgramTest, AHostPathOutsideEveryDriveIsRefused) {
  scratch.mkdir("elsewhere/SUB");
  scratch.write("bbs/TORVEL.OKF", "");
  const RunResult r = Run({"C:\\FILES", scratch.at("elsewhere")}, "yyy");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "reqenlist: " + scratch.at("elsewhere") +
                       " lies on no DOS drive (set DOSDRIVE_<letter> to a directory that holds "
                       "it)\n");
  EXPECT_EQ(Prompts(r.out), std::vector<std::string>{});
  EXPECT_EQ(scratch.read("bbs/TORVEL.OKF"), "");
}

// Unlike a host path outside the drives, an unmapped letter does not fail the run. Both spellings
// of drive X share one message, and the path behind them is still offered.
TEST_F(ReqEnlistProgramTest, AnUnmappedDriveIsNamedOnce) {
  scratch.write("bbs/TORVEL.OKF", "");
  const RunResult r = Run({"X:\\", "x:FILES", "C:\\OTHER"}, "nn");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "reqenlist: drive X: is not mapped (set DOSDRIVE_X)\n");
  EXPECT_EQ(Prompts(r.out), (std::vector<std::string>{"C:\\OTHER\\A\\", "C:\\OTHER\\B\\"}));
}

// Each key is sent when its prompt has appeared, without Enter. GAMES must already be in the list
// when Ctrl-C arrives at the NEWS prompt, as that run ends with 255 and not by the normal way out.
TEST_F(ReqEnlistProgramTest, TerminalTakesSingleKeysAndCtrlCKeepsWhatWasAdded) {
  scratch.write("bbs/TORVEL.OKF", "");
  options.timeout_seconds = 20;
  const RunResult r = testing_support::run_on_pty(
      "reqenlist", {"C:\\FILES"},
      {{"Add: C:\\FILES\\GAMES\\", "y"}, {"Add: C:\\FILES\\NEWS\\", "\x03"}}, options);
  EXPECT_EQ(r.exit_code, 255) << r.out;
  EXPECT_NE(r.out.find("(Y/N/A/S) Y"), std::string::npos);
  EXPECT_NE(r.out.find("^C"), std::string::npos);
  EXPECT_EQ(Paths(scratch.read("bbs/TORVEL.OKF")),
            std::vector<std::string>{"C:\\FILES\\GAMES\\*.*"});
}

}  // namespace
}  // namespace reqtools
