// reqenlist as a process on Windows: a drive letter without a mapping is the
// host's own drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reqtools/reqenlist_run.h"

namespace reqtools {
namespace {

// The scratch tree's own path, typed, reaches its areas and is stored as
// typed; a mapping of that letter hides the host's drive.
TEST_F(ReqEnlistProgramTest, UnmappedDriveIsTheHostsOwnDrive) {
  options.env.clear();  // the scratch tree lies on the host's drive C: too
  scratch.write("bbs/TORVEL.OKF", "");
  std::string typed = scratch.path() + "\\c\\FILES";
  std::replace(typed.begin(), typed.end(), '/', '\\');
  std::string dos = typed;
  std::transform(dos.begin(), dos.end(), dos.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  const RunResult native = Run({typed}, "ynn");
  EXPECT_EQ(native.exit_code, 0) << native.err;
  EXPECT_EQ(Prompts(native.out),
            (std::vector<std::string>{dos + "\\GAMES\\", dos + "\\NEWS\\", dos + "\\UTIL\\"}));
  EXPECT_EQ(Paths(scratch.read("bbs/TORVEL.OKF")), std::vector<std::string>{dos + "\\GAMES\\*.*"});

  scratch.write("bbs/TORVEL.OKF", "");
  options.env[std::string("DOSDRIVE_") + typed[0]] = scratch.at("bbs");
  const RunResult hidden = Run({typed}, "yn");
  EXPECT_EQ(hidden.exit_code, 0) << hidden.err;
  EXPECT_EQ(Prompts(hidden.out), std::vector<std::string>{});
  EXPECT_EQ(scratch.read("bbs/TORVEL.OKF"), "");
}

}  // namespace
}  // namespace reqtools
