// The built ticimport on Windows files: the read-only attribute of the list.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/testing/scratch.h"
#include "ticimport/ticimport_run.h"

namespace ticimport {
namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

// A drive letter without a mapping is the host's own drive: the scratch
// directory's own path, typed, reaches the configuration; a mapping of that
// letter hides the host's drive.
TEST(TicImportWindowsTest, UnmappedDriveIsTheHostsOwnDrive) {
  ScratchDir dir;
  dir.mkdir("bbs");
  dir.write("c/tick/tic.cfg", "AREA C:\\FILES NEWS\r\n");
  RunOptions options;
  options.cwd = dir.at("bbs");
  const std::string typed = dir.path() + "\\c\\tick\\tic.cfg";
  const RunResult native = testing_support::run_program("ticimport", {typed}, options);
  EXPECT_EQ(native.out, kBannerOut + "Area: NEWS\r\n");
  EXPECT_EQ(native.exit_code, 0) << native.err;

  options.env = {{std::string("DOSDRIVE_") + typed[0], dir.at("bbs")}};
  const RunResult hidden = testing_support::run_program("ticimport", {typed}, options);
  EXPECT_EQ(hidden.exit_code, 1);
  EXPECT_EQ(hidden.out, kBannerOut + "Can't find: " + typed + "\n\n");
}

TEST(TicImportWindowsTest, ReadOnlyListIsLeftAloneAndTheFailureIsTold) {
  ScratchDir dir;
  dir.write("TIC.CFG", "AREA C:\\X ONLY\r\n");
  dir.write("TORVEL.TIC", "kept");
  const std::string list = dir.at("TORVEL.TIC");
  ASSERT_TRUE(SetFileAttributesA(list.c_str(), FILE_ATTRIBUTE_READONLY));
  const RunResult r = RunTicImport(dir, {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kBannerOut);
  EXPECT_EQ(
      r.err,
      "ticimport: cannot write TORVEL.TIC: permission denied; TORVEL.TIC was left as it was\n");
  EXPECT_EQ(dir.read("TORVEL.TIC"), "kept");
  EXPECT_EQ(GetFileAttributesA(list.c_str()) & FILE_ATTRIBUTE_READONLY,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  SetFileAttributesA(list.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the scratch tree goes
}

}  // namespace
}  // namespace ticimport
