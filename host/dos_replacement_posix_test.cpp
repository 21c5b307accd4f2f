// The replacement of a file on real POSIX files: modes and links at the
// working name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "host/dos_replacement.h"
#include "host/paths.h"
#include "host/testing/scratch.h"

namespace {

// FILES.DLC, the working name asked for, is already taken by a link to victim. Were begin to open
// through it, the write would turn "keep" into "new".
TEST(DosReplaceReal, KeepsPermissionsAndNeverFollowsALinkAtTheTempName) {
  testing_support::ScratchDir s;
  s.write("FILES.BBS", "old");
  chmod(s.at("FILES.BBS").c_str(), 0640);
  s.write("victim", "keep");
  ASSERT_EQ(symlink(s.at("victim").c_str(), s.at("FILES.DLC").c_str()), 0);
  host::DriveTable drives;
  // canonical resolves links in the scratch path itself, so the drive root holds none.
  drives.roots['S' - 'A'] = std::filesystem::canonical(s.path()).string();
  host::set_drive_table(drives);
  dos::Replacement r;
  ASSERT_TRUE(r.begin("S:\\FILES.BBS", "FILES.DLC"));
  r.write("new", 3);
  ASSERT_TRUE(r.commit());
  host::set_drive_table(host::DriveTable{});
  EXPECT_EQ(s.read("FILES.BBS"), "new");
  EXPECT_EQ(s.read("victim"), "keep");
  struct stat st;
  stat(s.at("FILES.BBS").c_str(), &st);
  // The mask drops the file type bits, leaving the nine permission bits set by chmod above.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
