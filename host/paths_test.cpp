#include "host/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/filesystem.h"
#include "host/testing/scratch.h"

namespace {

// A real scratch tree: drive D is <scratch>/d, drive C is <scratch>/c, and the
// current directory is <scratch>/d/bbs.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.write("d/files/util/files.bbs", "x");
    s.write("d/files/util/FILES.BBS", "y");
    s.write("d/Files/Games/list.bbs", "z");
    s.mkdir("d/bbs");
    s.mkdir("c/up");
    old_cwd = host::real_filesystem().current_dir();
    ASSERT_EQ(chdir(s.at("d/bbs").c_str()), 0);
    host::DriveTable t;
    t.roots['D' - 'A'] = host::real_filesystem().canonical(s.at("d"));
    t.roots['C' - 'A'] = host::real_filesystem().canonical(s.at("c"));
    host::set_drive_table(t);
    root = t.roots['D' - 'A'];
  }
  void TearDown() override {
    (void)chdir(old_cwd.c_str());
    host::set_drive_table(host::DriveTable{});
  }
  std::string map(const std::string& dos) {
    std::string out;
    EXPECT_TRUE(host::to_host_path(dos, &out)) << dos;
    return out;
  }

  testing_support::ScratchDir s;
  std::string old_cwd, root;
};

TEST_F(PathsTest, CurrentDriveIsTheRootHoldingTheCurrentDirectory) {
  EXPECT_EQ(host::current_drive(), 'D');
}

TEST_F(PathsTest, FormsOfDosPaths) {
  const std::string c = host::real_filesystem().canonical(s.at("c"));
  struct Case { std::string dos, host; } cases[] = {
      {"D:\\FILES\\GAMES\\LIST.BBS", root + "/Files/Games/list.bbs"},
      {"d:/FILES/games/LIST.bbs", root + "/Files/Games/list.bbs"},
      {"D:NEW.DAT", root + "/bbs/NEW.DAT"},            // current drive: current directory
      {"C:UP\\X.ZIP", c + "/up/X.ZIP"},                // other drive: its root
      {"\\FILES\\GAMES", root + "/Files/Games"},      // root of the current drive
      {"TORDLC.DAT", root + "/bbs/TORDLC.DAT"},
      {"..\\FILES\\games", root + "/Files/Games"},
      {"D:\\..\\..\\FILES\\GAMES", root + "/Files/Games"},  // never above the root
      {"/etc/hostname", "/etc/hostname"},
  };
  for (const auto& k : cases) EXPECT_EQ(map(k.dos), k.host) << k.dos;
}

TEST_F(PathsTest, ExactSpellingWinsElseFirstMatchInByteOrder) {
  // "files" and "Files" both match FILES; the exact spelling wins, else "Files"
  // (F sorts before f).
  EXPECT_EQ(map("D:\\files\\util\\files.bbs"), root + "/files/util/files.bbs");
  EXPECT_EQ(map("D:\\files\\util\\FILES.BBS"), root + "/files/util/FILES.BBS");
  EXPECT_EQ(map("D:\\FILES\\GAMES"), root + "/Files/Games");
  EXPECT_EQ(map("D:\\fIlEs\\util\\Files.Bbs"), root + "/Files/util/Files.Bbs");
}

TEST_F(PathsTest, NewNamesKeepTheProgramsSpelling) {
  EXPECT_EQ(map("D:\\FILES\\GAMES\\FILES.DLC"), root + "/Files/Games/FILES.DLC");
  EXPECT_EQ(map("D:\\NEWDIR\\A.B"), root + "/NEWDIR/A.B");
}

TEST_F(PathsTest, UnmappedDriveDoesNotExist) {
  std::string out;
  EXPECT_FALSE(host::to_host_path("Q:\\X", &out));
  EXPECT_FALSE(host::to_host_path("q:X", &out));
}

TEST(DriveTable, ReadFromTheEnvironment) {
  setenv("DOSDRIVE_E", "/tmp", 1);
  const host::DriveTable t = host::drive_table_from_environment();
  unsetenv("DOSDRIVE_E");
  EXPECT_EQ(t.roots['E' - 'A'], host::real_filesystem().canonical("/tmp"));
  EXPECT_TRUE(t.roots['F' - 'A'].empty());
}

}  // namespace
