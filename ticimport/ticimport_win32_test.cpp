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
  RunOptions options = InBbsWithTickConfig(dir);
  const std::string typed = dir.path() + "\\c\\tick\\tic.cfg";
  const RunResult native = testing_support::run_program("ticimport", {typed}, options);
  EXPECT_EQ(native.out, kBannerOut + "Area: NEWS\r\n");
  EXPECT_EQ(native.exit_code, 0) << native.err;

  options.env = {{std::string("DOSDRIVE_") + typed[0], dir.at("bbs")}};
  const RunResult hidden = testing_support::run_program("ticimport", {typed}, options);
  EXPECT_EQ(hidden.exit_code, 1);
  EXPECT_EQ(hidden.out, kBannerOut + "Can't find: " + typed + "\n\n");
}

// The read-only attribute is kept, too.
TEST(TicImportWindowsTest, ReadOnlyListIsLeftAloneAndTheFailureIsTold) {
  ScratchDir dir;
  ExpectReadOnlyListKept(dir, [](const std::string& list) {
    ASSERT_TRUE(SetFileAttributesA(list.c_str(), FILE_ATTRIBUTE_READONLY));
  });
  const std::string list = dir.at("TORVEL.TIC");
  EXPECT_EQ(GetFileAttributesA(list.c_str()) & FILE_ATTRIBUTE_READONLY,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  SetFileAttributesA(list.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the scratch tree goes
}

}  // namespace
}  // namespace ticimport
