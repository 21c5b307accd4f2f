// The real file system on Windows: the read-only attribute, a disk that looks
// names up without regard to case, the byte-range lock of a file.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "host/filesystem.h"
#include "host/testing/scratch.h"

namespace {

using host::Err;
using host::FileType;

// The read-only attribute refuses opening for writing and every change, and is
// what a replacement keeps.
TEST(WindowsFileSystem, ReadOnlyAttributeRefusesWritingAndIsTold) {
  testing_support::ScratchDir s;
  s.write("FILES.BBS", "old");
  const std::string path = s.at("FILES.BBS");
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  host::FileSystem& fs = host::real_filesystem();
  Err err = Err::kOk;
  EXPECT_LT(fs.open(path, true, &err), 0);
  EXPECT_EQ(err, Err::kAccessDenied);
  err = Err::kOk;
  EXPECT_LT(fs.create(path, &err), 0);
  EXPECT_EQ(err, Err::kAccessDenied);
  host::FileStatus st;
  ASSERT_TRUE(fs.status(path, &st, &err));
  EXPECT_NE(st.attributes & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(st.mode & 0222, 0u) << "no write permission: read-only in the DOS sense";
  const int h = fs.open(path, false, &err);
  ASSERT_GE(h, 0);
  fs.close(h, &err);
  EXPECT_EQ(s.read("FILES.BBS"), "old");
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the scratch tree goes
}

// Another spelling names the same file; the listing gives the spelling the
// file was made with, also after a new file was renamed over it under another.
TEST(WindowsFileSystem, TheDiskIgnoresLetterCaseAndKeepsTheSpelling) {
  testing_support::ScratchDir s;
  s.write("Files.Bbs", "list");
  host::FileSystem& fs = host::real_filesystem();
  Err err = Err::kOk;
  host::FileStatus mixed, upper;
  ASSERT_TRUE(fs.status(s.at("Files.Bbs"), &mixed, &err));
  ASSERT_TRUE(fs.status(s.at("FILES.BBS"), &upper, &err));
  EXPECT_EQ(upper.type, FileType::kFile);
  EXPECT_EQ(upper.identity, mixed.identity);
  std::vector<host::DirEntry> entries;
  ASSERT_TRUE(fs.list(s.path(), &entries, &err));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "Files.Bbs");

  s.write("FILES.DLC", "new list");
  ASSERT_TRUE(fs.rename(s.at("FILES.DLC"), s.at("FILES.BBS"), &err));
  ASSERT_TRUE(fs.list(s.path(), &entries, &err));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "Files.Bbs");
  EXPECT_EQ(s.read("Files.Bbs"), "new list");
}

// A file's lock is held against every other handle until its handle closes.
TEST(WindowsFileSystem, ALockedFileRefusesASecondLockUntilItsHandleCloses) {
  testing_support::ScratchDir s;
  s.write("TORVEL.OKF", "");
  host::FileSystem& fs = host::real_filesystem();
  Err err = Err::kOk;
  const int first = fs.lock(s.at("TORVEL.OKF"), 0, &err);
  ASSERT_GE(first, 0);
  EXPECT_LT(fs.lock(s.at("torvel.okf"), 0, &err), 0);
  EXPECT_EQ(err, Err::kLocked);
  ASSERT_TRUE(fs.close(first, &err));
  const int second = fs.lock(s.at("TORVEL.OKF"), 0, &err);
  EXPECT_GE(second, 0);
  fs.close(second, &err);
}

}  // namespace
