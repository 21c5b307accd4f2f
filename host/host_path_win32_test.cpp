#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_path.h"

namespace {

// A path split into directory and name and put together again, in a drive's
// root and deeper down; a name in the root keeps the root's separator.
TEST(HostPathWin32, SplitAndJoinAreInverse) {
  struct Case {
    std::string path, dir, name;
  } cases[] = {
      {"D:\\FILES\\FILES.BBS", "D:\\FILES", "FILES.BBS"},
      {"C:\\TORDLC.DAT", "C:\\", "TORDLC.DAT"},
      {"Z:\\tmp\\bbs", "Z:\\tmp", "bbs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(host::parent_dir(c.path), c.dir);
    EXPECT_EQ(host::file_name(c.path), c.name);
    EXPECT_EQ(host::join_path(c.dir, c.name), c.path);
  }
}

// The drive is the first component and is never lost when joining: the root
// of a drive keeps its separator, so "C:" never means C's current directory.
TEST(HostPathWin32, ComponentsKeepTheDrive) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(host::split_host_path("C:\\BBS/FILES\\"), (Parts{"C:", "BBS", "FILES"}));
  const Parts parts{"C:", "BBS", "FILES"};
  EXPECT_EQ(host::join_host_path(parts, 3), "C:\\BBS\\FILES");
  EXPECT_EQ(host::join_host_path(parts, 1), "C:\\");
  EXPECT_EQ(host::host_root_of("D:\\FILES"), "D:\\");
  EXPECT_EQ(host::native_drive_root('E'), "E:\\");
}

TEST(HostPathWin32, KindsOfPaths) {
  struct Case {
    const char* path;
    bool absolute, plain, under_c_bbs;
  } cases[] = {
      {"C:\\BBS", true, true, true},           {"C:\\BBS\\FILES", true, true, true},
      {"C:\\BBS2", true, true, false},         {"C:BBS", false, false, false},
      {"\\BBS", false, false, false},          {"C:\\BBS\\..\\X", true, false, true},
      {"C:\\BBS\\\\FILES", true, false, true}, {"C:\\", true, false, false},
      {"/c/BBS", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(host::is_absolute_host_path(c.path), c.absolute);
    EXPECT_EQ(host::is_plain_host_path(c.path), c.plain);
    EXPECT_EQ(host::lies_under(c.path, "C:\\BBS"), c.under_c_bbs);
    EXPECT_FALSE(host::is_typed_host_path(c.path));  // every typed path is a DOS path
  }
  EXPECT_TRUE(host::lies_under("C:\\BBS", "C:\\"));
}

}  // namespace
