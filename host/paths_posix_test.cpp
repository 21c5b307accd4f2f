// The path rules on real scratch directories of a POSIX host: a disk that
// tells letter case apart, links, host paths that begin with /.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/io_error.h"
#include "host/dos.h"
#include "host/filesystem.h"
#include "host/paths.h"
#include "host/testing/mem_filesystem.h"
#include "host/testing/scratch.h"

namespace {

using host::Err;
using host::PathSource;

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
    old_cwd = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(s.at("d/bbs").c_str()), 0);
    host::DriveTable t;
    t.roots['D' - 'A'] = std::filesystem::canonical(s.at("d")).string();
    t.roots['C' - 'A'] = std::filesystem::canonical(s.at("c")).string();
    host::set_drive_table(t);
    root = t.roots['D' - 'A'];
  }
  void TearDown() override {
    (void)chdir(old_cwd.c_str());
    host::set_drive_table(host::DriveTable{});
  }
  std::string map(const std::string& dos, PathSource source = PathSource::kDos) {
    std::string out;
    Err err = Err::kOk;
    EXPECT_TRUE(host::to_host_path(dos, &out, &err, source)) << dos;
    return out;
  }

  testing_support::ScratchDir s;
  std::string old_cwd, root;
};

TEST_F(PathsTest, CurrentDriveIsTheRootHoldingTheCurrentDirectory) {
  EXPECT_EQ(host::current_drive(), 'D');
}

TEST_F(PathsTest, FormsOfDosPaths) {
  const std::string c = std::filesystem::canonical(s.at("c")).string();
  struct Case {
    std::string dos, host;
  } cases[] = {
      {"D:\\FILES\\GAMES\\LIST.BBS", root + "/Files/Games/list.bbs"},
      {"d:/FILES/games/LIST.bbs", root + "/Files/Games/list.bbs"},
      {"D:NEW.DAT", root + "/bbs/NEW.DAT"},       // current drive: current directory
      {"C:UP\\X.ZIP", c + "/up/X.ZIP"},           // other drive: its root
      {"\\FILES\\GAMES", root + "/Files/Games"},  // root of the current drive
      {"/FILES/GAMES", root + "/Files/Games"},    // the same with the other separator
      {"TORDLC.DAT", root + "/bbs/TORDLC.DAT"},
      {"..\\FILES\\games", root + "/Files/Games"},
      {"D:\\..\\..\\FILES\\GAMES", root + "/Files/Games"},  // never above the root
      {"\\..\\..\\etc\\hostname", root + "/etc/hostname"},
  };
  for (const auto& k : cases) EXPECT_EQ(map(k.dos), k.host) << k.dos;
}

TEST_F(PathsTest, OnlyATypedPathMayBeAHostPath) {
  EXPECT_EQ(map("/etc/hostname", PathSource::kCommandLine), "/etc/hostname");
  EXPECT_EQ(map("/etc/hostname"), root + "/etc/hostname");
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
  // Nothing can stand below a file.
  EXPECT_EQ(map("D:\\FILES\\GAMES\\LIST.BBS\\X"), root + "/Files/Games/list.bbs/X");
}

TEST_F(PathsTest, WhatALookupLearntIsWhatTheHostTells) {
  // A journal names a directory as it is only when the lookup found it
  // canonical; a link on the way or a spelling that differs must not pass.
  ASSERT_EQ(symlink(s.at("d/Files").c_str(), s.at("d/Linked").c_str()), 0);
  ASSERT_EQ(symlink(s.at("d/files/util/FILES.BBS").c_str(), s.at("d/files/LIST.LNK").c_str()), 0);
  const char* paths[] = {
      "D:\\files\\util\\FILES.BBS",
      "D:\\files\\util\\FILES.BBS",  // again, known directories
      "D:\\Linked\\Games\\list.bbs",
      "D:\\files\\LIST.LNK",  // a link on the way, a link
      "D:\\FILES\\GAMES\\LIST.BBS",
      "D:\\files\\util\\NEW.DLC",  // other spellings, no file
      "D:\\files\\..\\Files\\Games\\list.bbs",
  };
  for (const char* dos : paths) {
    SCOPED_TRACE(dos);
    std::string path;
    host::PathFacts facts;
    Err err = Err::kOk;
    ASSERT_TRUE(host::to_host_path(dos, &path, &facts, &err));
    const std::string dir = std::filesystem::path(path).parent_path().string();
    if (facts.canonical_dir) {
      EXPECT_EQ(std::filesystem::canonical(dir).string(), dir);
    }
    host::FileStatus now;
    ASSERT_TRUE(host::real_filesystem().status(path, &now, &err));
    if (facts.looked_at) {
      EXPECT_EQ(facts.status.identity, now.identity);
      EXPECT_EQ(facts.status.is_link, now.is_link);
    }
  }
  // Looked at and found canonical where nothing is in the way.
  std::string path;
  host::PathFacts facts;
  Err err = Err::kOk;
  ASSERT_TRUE(host::to_host_path("D:\\files\\util\\FILES.BBS", &path, &facts, &err));
  EXPECT_TRUE(facts.looked_at && facts.canonical_dir);
  ASSERT_TRUE(host::to_host_path("D:\\Linked\\Games\\list.bbs", &path, &facts, &err));
  EXPECT_FALSE(facts.canonical_dir);
}

TEST_F(PathsTest, HostPathsUnderADriveBecomeItsDosPaths) {
  ASSERT_EQ(symlink(s.at("d/Files").c_str(), s.at("link").c_str()), 0);
  struct Case {
    std::string host, dos;
  } cases[] = {
      {s.at("d/Files/Games"), "D:\\Files\\Games"},
      {s.at("d"), "D:\\"},
      {s.at("d/Files/Games/../../files/./util"), "D:\\files\\util"},
      {s.at("link/Games"), "D:\\Files\\Games"},          // through a link into the drive
      {s.at("d/Files/New/Dir"), "D:\\Files\\New\\Dir"},  // the missing part as given
      {"../Files", "D:\\Files"},                         // relative to the current directory
  };
  for (const auto& k : cases) {
    std::string dos;
    Err err = Err::kOk;
    EXPECT_TRUE(host::to_dos_path(k.host, &dos, &err)) << k.host;
    EXPECT_EQ(dos, k.dos) << k.host;
  }
  std::string dos;
  Err err = Err::kOk;
  EXPECT_FALSE(host::to_dos_path(s.at("elsewhere"), &dos, &err));
  EXPECT_EQ(err, Err::kPathNotFound);
}

TEST(DriveTable, ReadFromTheEnvironment) {
  setenv("DOSDRIVE_E", "/tmp", 1);
  const host::DriveTable t = host::drive_table_from_environment();
  unsetenv("DOSDRIVE_E");
  EXPECT_EQ(t.roots['E' - 'A'], std::filesystem::canonical("/tmp").string());
  EXPECT_TRUE(t.roots['F' - 'A'].empty());
}

// Without a current drive too, a typed path that begins with / is a host path.
TEST(PathResolverTest, WithoutACurrentDriveATypedHostPathIsTheHostsOwn) {
  host::MemFileSystem fs;
  fs.add_file("/srv/bbs/FILES.BBS", "");
  fs.set_current_dir("/srv/bbs");
  host::DriveTable table;
  table.roots['D' - 'A'] = "/d";
  host::PathResolver r(fs, table);
  ASSERT_EQ(r.current_drive(), 0);
  std::string out;
  Err err = Err::kOk;
  ASSERT_TRUE(r.to_host("/etc/passwd", PathSource::kCommandLine, &out, &err));
  EXPECT_EQ(out, "/etc/passwd");
}

}  // namespace
