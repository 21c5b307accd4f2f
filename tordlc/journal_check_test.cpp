#include "tordlc/journal_check.h"

#include <gtest/gtest.h>

#include <string>

#include "host/testing/fixture.h"

namespace {

using testing_support::HostPath;

// The fake host: the current directory /bbs, C: at /c and D: at /d. Links
// are tried by the whole-program runs on the real host.
class JournalCheck : public testing_support::HostFixture {};

struct OwnCase {
  const char* target;
  const char* temp;
  bool own;
};
// A new file and its target, and whether the program may act on them.
const OwnCase kOwnCases[] = {
    {"/d/FILES/UTIL/FILES.BBS", "/d/FILES/UTIL/FILES.DLC", true},
    {"/d/FILES/UTIL/FILES.BBS", "/d/FILES/UTIL/FILES.DLC.1", true},
    {"/d/FILES/UTIL/FILES.BBS", "/d/FILES/UTIL/FILES.DLC.999", true},
    {"/d/FILES/UTIL/files.bbs", "/d/FILES/UTIL/FILES.DLC", true},  // its own spelling kept
    {"/c/FILES.BBS", "/c/FILES.DLC", true},                        // a drive's root
    {"/bbs/UP/FILES.BBS", "/bbs/UP/FILES.DLC", true},              // the current directory
    {"/bbs/TORDLC.DAT", "/bbs/TORDLC.NEW", true},
    {"/bbs/TORDLC.DAT", "/bbs/TORDLC.NEW.12", true},
    {"/bbs/TORDLC.HNT", "/bbs/TORDLC.NHT", true},
    {"/bbs/tordlc.hnt", "/bbs/TORDLC.NHT.3", true},
    // Not one of the working names.
    {"/d/FILES/UTIL/FILES.BBS", "/d/FILES/UTIL/FILES.DLC.1000", false},
    {"/d/FILES/UTIL/FILES.BBS", "/d/FILES/UTIL/FILES.DLC.01", false},
    {"/d/FILES/UTIL/FILES.BBS", "/d/FILES/UTIL/FILES.DLC.", false},
    {"/d/FILES/UTIL/FILES.BBS", "/d/FILES/UTIL/files.dlc", false},
    {"/d/FILES/UTIL/FILES.BBS", "/d/FILES/UTIL/EVIL.EXE", false},
    {"/d/FILES/UTIL/FILES.BBS", "/d/FILES/UTIL/TORDLC.NEW", false},
    {"/bbs/TORDLC.DAT", "/bbs/FILES.DLC", false},
    {"/bbs/TORDLC.DAT", "/bbs/TORDLC.NHT", false},
    {"/bbs/TORDLC.HNT", "/bbs/TORDLC.NEW", false},
    // Not beside its target.
    {"/d/FILES/UTIL/FILES.BBS", "/d/FILES/FILES.DLC", false},
    {"/d/FILES/UTIL/FILES.BBS", "/d/FILES/UTIL/X/FILES.DLC", false},
    // A target that the program does not replace.
    {"/d/FILES/UTIL/ARC.EXE", "/d/FILES/UTIL/FILES.DLC", false},
    {"/d/FILES/UTIL/FILES.BB", "/d/FILES/UTIL/FILES.DLC", false},
    {"/d/FILES/UTIL/FILES.BBS/", "/d/FILES/UTIL/FILES.BBS/FILES.DLC", false},
    // The notepad and the hint file only in the current directory.
    {"/d/FILES/TORDLC.DAT", "/d/FILES/TORDLC.NEW", false},
    {"/bbs/UP/TORDLC.DAT", "/bbs/UP/TORDLC.NEW", false},
    {"/d/FILES/TORDLC.HNT", "/d/FILES/TORDLC.NHT", false},
    // Outside the drives and the current directory.
    {"/etc/FILES.BBS", "/etc/FILES.DLC", false},
    {"/FILES.BBS", "/FILES.DLC", false},
    {"/dd/FILES.BBS", "/dd/FILES.DLC", false},  // beside a drive's root, not in it
    // Paths that say something else than they seem to.
    {"/d/../etc/FILES.BBS", "/d/../etc/FILES.DLC", false},
    {"/d/FILES/./FILES.BBS", "/d/FILES/./FILES.DLC", false},
    {"/d//FILES.BBS", "/d//FILES.DLC", false},
    {"/bbs/../bbs/TORDLC.DAT", "/bbs/../bbs/TORDLC.NEW", false},
    {"d/FILES.BBS", "d/FILES.DLC", false},
    {"", "", false},
    {"/d/FILES.BBS", "", false},
};

TEST_F(JournalCheck, OnlyTheProgramsOwnWorkingNamesBesideItsFiles) {
  fs.add_dir(HostPath("/etc"));
  for (const OwnCase& c : kOwnCases) {
    EXPECT_EQ(OwnNewFile(NamedFile{HostPath(c.target), HostPath(c.temp)}), c.own)
        << c.target << " < " << c.temp;
  }
  const std::string nul = HostPath(std::string_view("/d/A\0/FILES.BBS", 15));
  EXPECT_FALSE(OwnNewFile(NamedFile{nul, HostPath(std::string_view("/d/A\0/FILES.DLC", 15))}));
}

TEST_F(JournalCheck, WithoutADriveOnlyTheCurrentDirectoryHolds) {
  host::set_drive_table(host::DriveTable{});
  EXPECT_TRUE(OwnNewFile(NamedFile{HostPath("/bbs/A/FILES.BBS"), HostPath("/bbs/A/FILES.DLC")}));
  EXPECT_FALSE(OwnNewFile(NamedFile{HostPath("/d/A/FILES.BBS"), HostPath("/d/A/FILES.DLC")}));
}

TEST_F(JournalCheck, ADirectoryThatCannotBeLookedAtIsNotTaken) {
  const NamedFile own{HostPath("/d/A/FILES.BBS"), HostPath("/d/A/FILES.DLC")};
  for (const auto op :
       {host::MemFileSystem::Op::kCanonical, host::MemFileSystem::Op::kCurrentDir}) {
    fs.fail_always(op);
    EXPECT_FALSE(OwnNewFile(own));
    std::string path;
    EXPECT_EQ(JournalPath(HostPath("/d/A/FILES.BBS"), &path),
              op != host::MemFileSystem::Op::kCanonical);
    fs.clear_faults();
  }
  EXPECT_TRUE(OwnNewFile(own));  // a directory that is not there holds nothing to act on
  std::string path;
  ASSERT_TRUE(JournalPath(HostPath("/d/A/FILES.BBS"), &path));
  EXPECT_EQ(path, HostPath("/d/A/FILES.BBS"));
}

}  // namespace
