// DOS paths on the Windows disk, which finds a name in any letter case.
#include <gtest/gtest.h>

#include <string>

#include "host/filesystem.h"
#include "host/host_path.h"
#include "host/paths.h"
#include "host/testing/scratch.h"

namespace {

using host::Err;

// A journal names a directory as it is only when the lookup found it
// canonical: a spelling that differs from the disk's must not pass, although
// the disk finds the directory under it.
TEST(WindowsPaths, ADirectoryIsCanonicalOnlyInTheDisksOwnSpelling) {
  testing_support::ScratchDir s;
  s.write("d/Files/Games/list.bbs", "z");
  host::FileSystem& fs = host::real_filesystem();
  Err err = Err::kOk;
  host::DriveTable table;
  ASSERT_TRUE(fs.canonical(s.at("d"), &table.roots['D' - 'A'], &err));
  host::set_drive_table(table);
  for (const char* dos : {"D:\\Files\\Games\\list.bbs", "D:\\FILES\\GAMES\\LIST.BBS",
                          "D:\\files\\Games\\list.bbs", "D:\\Files\\games\\NEW.DLC"}) {
    SCOPED_TRACE(dos);
    std::string path;
    host::PathFacts facts;
    ASSERT_TRUE(host::to_host_path(dos, &path, &facts, &err));
    const std::string dir(host::parent_dir(path));
    std::string canonical;
    ASSERT_TRUE(fs.canonical(dir, &canonical, &err));
    if (facts.canonical_dir) {
      EXPECT_EQ(canonical, dir);
    }
  }
  host::set_drive_table(host::DriveTable{});
}

}  // namespace
