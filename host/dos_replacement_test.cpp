#include "host/dos_replacement.h"

#include <gtest/gtest.h>

#include <utility>

#include "common/io_error.h"
#include "host/testing/fixture.h"

namespace {

using DosReplacement = testing_support::HostFixture;
using testing_support::HostPath;

// A disk of one case's own, with D:\\FILES.BBS holding "old", in use while it
// lives; the fixture's own is in use again after it.
class CaseDisk {
 public:
  explicit CaseDisk(host::MemFileSystem& fixture_disk) : fixture_disk_(fixture_disk) {
    disk.add_file(HostPath("/d/FILES.BBS"), "old");
    host::set_filesystem(&disk);
  }
  ~CaseDisk() { host::set_filesystem(&fixture_disk_); }
  CaseDisk(const CaseDisk&) = delete;
  CaseDisk& operator=(const CaseDisk&) = delete;

  host::MemFileSystem disk;

 private:
  host::MemFileSystem& fixture_disk_;
};

TEST_F(DosReplacement, ReplacementTakesOverInOneStepAndSkipsForeignTempNames) {
  fs.add_file(HostPath("/d/FILES.BBS"), "old");
  fs.add_file(HostPath("/d/FILES.DLC"), "foreign");
  dos::Replacement r;
  ASSERT_TRUE(r.begin("D:\\files.bbs", "FILES.DLC"));
  EXPECT_NE(r.temp_host(), HostPath("/d/FILES.DLC"));
  ASSERT_TRUE(r.write("new", 3));
  ASSERT_TRUE(r.commit());
  EXPECT_EQ(fs.data(HostPath("/d/FILES.BBS")), "new");
  EXPECT_EQ(fs.data(HostPath("/d/FILES.DLC")), "foreign");
  EXPECT_EQ(fs.names(HostPath("/d")), (std::vector<std::string>{"FILES.BBS", "FILES.DLC"}));
  EXPECT_EQ(fs.open_handles(), 0);
}

TEST_F(DosReplacement, FailedRenameLeavesTheOldFileAndNoTemp) {
  fs.add_file(HostPath("/d/FILES.BBS"), "old");
  dos::Replacement r;
  ASSERT_TRUE(r.begin("D:\\FILES.BBS", "FILES.DLC"));
  r.write("new", 3);
  fs.fail_nth(host::MemFileSystem::Op::kRename, 1);
  EXPECT_FALSE(r.commit());
  EXPECT_NE(io::io_result(), 0);
  EXPECT_EQ(fs.data(HostPath("/d/FILES.BBS")), "old");
  EXPECT_EQ(fs.names(HostPath("/d")), (std::vector<std::string>{"FILES.BBS"}));
}

TEST_F(DosReplacement, CommitGivesOwnerAndModeBeforeTheFlushAndFlushesTheDirectoryAfter) {
  fs.add_file(HostPath("/d/FILES.BBS"), "old");
  fs.set_owner_and_mode(HostPath("/d/FILES.BBS"), 1000, 1000, 0600);
  dos::Replacement r;
  ASSERT_TRUE(r.begin("D:\\FILES.BBS", "FILES.DLC"));
  ASSERT_TRUE(r.write("new", 3));
  const size_t from = fs.log().size();
  ASSERT_TRUE(r.commit());
  EXPECT_EQ(std::vector<std::string>(fs.log().begin() + from, fs.log().end()),
            (std::vector<std::string>{
                "owner-and-mode 1000:1000 " + std::to_string(0600),
                "rename " + HostPath("/d/FILES.DLC") + " -> " + HostPath("/d/FILES.BBS"),
                "sync-dir " + HostPath("/d")}));
  EXPECT_EQ(fs.count(host::MemFileSystem::Op::kSync), 2) << "the file, then the directory";
  host::FileStatus st;
  host::Err err = host::Err::kOk;
  ASSERT_TRUE(fs.status(HostPath("/d/FILES.BBS"), &st, &err));
  EXPECT_EQ(st.owner, 1000u);
  EXPECT_EQ(st.mode, 0600u);
}

// Each failure of a replacement is told; before the rename the old file stays
// and the new one goes, after it (the directory's flush) the new file is in
// place and the replacement says so.
TEST_F(DosReplacement, FailedReplacementIsToldAndLeavesOneWholeFile) {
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
    CaseDisk own(fs);
    host::MemFileSystem& disk = own.disk;
    dos::Replacement r;
    ASSERT_TRUE(r.begin("D:\\FILES.BBS", "FILES.DLC"));
    r.write("new", 3);
    disk.fail_nth(c.op, c.nth);
    EXPECT_FALSE(r.commit());
    EXPECT_EQ(io::io_result(), io::kDiskReadError);
    EXPECT_EQ(r.placed(), c.placed);
    EXPECT_EQ(disk.data(HostPath("/d/FILES.BBS")), c.placed ? "new" : "old");
    EXPECT_EQ(disk.names(HostPath("/d")), (std::vector<std::string>{"FILES.BBS"}));
    EXPECT_EQ(disk.open_handles(), 0);
  }
}

// A target that must stay as it is, or cannot be looked at, is refused
// before any new file is made.
TEST_F(DosReplacement, ReplacementOfAKeptOrUnknownTargetMakesNothing) {
  struct Case {
    const char* what;
    void (*make)(host::MemFileSystem&);
    int code;
  };
  const Case cases[] = {
      {"read-only", [](host::MemFileSystem& m) { m.set_read_only(HostPath("/d/FILES.BBS"), true); },
       io::kAccessDenied},
      {"hard-linked",
       [](host::MemFileSystem& m) {
         m.add_link(HostPath("/d/FILES.BBS"), HostPath("/d/OTHER.BBS"));
       },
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
    CaseDisk own(fs);
    host::MemFileSystem& disk = own.disk;
    c.make(disk);
    dos::Replacement r;
    EXPECT_FALSE(r.begin("D:\\FILES.BBS", "FILES.DLC"));
    EXPECT_EQ(io::io_result(), c.code);
    EXPECT_EQ(disk.count(host::MemFileSystem::Op::kCreate), 0);
    EXPECT_EQ(disk.data(HostPath("/d/FILES.BBS")), "old");
  }
}

// However the object is left while its new file is open, the new file is
// closed and removed and the old one stands as it was.
TEST_F(DosReplacement, AnOpenNewFileIsClosedAndRemovedOnEveryWayOut) {
  struct Case {
    const char* what;
    void (*leave)(dos::Replacement& r);
  };
  const Case cases[] = {
      {"its scope ends", [](dos::Replacement&) {}},
      {"moved into one whose scope ends",
       [](dos::Replacement& r) { dos::Replacement other(std::move(r)); }},
      {"another moved over it", [](dos::Replacement& r) { r = dos::Replacement{}; }},
      {"begun again",
       [](dos::Replacement& r) {
         ASSERT_TRUE(r.begin("D:\\FILES.BBS", "FILES.DLC"));
         EXPECT_EQ(r.temp_host(), HostPath("/d/FILES.DLC")) << "the first new file is gone";
       }},
      {"abandoned", [](dos::Replacement& r) { r.abandon(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CaseDisk own(fs);
    host::MemFileSystem& disk = own.disk;
    {
      dos::Replacement r;
      ASSERT_TRUE(r.begin("D:\\FILES.BBS", "FILES.DLC"));
      ASSERT_TRUE(r.write("new", 3));
      c.leave(r);
    }
    EXPECT_EQ(disk.data(HostPath("/d/FILES.BBS")), "old");
    EXPECT_EQ(disk.names(HostPath("/d")), (std::vector<std::string>{"FILES.BBS"}));
    EXPECT_EQ(disk.open_handles(), 0);
  }
}

// A sealed new file is complete and closed, with the old file's owner and
// mode, and waits under its working name, past the end of the object too,
// until it is put in place; a placed file is no longer the object's to remove.
TEST_F(DosReplacement, ASealedFileWaitsUnderItsWorkingNameUntilPutInPlace) {
  fs.add_file(HostPath("/d/FILES.BBS"), "old");
  fs.set_owner_and_mode(HostPath("/d/FILES.BBS"), 1000, 1000, 0600);
  dos::Replacement kept;
  {
    dos::Replacement r;
    ASSERT_TRUE(r.begin("D:\\FILES.BBS", "FILES.DLC"));
    ASSERT_TRUE(r.write("new", 3));
    ASSERT_TRUE(r.seal());
    kept = std::move(r);
  }
  EXPECT_EQ(fs.open_handles(), 0);
  EXPECT_EQ(fs.data(HostPath("/d/FILES.BBS")), "old");
  const std::string temp = kept.temp_host();
  EXPECT_EQ(fs.data(temp), "new");
  host::FileStatus st;
  host::Err err = host::Err::kOk;
  ASSERT_TRUE(fs.status(temp, &st, &err));
  EXPECT_EQ(st.owner, 1000u);
  EXPECT_EQ(st.mode, 0600u);

  fs.fail_nth(host::MemFileSystem::Op::kRename, 1);
  EXPECT_FALSE(kept.put_in_place());
  EXPECT_EQ(io::io_result(), io::kDiskReadError);
  EXPECT_FALSE(kept.placed());
  EXPECT_EQ(fs.data(temp), "new");

  ASSERT_TRUE(kept.put_in_place());
  EXPECT_TRUE(kept.placed());
  EXPECT_EQ(fs.data(HostPath("/d/FILES.BBS")), "new");
  fs.add_file(temp, "a later file");
  kept.abandon();
  EXPECT_EQ(fs.data(temp), "a later file");
}

}  // namespace
