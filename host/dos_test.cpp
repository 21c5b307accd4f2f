/*
 * Drives the DOS-style file calls against an in-memory disk and checks both their results and the
 * one pending error code they share. A failing call leaves its code there, io_result() hands it
 * out and clears it, and until then further calls of this kind are refused. Tests therefore read
 * the code after each expected failure before they go on. The calls that take an Err pointer stand
 * outside this scheme and have a test of their own, as has the plain name matching.
 */
#include "host/dos.h"

#include <gtest/gtest.h>

#include "common/io_error.h"
#include "host/testing/fixture.h"

namespace {

using DosFiles = testing_support::HostFixture;

TEST_F(DosFiles, PendingCodeBlocksFurtherOperationsUntilRead) {
  fs.add_file("/bbs/A.DAT", "abc");
  dos::File f;
  EXPECT_FALSE(dos::open_file(f, "MISSING.DAT", dos::kReadOnly));
  dos::File g;
  EXPECT_FALSE(dos::open_file(g, "A.DAT", dos::kReadOnly));  // blocked, not tried
  // The code is still that of MISSING.DAT, since the refused open of A.DAT did not replace it.
  // This read clears it, so the next one gives 0 and the open after that is tried.
  EXPECT_EQ(io::io_result(), io::kFileNotFound);
  EXPECT_EQ(io::io_result(), 0);
  ASSERT_TRUE(dos::open_file(g, "A.DAT", dos::kReadOnly));
  char buf[8];
  // Eight bytes are asked of a file of three: the three still arrive in buf, but the call fails
  // and leaves a code.
  EXPECT_FALSE(dos::read_exact(g, buf, 8));  // short read
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_TRUE(dos::eof(g));
  EXPECT_EQ(io::io_result(), io::kDiskReadError);
  dos::close_file(g);
}

TEST_F(DosFiles, ReadOnlyFileRefusesReadWriteOpen) {
  fs.add_file("/bbs/TORVEL.CFG", "x", true);
  dos::File f;
  // The name is found in another case than it was stored in, so the refusal comes from the
  // read-only mark and not from a missing file.
  EXPECT_FALSE(dos::open_file(f, "torvel.cfg", dos::kReadWrite));
  EXPECT_EQ(io::io_result(), io::kAccessDenied);
  EXPECT_TRUE(dos::open_file(f, "torvel.cfg", dos::kReadOnlyDenyNone));
  dos::close_file(f);
}

TEST_F(DosFiles, WriteFailureSetsWriteError) {
  dos::File f;
  ASSERT_TRUE(dos::create_file(f, "D:\\OUT.DAT"));
  // The limit is set after the create, so that only the write of three bytes meets a disk with
  // room for two.
  fs.set_capacity(2);
  EXPECT_FALSE(dos::write_block(f, "abc", 3));
  EXPECT_EQ(io::io_result(), io::kDiskWriteError);
  dos::close_file(f);
}

TEST_F(DosFiles, TruncateFileCutsAWritableFileAndSetsTheCodeOnFailure) {
  fs.add_file("/bbs/A.DAT", "abcdef");
  dos::File f;
  ASSERT_TRUE(dos::open_file(f, "A.DAT", dos::kReadWrite));
  // Position 5 lies beyond the new end of 2. Truncation must leave it there rather than pull it
  // back.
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
  // "*.*" also takes names without a dot, such as UTIL, while .hidden is left out. "UTIL" stands
  // before "games" as its capital has the lower byte value.
  EXPECT_EQ(seen, (std::vector<std::string>{"./", "../", "UTIL/", "games/", "readme.txt"}));
  seen.clear();
  for (bool ok = dos::find_first("c:\\files\\*.TXT", 0, r); ok; ok = dos::find_next(r))
    seen.push_back(r.name);
  EXPECT_EQ(seen, (std::vector<std::string>{"readme.txt"}));
  EXPECT_FALSE(dos::find_first("C:\\NOWHERE\\*.*", dos::kAttrDirectory, r));
  EXPECT_EQ(io::io_result(), 0);  // a failed search is no I/O error
}

// The calls with the error per call, which worker threads use, go on while
// a code is pending and leave it alone: a failure goes to the caller only,
// and the file position stays.
TEST_F(DosFiles, PerCallErrorsNeitherReadNorSetThePendingCode) {
  using Op = host::MemFileSystem::Op;
  fs.add_file("/bbs/A.DAT", "abc");
  dos::File f;
  ASSERT_TRUE(dos::open_file(f, "A.DAT", dos::kReadWrite));
  io::set_io_error(io::kAccessDenied);
  char buf[4];
  host::Err err = host::Err::kOk;
  // Four bytes from offset 1 of "abc" leave only two to read. Unlike read_exact, a short read here
  // is a count and no failure; -1 marks a failure.
  EXPECT_EQ(dos::read_at(f, 1, buf, sizeof buf, &err), 2);
  EXPECT_EQ(std::string(buf, 2), "bc");
  // Offset 3 is the end of the file, so this write makes it grow to four bytes.
  EXPECT_TRUE(dos::write_at(f, 3, "d", 1, &err));
  host::FileStatus st;
  ASSERT_TRUE(dos::file_status("/bbs/A.DAT", &st, &err));
  EXPECT_EQ(st.size, 4u);
  // Reading the code also clears it, so the failures below start with none pending and
  // io_pending() can show that they set none.
  EXPECT_EQ(io::io_result(), io::kAccessDenied);
  EXPECT_EQ(dos::file_pos(f), 0u);

  fs.fail_nth(Op::kRead, 1);
  EXPECT_EQ(dos::read_at(f, 0, buf, sizeof buf, &err), -1);
  EXPECT_EQ(err, host::Err::kIo);
  fs.fail_nth(Op::kWrite, 1, host::Err::kNoSpace);
  EXPECT_FALSE(dos::write_at(f, 0, "x", 1, &err));
  EXPECT_EQ(err, host::Err::kNoSpace);
  fs.fail_nth(Op::kStatus, 1);
  EXPECT_FALSE(dos::file_status("/bbs/A.DAT", &st, &err));
  EXPECT_FALSE(io::io_pending());
  EXPECT_EQ(fs.data("/bbs/A.DAT"), "abcd");
  dos::close_file(f);
}

TEST(Wildcard, DosPatterns) {
  // DOS matching takes "*.*" as every name, even one without a dot, and ignores case.
  EXPECT_TRUE(dos::wildcard_match("*.*", "NOEXT"));
  EXPECT_TRUE(dos::wildcard_match("F*.*", "files"));
  EXPECT_TRUE(dos::wildcard_match("*.BBS", "files.bbs"));
  EXPECT_TRUE(dos::wildcard_match("A?C", "abc"));
  EXPECT_FALSE(dos::wildcard_match("*.BBS", "files.dlc"));
}

}  // namespace
