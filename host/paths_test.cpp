// The path rules over the in-memory file system, which counts listings and
// fails them on demand; its host paths are the host's own (HostPath).
#include "host/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/io_error.h"
#include "host/dos.h"
#include "host/filesystem.h"
#include "host/testing/fake_host.h"
#include "host/testing/mem_filesystem.h"

namespace {

using host::Err;
using host::PathSource;
using testing_support::HostPath;

class MemPathsTest : public ::testing::Test {
 protected:
  MemPathsTest() {
    fs.add_dir(HostPath("/d"));
    table.roots['D' - 'A'] = HostPath("/d");
    table.roots['E' - 'A'] = HostPath("/d/e");
  }
  std::string map(host::PathResolver& r, const std::string& dos,
                  PathSource source = PathSource::kDos) {
    std::string out;
    Err err = Err::kOk;
    EXPECT_TRUE(r.to_host(dos, source, &out, &err)) << dos;
    return out;
  }

  host::MemFileSystem fs;
  host::DriveTable table;
};

TEST_F(MemPathsTest, WithoutACurrentDrivePathsFromFilesStayInTheCurrentDirectory) {
  fs.add_file(HostPath("/srv/bbs/FILES.BBS"), "");
  fs.set_current_dir(HostPath("/srv/bbs"));
  host::PathResolver r(fs, table);
  EXPECT_EQ(r.current_drive(), 0);
  struct Case {
    std::string dos;
    PathSource source;
    std::string host;
  } cases[] = {
      {"..\\..\\etc\\passwd", PathSource::kDos, HostPath("/srv/bbs/etc/passwd")},
      {"\\etc\\passwd", PathSource::kDos, HostPath("/srv/bbs/etc/passwd")},
      {"/etc/passwd", PathSource::kDos, HostPath("/srv/bbs/etc/passwd")},
      {"files.bbs", PathSource::kDos, HostPath("/srv/bbs/FILES.BBS")},
      {"..\\..\\etc\\passwd", PathSource::kCommandLine, HostPath("/etc/passwd")},
      {"\\etc\\passwd", PathSource::kCommandLine, HostPath("/etc/passwd")},
      {"D:\\..\\X", PathSource::kDos, HostPath("/d/X")},
  };
  for (const auto& k : cases) EXPECT_EQ(map(r, k.dos, k.source), k.host) << k.dos;
}

TEST_F(MemPathsTest, AListingOrStatusThatFailsIsAFailureNotAMissingName) {
  fs.add_file(HostPath("/d/area/Files.Bbs"), "");
  for (const auto op : {host::MemFileSystem::Op::kList, host::MemFileSystem::Op::kStatus}) {
    fs.fail_always(op, Err::kAccessDenied);
    host::PathResolver r(fs, table);
    std::string out;
    Err err = Err::kOk;
    EXPECT_FALSE(r.to_host("D:\\AREA\\FILES.BBS", PathSource::kDos, &out, &err));
    EXPECT_EQ(err, Err::kAccessDenied);
    fs.clear_faults();
  }
  fs.fail_always(host::MemFileSystem::Op::kList, Err::kAccessDenied);
  host::PathResolver r(fs, table);
  // An exact spelling needs no listing.
  EXPECT_EQ(map(r, "D:\\area\\Files.Bbs"), HostPath("/d/area/Files.Bbs"));

  // Through the DOS services the failure is the pending code, and nothing is
  // opened or made under another spelling.
  host::set_filesystem(&fs);
  host::set_drive_table(table);
  io::io_result();
  dos::File f;
  EXPECT_FALSE(dos::create_file(f, "D:\\AREA\\FILES.BBS"));
  EXPECT_EQ(io::io_result(), 5);
  EXPECT_FALSE(fs.exists(HostPath("/d/area/FILES.BBS")));
  host::set_filesystem(nullptr);
  host::set_drive_table(host::DriveTable{});
}

// A disk whose listing of /d cannot look at the entry Area (its status call
// failed): that entry's type is unknown.
class AreaUnseen : public host::MemFileSystem {
 public:
  bool list(const std::string& dir, std::vector<host::DirEntry>* out, Err* err) override {
    if (!MemFileSystem::list(dir, out, err)) return false;
    for (host::DirEntry& e : *out) {
      if (unseen && dir == HostPath("/d") && e.name == "Area")
        e = host::DirEntry{e.name, host::FileType::kNone, 0, Err::kIo};
    }
    return true;
  }
  bool unseen = true;
};

TEST(PathResolverTest, AnEntryTheListingCouldNotLookAtIsAFailure) {
  AreaUnseen fs;
  fs.add_file(HostPath("/d/Area/Files.Bbs"), "");
  fs.add_file(HostPath("/d/Other/FILES.BBS"), "");
  host::DriveTable table;
  table.roots['D' - 'A'] = HostPath("/d");
  host::PathResolver r(fs, table);
  std::string out;
  Err err = Err::kOk;
  // Taking the unknown entry for a file would make D:\AREA\FILES.BBS a
  // missing list.
  EXPECT_FALSE(r.to_host("D:\\AREA\\FILES.BBS", PathSource::kDos, &out, &err));
  EXPECT_EQ(err, Err::kIo);
  // The other entries of the listing are still found.
  EXPECT_TRUE(r.to_host("D:\\OTHER\\files.bbs", PathSource::kDos, &out, &err));
  EXPECT_EQ(out, HostPath("/d/Other/FILES.BBS"));
  // Once the entry can be looked at, the name is found: the failed listing
  // was not kept.
  fs.unseen = false;
  EXPECT_TRUE(r.to_host("D:\\AREA\\FILES.BBS", PathSource::kDos, &out, &err));
  EXPECT_EQ(out, HostPath("/d/Area/Files.Bbs"));
}

TEST_F(MemPathsTest, AnUnmappedDriveIsNamedOncePerRun) {
  host::PathResolver r(fs, table);
  std::string out;
  Err err = Err::kOk;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(r.to_host("c:\\X", PathSource::kDos, &out, &err));
  EXPECT_EQ(err, Err::kPathNotFound);
  EXPECT_FALSE(r.to_host("C:Y", PathSource::kCommandLine, &out, &err));
  EXPECT_FALSE(r.to_host("Q:\\", PathSource::kDos, &out, &err));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(": drive C: is not mapped (set DOSDRIVE_C)\n"), std::string::npos) << said;
  EXPECT_EQ(said.find("DOSDRIVE_C", said.find("DOSDRIVE_C)") + 1), std::string::npos) << said;
  EXPECT_NE(said.find("(set DOSDRIVE_Q)"), std::string::npos) << said;
}

TEST_F(MemPathsTest, EachDirectoryIsListedOncePerRun) {
  // Lists kept on a host file system in lower case, named in upper case by
  // the logs: every lookup needs the listing of its directory.
  constexpr int kAreas = 60;
  for (int i = 0; i < kAreas; ++i)
    fs.add_file(HostPath("/d/files/area" + std::to_string(i) + "/files.bbs"), "");
  host::PathResolver r(fs, table);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kAreas; ++i) {
      const std::string n = std::to_string(i);
      EXPECT_EQ(map(r, "D:\\FILES\\AREA" + n + "\\FILES.BBS"),
                HostPath("/d/files/area" + n + "/files.bbs"));
    }
  }
  // D:\, D:\FILES and each area once.
  EXPECT_EQ(fs.count(host::MemFileSystem::Op::kList), kAreas + 2);
}

TEST_F(MemPathsTest, ListingsFollowTheProgramsOwnChanges) {
  fs.add_file(HostPath("/d/area/Files.Bbs"), "old");
  host::set_filesystem(&fs);
  host::set_drive_table(table);
  io::io_result();
  host::PathResolver& r = host::path_resolver();
  EXPECT_EQ(map(r, "D:\\AREA\\FILES.BBS"), HostPath("/d/area/Files.Bbs"));
  ASSERT_TRUE(dos::rename_file("D:\\AREA\\FILES.BBS", "D:\\AREA\\OLD.BBS"));
  EXPECT_EQ(map(r, "D:\\AREA\\FILES.BBS"), HostPath("/d/area/FILES.BBS"));
  dos::File f;
  ASSERT_TRUE(dos::create_file(f, "D:\\AREA\\new.txt"));
  dos::close_file(f);
  EXPECT_EQ(map(r, "D:\\AREA\\NEW.TXT"), HostPath("/d/area/new.txt"));
  ASSERT_TRUE(dos::erase_file("D:\\AREA\\NEW.TXT"));
  EXPECT_EQ(map(r, "D:\\AREA\\NEW.txt"), HostPath("/d/area/NEW.txt"));
  host::set_filesystem(nullptr);
  host::set_drive_table(host::DriveTable{});
}

TEST_F(MemPathsTest, TheDeepestDriveHoldingAHostPathNamesIt) {
  fs.add_dir(HostPath("/d/e/sub"));
  host::PathResolver r(fs, table);
  std::string dos;
  Err err = Err::kOk;
  ASSERT_TRUE(r.to_dos(HostPath("/d/e/sub"), &dos, &err));
  EXPECT_EQ(dos, "E:\\sub");
}

}  // namespace
