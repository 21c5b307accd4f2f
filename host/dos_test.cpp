#include "host/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/io_error.h"
#include "host/testing/fixture.h"
#include "host/testing/scratch.h"

namespace {

using DosFiles = testing_support::HostFixture;

TEST_F(DosFiles, PendingCodeBlocksFurtherOperationsUntilRead) {
  fs.add_file("/bbs/A.DAT", "abc");
  dos::File f;
  EXPECT_FALSE(dos::open_file(f, "MISSING.DAT", dos::kReadOnly));
  dos::File g;
  EXPECT_FALSE(dos::open_file(g, "A.DAT", dos::kReadOnly));  // blocked, not tried
  EXPECT_EQ(io::io_result(), io::kFileNotFound);
  EXPECT_EQ(io::io_result(), 0);
  ASSERT_TRUE(dos::open_file(g, "A.DAT", dos::kReadOnly));
  char buf[8];
  EXPECT_FALSE(dos::read_exact(g, buf, 8));  // short read
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_TRUE(dos::eof(g));
  EXPECT_EQ(io::io_result(), io::kDiskReadError);
  dos::close_file(g);
}

TEST_F(DosFiles, ReadOnlyFileRefusesReadWriteOpen) {
  fs.add_file("/bbs/TORVEL.CFG", "x", true);
  dos::File f;
  EXPECT_FALSE(dos::open_file(f, "torvel.cfg", dos::kReadWrite));
  EXPECT_EQ(io::io_result(), io::kAccessDenied);
  EXPECT_TRUE(dos::open_file(f, "torvel.cfg", dos::kReadOnlyDenyNone));
  dos::close_file(f);
}

TEST_F(DosFiles, WriteFailureSetsWriteError) {
  dos::File f;
  ASSERT_TRUE(dos::create_file(f, "D:\\OUT.DAT"));
  fs.set_capacity(2);
  EXPECT_FALSE(dos::write_block(f, "abc", 3));
  EXPECT_EQ(io::io_result(), io::kDiskWriteError);
  dos::close_file(f);
}

TEST_F(DosFiles, TruncateFileCutsAWritableFileAndSetsTheCodeOnFailure) {
  fs.add_file("/bbs/A.DAT", "abcdef");
  dos::File f;
  ASSERT_TRUE(dos::open_file(f, "A.DAT", dos::kReadWrite));
  dos::seek(f, 5);
  EXPECT_TRUE(dos::truncate_file(f, 2));
  EXPECT_EQ(dos::file_pos(f), 5u);
  EXPECT_EQ(fs.data("/bbs/A.DAT"), "ab");
  fs.fail_nth(host::MemFileSystem::Op::kTruncate, 1);
  EXPECT_FALSE(dos::truncate_file(f, 0));
  EXPECT_EQ(io::io_result(), io::kDiskReadError);
  dos::close_file(f);

  ASSERT_TRUE(dos::open_file(f, "A.DAT", dos::kReadOnly));
  EXPECT_FALSE(dos::truncate_file(f, 0));
  EXPECT_EQ(io::io_result(), io::kAccessDenied);
  EXPECT_EQ(fs.data("/bbs/A.DAT"), "ab");
  dos::close_file(f);
}

TEST_F(DosFiles, FindFirstOrderMasksAndHidden) {
  fs.add_file("/c/files/readme.txt", "r");
  fs.add_dir("/c/files/UTIL");
  fs.add_dir("/c/files/games");
  fs.add_dir("/c/files/.hidden");
  dos::SearchRec r;
  std::vector<std::string> seen;
  for (bool ok = dos::find_first("C:\\FILES\\*.*", dos::kAttrDirectory, r); ok;
       ok = dos::find_next(r)) {
    seen.push_back(r.name + ((r.attr & dos::kAttrDirectory) ? "/" : ""));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"./", "../", "UTIL/", "games/", "readme.txt"}));
  seen.clear();
  for (bool ok = dos::find_first("c:\\files\\*.TXT", 0, r); ok; ok = dos::find_next(r))
    seen.push_back(r.name);
  EXPECT_EQ(seen, (std::vector<std::string>{"readme.txt"}));
  EXPECT_FALSE(dos::find_first("C:\\NOWHERE\\*.*", dos::kAttrDirectory, r));
  EXPECT_EQ(io::io_result(), 0);  // a failed search is no I/O error
}

TEST(Wildcard, DosPatterns) {
  EXPECT_TRUE(dos::wildcard_match("*.*", "NOEXT"));
  EXPECT_TRUE(dos::wildcard_match("F*.*", "files"));
  EXPECT_TRUE(dos::wildcard_match("*.BBS", "files.bbs"));
  EXPECT_TRUE(dos::wildcard_match("A?C", "abc"));
  EXPECT_FALSE(dos::wildcard_match("*.BBS", "files.dlc"));
}

TEST_F(DosFiles, ReplacementTakesOverInOneStepAndSkipsForeignTempNames) {
  fs.add_file("/d/FILES.BBS", "old");
  fs.add_file("/d/FILES.DLC", "foreign");
  dos::Replacement r;
  ASSERT_TRUE(dos::begin_replace(r, "D:\\files.bbs", "FILES.DLC"));
  EXPECT_NE(r.temp_host, "/d/FILES.DLC");
  ASSERT_TRUE(dos::write_block(r.file, "new", 3));
  ASSERT_TRUE(dos::commit_replace(r));
  EXPECT_EQ(fs.data("/d/FILES.BBS"), "new");
  EXPECT_EQ(fs.data("/d/FILES.DLC"), "foreign");
  EXPECT_EQ(fs.names("/d"), (std::vector<std::string>{"FILES.BBS", "FILES.DLC"}));
  EXPECT_EQ(fs.open_handles(), 0);
}

TEST_F(DosFiles, FailedRenameLeavesTheOldFileAndNoTemp) {
  fs.add_file("/d/FILES.BBS", "old");
  dos::Replacement r;
  ASSERT_TRUE(dos::begin_replace(r, "D:\\FILES.BBS", "FILES.DLC"));
  dos::write_block(r.file, "new", 3);
  fs.fail_nth(host::MemFileSystem::Op::kRename, 1);
  EXPECT_FALSE(dos::commit_replace(r));
  EXPECT_NE(io::io_result(), 0);
  EXPECT_EQ(fs.data("/d/FILES.BBS"), "old");
  EXPECT_EQ(fs.names("/d"), (std::vector<std::string>{"FILES.BBS"}));
}

TEST_F(DosFiles, CommitGivesOwnerAndModeBeforeTheFlushAndFlushesTheDirectoryAfter) {
  fs.add_file("/d/FILES.BBS", "old");
  fs.set_owner_and_mode("/d/FILES.BBS", 1000, 1000, 0600);
  dos::Replacement r;
  ASSERT_TRUE(dos::begin_replace(r, "D:\\FILES.BBS", "FILES.DLC"));
  ASSERT_TRUE(dos::write_block(r.file, "new", 3));
  const size_t from = fs.log().size();
  ASSERT_TRUE(dos::commit_replace(r));
  EXPECT_EQ(std::vector<std::string>(fs.log().begin() + from, fs.log().end()),
            (std::vector<std::string>{"owner-and-mode 1000:1000 " + std::to_string(0600),
                                      "rename /d/FILES.DLC -> /d/FILES.BBS", "sync-dir /d"}));
  EXPECT_EQ(fs.count(host::MemFileSystem::Op::kSync), 2) << "the file, then the directory";
  host::FileStatus st;
  host::Err err = host::Err::kOk;
  ASSERT_TRUE(fs.status("/d/FILES.BBS", &st, &err));
  EXPECT_EQ(st.owner, 1000u);
  EXPECT_EQ(st.mode, 0600u);
}

// Each failure of a replacement is told; before the rename the old file stays
// and the new one goes, after it (the directory's flush) the new file is in
// place and the replacement says so.
TEST_F(DosFiles, FailedReplacementIsToldAndLeavesOneWholeFile) {
  using Op = host::MemFileSystem::Op;
  struct Case {
    const char* what;
    Op op;
    int nth;
    bool placed;
  };
  const Case cases[] = {
      {"owner and mode", Op::kOwnerAndMode, 1, false},
      {"flush of the file", Op::kSync, 1, false},
      {"flush of the directory", Op::kSync, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::MemFileSystem disk;
    disk.add_file("/d/FILES.BBS", "old");
    host::set_filesystem(&disk);
    dos::Replacement r;
    ASSERT_TRUE(dos::begin_replace(r, "D:\\FILES.BBS", "FILES.DLC"));
    dos::write_block(r.file, "new", 3);
    disk.fail_nth(c.op, c.nth);
    EXPECT_FALSE(dos::commit_replace(r));
    EXPECT_EQ(io::io_result(), io::kDiskReadError);
    EXPECT_EQ(r.placed, c.placed);
    EXPECT_EQ(disk.data("/d/FILES.BBS"), c.placed ? "new" : "old");
    EXPECT_EQ(disk.names("/d"), (std::vector<std::string>{"FILES.BBS"}));
    EXPECT_EQ(disk.open_handles(), 0);
    host::set_filesystem(&fs);
  }
}

// A target that must stay as it is, or cannot be looked at, is refused
// before any new file is made.
TEST_F(DosFiles, ReplacementOfAKeptOrUnknownTargetMakesNothing) {
  struct Case {
    const char* what;
    void (*make)(host::MemFileSystem&);
    int code;
  };
  const Case cases[] = {
      {"read-only", [](host::MemFileSystem& m) { m.set_read_only("/d/FILES.BBS", true); },
       io::kAccessDenied},
      {"hard-linked", [](host::MemFileSystem& m) { m.add_link("/d/FILES.BBS", "/d/OTHER.BBS"); },
       io::kAccessDenied},
      {"status of the target fails",
       [](host::MemFileSystem& m) {
         // The first status call after those that find the host path.
         const int before = m.count(host::MemFileSystem::Op::kStatus);
         std::string host_path;
         dos::host_path_of("D:\\FILES.BBS", &host_path);
         m.fail_nth(host::MemFileSystem::Op::kStatus,
                    m.count(host::MemFileSystem::Op::kStatus) - before + 1);
       },
       io::kDiskReadError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::MemFileSystem disk;
    disk.add_file("/d/FILES.BBS", "old");
    host::set_filesystem(&disk);
    c.make(disk);
    dos::Replacement r;
    EXPECT_FALSE(dos::begin_replace(r, "D:\\FILES.BBS", "FILES.DLC"));
    EXPECT_EQ(io::io_result(), c.code);
    EXPECT_EQ(disk.count(host::MemFileSystem::Op::kCreate), 0);
    EXPECT_EQ(disk.data("/d/FILES.BBS"), "old");
    host::set_filesystem(&fs);
  }
}

TEST(DosReplaceReal, KeepsPermissionsAndNeverFollowsALinkAtTheTempName) {
  testing_support::ScratchDir s;
  s.write("FILES.BBS", "old");
  chmod(s.at("FILES.BBS").c_str(), 0640);
  s.write("victim", "keep");
  ASSERT_EQ(symlink(s.at("victim").c_str(), s.at("FILES.DLC").c_str()), 0);
  host::DriveTable drives;
  drives.roots['S' - 'A'] = std::filesystem::canonical(s.path()).string();
  host::set_drive_table(drives);
  dos::Replacement r;
  ASSERT_TRUE(dos::begin_replace(r, "S:\\FILES.BBS", "FILES.DLC"));
  dos::write_block(r.file, "new", 3);
  ASSERT_TRUE(dos::commit_replace(r));
  host::set_drive_table(host::DriveTable{});
  EXPECT_EQ(s.read("FILES.BBS"), "new");
  EXPECT_EQ(s.read("victim"), "keep");
  struct stat st;
  stat(s.at("FILES.BBS").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
