// The real file system on a POSIX host: links, loops, FIFOs and names the
// host refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "host/filesystem.h"
#include "host/testing/scratch.h"

namespace {

using host::Err;
using host::FileSystem;
using host::FileType;

// Sets up links, a loop, a tree and a FIFO with direct POSIX calls in a scratch directory, then
// asks the real file system about them. Lookups have three outcomes here: an entry that is found,
// a successful answer of kNone, and a failure that leaves an error code. Listings are compared by
// name, type and size, and a refused open by its error.
TEST(RealFileSystem, LinksThatLeadNowhereAreNothingAndUnanswerableLookupsFail) {
  testing_support::ScratchDir s;
  FileSystem& fs = host::real_filesystem();
  ASSERT_EQ(::symlink("missing", s.at("dangling").c_str()), 0);
  ASSERT_EQ(::symlink("loop", s.at("loop").c_str()), 0);
  Err err = Err::kOk;
  host::FileStatus st;
  for (const char* name : {"dangling", "loop"}) {
    ASSERT_TRUE(fs.status(s.at(name), &st, &err)) << name;
    EXPECT_EQ(st.type, FileType::kNone) << name;
    EXPECT_TRUE(st.is_link) << name;
  }
  std::vector<host::DirEntry> entries;
  ASSERT_TRUE(fs.list(s.path(), &entries, &err));
  ASSERT_EQ(entries.size(), 2u);
  // Either entry may come first, and both lead nowhere, so this check does not depend on the
  // host's order.
  EXPECT_EQ(entries[0].type, FileType::kNone);
  // The host cannot look below a looping link or at an overlong name.
  for (const std::string& path : {s.at("loop/x"), s.at(std::string(300, 'n'))}) {
    // Both outputs start with wrong values, so the checks below show that the failing call itself
    // wrote kNone and the error.
    st.type = FileType::kFile;
    err = Err::kOk;
    EXPECT_FALSE(fs.status(path, &st, &err));
    EXPECT_EQ(err, Err::kPathNotFound);
    EXPECT_EQ(st.type, FileType::kNone);
  }
}

// A directory is told by the listing itself, a link by the status call that
// follows it; a directory's size is 0 either way.
TEST(RealFileSystem, ListTellsDirectoriesFilesAndWhatLinksLeadTo) {
  testing_support::ScratchDir s;
  FileSystem& fs = host::real_filesystem();
  ASSERT_EQ(::mkdir(s.at("sub").c_str(), 0755), 0);
  s.write("file", "abc");
  ASSERT_EQ(::symlink("sub", s.at("to_sub").c_str()), 0);
  ASSERT_EQ(::symlink("file", s.at("to_file").c_str()), 0);
  Err err = Err::kOk;
  std::vector<host::DirEntry> entries;
  ASSERT_TRUE(fs.list(s.path(), &entries, &err));
  // The host promises no order, so the entries are sorted to line up with want.
  std::sort(entries.begin(), entries.end(),
            [](const host::DirEntry& a, const host::DirEntry& b) { return a.name < b.name; });
  const std::vector<std::tuple<std::string, FileType, uint64_t>> want = {
      {"file", FileType::kFile, 3},
      {"sub", FileType::kDirectory, 0},
      {"to_file", FileType::kFile, 3},
      {"to_sub", FileType::kDirectory, 0}};
  ASSERT_EQ(entries.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(entries[i].name, std::get<0>(want[i]));
    EXPECT_EQ(entries[i].type, std::get<1>(want[i])) << entries[i].name;
    EXPECT_EQ(entries[i].size, std::get<2>(want[i])) << entries[i].name;
    EXPECT_EQ(entries[i].error, Err::kOk) << entries[i].name;
  }
}

TEST(RealFileSystem, AFifoIsRefusedAtOnceForReadingAndWriting) {
  testing_support::ScratchDir s;
  ASSERT_EQ(::mkfifo(s.at("pipe").c_str(), 0666), 0);
  Err err = Err::kOk;
  for (bool read_write : {false, true}) {
    // A plain blocking open of a FIFO for reading waits for a writer; none exists here, so such an
    // open would hang the test.
    EXPECT_LT(host::real_filesystem().open(s.at("pipe"), read_write, &err), 0);
    EXPECT_EQ(err, Err::kNotRegular);
  }
}

}  // namespace
