// One set of cases run against both the real host and the in-memory double,
// so that the double cannot drift from the host.
#include "host/filesystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "host/host_path.h"
#include "host/testing/fake_host.h"
#include "host/testing/mem_filesystem.h"
#include "host/testing/scratch.h"

namespace {

using host::Err;
using host::FileSystem;
using host::FileType;
using testing_support::HostPath;

// Runs the same file system cases twice, once on the real host and once on the in-memory double,
// and adds cases for faults that only the double can produce. The boolean parameter picks the side
// in SetUp, after which the shared cases go through fs and build their paths from root with p.
// Hard links are the one setup step that needs a separate way for each side. The cases on the
// double alone arm a fault or set a capacity first, then check which calls fail and which bytes
// remain.
class FileSystemContract : public ::testing::TestWithParam<bool> {
 protected:
  // Leaves mem null in a real run, and AddLink takes that as its sign to use the host. The double
  // needs its root directory added by hand, while the scratch directory is there already.
  void SetUp() override {
    if (GetParam()) {
      fs = &host::real_filesystem();
      root = scratch.path();
    } else {
      mem = std::make_unique<host::MemFileSystem>();
      mem->add_dir(HostPath("/scratch"));
      mem->set_current_dir(HostPath("/scratch"));
      fs = mem.get();
      root = HostPath("/scratch");
    }
  }
  std::string p(const std::string& rel) { return host::join_path(root, rel); }
  // Makes to a second name of the file from (a hard link).
  void AddLink(const std::string& from, const std::string& to) {
    if (mem) {
      mem->add_link(p(from), p(to));
    } else {
      std::error_code ec;
      std::filesystem::create_hard_link(p(from), p(to), ec);
      ASSERT_FALSE(ec) << ec.message();
    }
  }
  // Uses EXPECT because ASSERT cannot stand in a function that returns a value. After a failed
  // lookup the test goes on with the type left in st.
  FileType TypeOf(const std::string& path) {
    host::FileStatus st;
    Err err = Err::kOk;
    EXPECT_TRUE(fs->status(path, &st, &err)) << path;
    return st.type;
  }

  testing_support::ScratchDir scratch;
  std::unique_ptr<host::MemFileSystem> mem;
  // Does not own its target: either the host's shared instance or the object that mem holds.
  FileSystem* fs = nullptr;
  std::string root;
};

TEST_P(FileSystemContract, CreateWriteReadAndSize) {
  Err err = Err::kOk;
  int h = fs->create(p("a.dat"), &err);
  ASSERT_GE(h, 0);
  ASSERT_TRUE(fs->write_at(h, 0, "hello", 5, &err));
  ASSERT_TRUE(fs->write_at(h, 5, " world", 6, &err));
  EXPECT_EQ(fs->size(h, &err), 11);
  char buf[32] = {};
  // The buffer has room for 32 bytes, but only 11 - 6 = 5 are left. A short read at the end is a
  // success, and a read that starts at the end gives 0.
  EXPECT_EQ(fs->read_at(h, 6, buf, sizeof buf, &err), 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_EQ(fs->read_at(h, 11, buf, 4, &err), 0);
  ASSERT_TRUE(fs->close(h, &err));
  // create truncates an existing file
  h = fs->create(p("a.dat"), &err);
  EXPECT_EQ(fs->size(h, &err), 0);
  fs->close(h, &err);
}

TEST_P(FileSystemContract, OpenFailures) {
  Err err = Err::kOk;
  EXPECT_LT(fs->open(p("missing"), false, &err), 0);
  EXPECT_EQ(err, Err::kNotFound);
  EXPECT_LT(fs->open(p("nodir/missing"), false, &err), 0);
  // Either code will do when a directory on the way is missing.
  EXPECT_TRUE(err == Err::kNotFound || err == Err::kPathNotFound);
  EXPECT_LT(fs->open(root, false, &err), 0);
  EXPECT_EQ(err, Err::kIsDirectory);
  // No code is checked here; the Windows side, for one, says kAccessDenied for create where open
  // says kIsDirectory.
  EXPECT_LT(fs->create(root, &err), 0);
}

TEST_P(FileSystemContract, FlushesTakeADirectoryOrAFileSystemThatIsThere) {
  Err err = Err::kOk;
  const int h = fs->create(p("a.dat"), &err);
  ASSERT_GE(h, 0);
  EXPECT_TRUE(fs->sync(h, &err));
  EXPECT_TRUE(fs->sync_directory(root, &err));
  EXPECT_TRUE(fs->sync_files({p("a.dat"), root}, &err));
  fs->close(h, &err);
  EXPECT_FALSE(fs->sync_directory(p("missing"), &err));
  EXPECT_FALSE(fs->sync_directory(p("a.dat"), &err));  // a file is no directory
  // The first path exists, so the failure comes from the second: one missing path fails the whole
  // call.
  EXPECT_FALSE(fs->sync_files({p("a.dat"), p("missing")}, &err));
  EXPECT_EQ(err, Err::kNotFound);
}

TEST_P(FileSystemContract, CreateNewNeverReusesAnExistingName) {
  Err err = Err::kOk;
  int h = fs->create_new(p("t.tmp"), &err);
  ASSERT_GE(h, 0);
  fs->close(h, &err);
  EXPECT_LT(fs->create_new(p("t.tmp"), &err), 0);
  EXPECT_EQ(err, Err::kExists);
}

TEST_P(FileSystemContract, RenameReplacesAndListShowsTypes) {
  Err err = Err::kOk;
  for (const char* name : {"old", "new"}) {
    const int h = fs->create(p(name), &err);
    // Both names are three bytes long and serve as contents, so the text read back tells which
    // file survived the rename.
    fs->write_at(h, 0, name, 3, &err);
    fs->close(h, &err);
  }
  ASSERT_TRUE(fs->rename(p("new"), p("old"), &err));
  EXPECT_EQ(TypeOf(p("new")), FileType::kNone);
  int h = fs->open(p("old"), false, &err);
  char buf[3];
  fs->read_at(h, 0, buf, 3, &err);
  EXPECT_EQ(std::string(buf, 3), "new");
  fs->close(h, &err);

  std::vector<host::DirEntry> entries;
  ASSERT_TRUE(fs->list(root, &entries, &err));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "old");
  EXPECT_EQ(entries[0].type, FileType::kFile);
  EXPECT_FALSE(fs->list(p("old"), &entries, &err));
  ASSERT_TRUE(fs->remove(p("old"), &err));
  EXPECT_FALSE(fs->remove(p("old"), &err));
}

TEST_P(FileSystemContract, TruncateCutsAndExtendsAnOpenFileOnly) {
  Err err = Err::kOk;
  int h = fs->create(p("t.dat"), &err);
  ASSERT_TRUE(fs->write_at(h, 0, "0123456789", 10, &err));
  ASSERT_TRUE(fs->truncate(h, 4, &err));
  EXPECT_EQ(fs->size(h, &err), 4);
  // Growing from 4 to 6 bytes must fill the gap with zeros, not bring back the "45" that was cut
  // off.
  ASSERT_TRUE(fs->truncate(h, 6, &err));
  char buf[8] = {};
  EXPECT_EQ(fs->read_at(h, 0, buf, sizeof buf, &err), 6);
  // The length is given because the text holds zero bytes; without it the string would stop after
  // "0123".
  EXPECT_EQ(std::string(buf, 6), std::string("0123\0\0", 6));
  fs->close(h, &err);
  // A handle for reading only cannot cut the file.
  h = fs->open(p("t.dat"), false, &err);
  EXPECT_FALSE(fs->truncate(h, 0, &err));
  EXPECT_EQ(fs->size(h, &err), 6);
  fs->close(h, &err);
}

TEST_P(FileSystemContract, StatusTellsWhatIsThereAndNothingThereIsAnAnswer) {
  Err err = Err::kOk;
  for (const char* name : {"a", "b"}) {
    const int h = fs->create(p(name), &err);
    fs->write_at(h, 0, "xyz", 3, &err);
    fs->close(h, &err);
  }
  AddLink("a", "a2");
  host::FileStatus a, a2, b, dir;
  ASSERT_TRUE(fs->status(p("a"), &a, &err));
  ASSERT_TRUE(fs->status(p("a2"), &a2, &err));
  ASSERT_TRUE(fs->status(p("b"), &b, &err));
  ASSERT_TRUE(fs->status(root, &dir, &err));
  EXPECT_EQ(a.type, FileType::kFile);
  EXPECT_EQ(a.size, 3u);
  EXPECT_FALSE(a.is_link);
  EXPECT_FALSE(a.identity.empty());
  // Identity belongs to the file and not to its name or contents: a and a2 are one file, while b
  // holds the same bytes and still differs.
  EXPECT_EQ(a.identity, a2.identity);
  EXPECT_NE(a.identity, b.identity);
  EXPECT_EQ(a.file_system, b.file_system);
  // A file that is found must report a number other than 0; the Windows side adds 1 to the volume
  // serial number.
  EXPECT_NE(a.file_system, 0u);
  EXPECT_EQ(dir.type, FileType::kDirectory);
  // Nothing there, also below a file or a missing directory: an answer.
  for (const char* missing : {"missing", "nodir/missing", "a/below-a-file"}) {
    // Starts as a copy of a found file, so a field that the lookup failed to reset would show.
    host::FileStatus st = a;
    EXPECT_TRUE(fs->status(p(missing), &st, &err)) << missing;
    EXPECT_EQ(st.type, FileType::kNone) << missing;
    EXPECT_TRUE(st.identity.empty()) << missing;
  }
}

TEST_P(FileSystemContract, CurrentDirAndCanonicalTellAMissingPath) {
  Err err = Err::kOk;
  std::string dir;
  ASSERT_TRUE(fs->current_dir(&dir, &err));
  EXPECT_TRUE(host::is_absolute_host_path(dir)) << dir;
  std::string out = "kept";
  ASSERT_TRUE(fs->canonical(host::join_path(host::join_path(root, "."), ""), &out, &err));
  std::string want;
  // Compared with the canonical root, not root itself, because root may be spelled through a link.
  ASSERT_TRUE(fs->canonical(root, &want, &err));
  EXPECT_EQ(out, want);
  out = "kept";
  EXPECT_FALSE(fs->canonical(p("missing"), &out, &err));
  EXPECT_EQ(err, Err::kNotFound);
  EXPECT_EQ(out, "kept");
}

INSTANTIATE_TEST_SUITE_P(RealAndMemory, FileSystemContract, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Real" : "Memory"; });

TEST(MemFileSystem, InjectedFaultsAndFullDisk) {
  host::MemFileSystem fs;
  fs.add_dir(HostPath("/"));
  Err err = Err::kOk;
  // The count starts here: the first write passes, the second fails, and the third passes because
  // the fault is spent.
  fs.fail_nth(host::MemFileSystem::Op::kWrite, 2, Err::kNoSpace);
  const int h = fs.create(HostPath("/f"), &err);
  EXPECT_TRUE(fs.write_at(h, 0, "a", 1, &err));
  EXPECT_FALSE(fs.write_at(h, 1, "b", 1, &err));
  EXPECT_EQ(err, Err::kNoSpace);
  EXPECT_TRUE(fs.write_at(h, 1, "c", 1, &err));
  fs.set_capacity(3);
  // Two bytes are in use and two more would make 4, over the capacity of 3. Without torn writes
  // nothing of the refused write is kept, so the data stays "ac".
  EXPECT_FALSE(fs.write_at(h, 2, "de", 2, &err));
  EXPECT_EQ(fs.data(HostPath("/f")), "ac");
  fs.add_file(HostPath("/ro"), "x", true);
  EXPECT_LT(fs.open(HostPath("/ro"), true, &err), 0);
  EXPECT_EQ(err, Err::kAccessDenied);
  fs.fail_nth(host::MemFileSystem::Op::kTruncate, 1);
  EXPECT_FALSE(fs.truncate(h, 0, &err));
  EXPECT_EQ(err, Err::kIo);
  EXPECT_EQ(fs.data(HostPath("/f")), "ac");
}

TEST(MemFileSystem, StatusAndPathCallsFailWhenTold) {
  using Op = host::MemFileSystem::Op;
  host::MemFileSystem fs;
  fs.add_file(HostPath("/d/f"), "x");
  const struct {
    Op op;
    std::function<bool(Err*)> call;
  } cases[] = {
      {Op::kStatus,
       [&](Err* e) {
         host::FileStatus st;
         return fs.status(HostPath("/d/f"), &st, e);
       }},
      {Op::kCurrentDir,
       [&](Err* e) {
         std::string out;
         return fs.current_dir(&out, e);
       }},
      {Op::kCanonical,
       [&](Err* e) {
         std::string out;
         return fs.canonical(HostPath("/d/f"), &out, e);
       }},
      {Op::kList,
       [&](Err* e) {
         std::vector<host::DirEntry> out;
         return fs.list(HostPath("/d"), &out, e);
       }},
  };
  for (const auto& c : cases) {
    Err err = Err::kOk;
    // Armed anew for each operation, so the three calls must pass, fail and pass.
    fs.fail_nth(c.op, 2, Err::kIo);
    EXPECT_TRUE(c.call(&err));
    EXPECT_FALSE(c.call(&err));
    EXPECT_EQ(err, Err::kIo);
    EXPECT_TRUE(c.call(&err));
  }
  // An entry that cannot be looked at is listed with the reason.
  fs.add_file(HostPath("/d/g"), "y");
  // The listing looks up each entry in turn, so the second lookup is the one for g. The call still
  // succeeds, and only that entry carries the error.
  fs.fail_nth(Op::kStatus, 2, Err::kIo);
  std::vector<host::DirEntry> entries;
  Err err = Err::kOk;
  ASSERT_TRUE(fs.list(HostPath("/d"), &entries, &err));
  ASSERT_EQ(entries.size(), 2u);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  EXPECT_EQ(entries[0].type, FileType::kFile);
  EXPECT_EQ(entries[0].error, Err::kOk);
  EXPECT_EQ(entries[1].type, FileType::kNone);
  EXPECT_EQ(entries[1].error, Err::kIo);
}

TEST(MemFileSystem, TornWritesPutDownWhatFitsOrHalfOnAFault) {
  host::MemFileSystem fs;
  fs.add_dir(HostPath("/"));
  fs.set_torn_writes(true);
  Err err = Err::kOk;
  const int h = fs.create(HostPath("/f"), &err);
  fs.set_capacity(5);
  // Only 5 of the 8 bytes fit, and those stay in the file although the call fails.
  EXPECT_FALSE(fs.write_at(h, 0, "abcdefgh", 8, &err));
  EXPECT_EQ(err, Err::kNoSpace);
  EXPECT_EQ(fs.data(HostPath("/f")), "abcde");
  // Overwriting needs no room.
  EXPECT_TRUE(fs.write_at(h, 1, "XY", 2, &err));
  fs.set_capacity(UINT64_MAX);
  fs.fail_nth(host::MemFileSystem::Op::kWrite, 1, Err::kIo);
  // With torn writes an injected fault keeps half the data: 2 of the 4 bytes land at offset 5, so
  // 5 + 2 = 7 bytes are in use.
  EXPECT_FALSE(fs.write_at(h, 5, "1234", 4, &err));
  EXPECT_EQ(err, Err::kIo);
  EXPECT_EQ(fs.data(HostPath("/f")), "aXYde12");
  EXPECT_EQ(fs.used(), 7u);
  fs.close(h, &err);
}

}  // namespace
