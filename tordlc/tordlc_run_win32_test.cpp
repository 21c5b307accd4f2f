// Whole runs of the built tordlc on Windows files: a list, the notepad or the
// hint file with the read-only attribute, or held open by another program; a
// list's name in other letters on the case-insensitive disk; the host's own
// drives.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tordlc/tordlc_run.h"

namespace tordlc_run {
namespace {

// A read-only list is the sysop's choice and is left as it is; a notepad or
// hint file that cannot be replaced fails the run before any list changes.
TEST_F(TordlcRunTest, ReadOnlyAttributeKeepsAListAndFailsTheRunForItsOwnFiles) {
  const struct {
    const char* name;
    bool aborted;
  } cases[] = {
      {"d/FILES/UTIL/FILES.BBS", false},
      {"c/BBS/TORDLC.DAT", true},
      {"c/BBS/TORDLC.HNT", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("d/FILES/UTIL/FILES.BBS", kUtilBefore);
    dir.write("d/FILES/GAMES/FILES.BBS", kGamesBefore);
    dir.write("c/BBS/TORDLC.DAT", std::string(1024, '\0'));  // counts every log from its start
    dir.write("c/BBS/TORDLC.HNT", "no hints");
    const std::string before = dir.read(c.name);
    const std::string path = dir.at(c.name);
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    const RunResult run = Tordlc();
    EXPECT_EQ(run.exit_code, c.aborted ? 1 : 0) << run.out << run.err;
    EXPECT_EQ(run.err.empty(), !c.aborted) << run.err;
    EXPECT_EQ(run.out.find("Done!") == std::string::npos, c.aborted) << run.out;
    if (c.aborted) {
      const std::string name = std::string(c.name).substr(std::string(c.name).rfind('/') + 1);
      EXPECT_NE(run.out.find("Can't write " + name + " - Program aborted!"), std::string::npos)
          << run.out;
    } else {
      EXPECT_NE(run.out.find("Read-only FILES.BBS left unchanged in D:\\FILES\\UTIL\\\n"),
                std::string::npos)
          << run.out;
    }
    EXPECT_EQ(dir.read(c.name), before);
    EXPECT_EQ(dir.read("d/FILES/GAMES/FILES.BBS"), c.aborted ? kGamesBefore : kGamesAfterFirst);
    EXPECT_EQ(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that it can be written again
    for (const char* working :
         {"d/FILES/UTIL/FILES.DLC", "c/BBS/TORDLC.NEW", "c/BBS/TORDLC.NHT", "c/BBS/TORDLC.JNL"}) {
      EXPECT_FALSE(dir.exists(working)) << working;
    }
  }
}

// Another program reads the notepad or the hint file and lets others only read
// it too: the run reads it, but could not rename its new file over it, and
// ends before its update takes effect, every list as it was.
TEST_F(TordlcRunTest, NotepadOrHintFileHeldOpenForReadingFailsTheRunBeforeTheLists) {
  for (const std::string name : {"TORDLC.DAT", "TORDLC.HNT"}) {
    SCOPED_TRACE(name);
    dir.write("c/BBS/TORDLC.DAT", std::string(1024, '\0'));
    dir.write("c/BBS/TORDLC.HNT", "no hints");
    const HANDLE held = CreateFileA(dir.at("c/BBS/" + name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const RunResult run = Tordlc();
    CloseHandle(held);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "tordlc: cannot write " + name + ": permission denied\n");
    EXPECT_NE(run.out.find("Can't write " + name + " - Program aborted!\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("The next run completes"), std::string::npos) << run.out;
    EXPECT_EQ(dir.read("d/FILES/UTIL/FILES.BBS"), kUtilBefore);
    EXPECT_EQ(dir.read("d/FILES/GAMES/FILES.BBS"), kGamesBefore);
    EXPECT_EQ(dir.read("c/BBS/TORDLC.DAT"), std::string(1024, '\0'));
    for (const char* working :
         {"d/FILES/UTIL/FILES.DLC", "c/BBS/TORDLC.NEW", "c/BBS/TORDLC.NHT", "c/BBS/TORDLC.JNL"}) {
      EXPECT_FALSE(dir.exists(working)) << working;
    }
  }
}

// The disk is case-insensitive: a list named Files.Bbs is the area's FILES.BBS,
// counted where it stands, and keeps its name.
TEST_F(TordlcRunTest, ListInOtherLettersIsCountedUnderItsOwnName) {
  std::filesystem::remove(dir.at("d/FILES/UTIL/FILES.BBS"));
  dir.write("d/FILES/UTIL/Files.Bbs", kUtilBefore);
  const RunResult run = Tordlc();
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(dir.read("d/FILES/UTIL/Files.Bbs"), kUtilAfterFirst);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.at("d/FILES/UTIL"))) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"Files.Bbs"});
}

// A drive letter without a mapping is the host's own drive: a log and its
// downloads named by their host paths (the scratch directory's drive) are read
// and counted; a mapping of that letter hides the host's drive.
TEST_F(TordlcRunTest, UnmappedDriveIsTheHostsOwnDrive) {
  const auto host = [&](const std::string& rel) {
    return std::filesystem::path(dir.at(rel)).make_preferred().string();
  };
  const std::string log = host("c/BBS/HOST.LOG");
  ASSERT_LE(log.size(), 79u);  // the configuration's field
  dir.write("c/BBS/TORVEL.CFG", TaskConfigRecord(log));
  dir.write("c/BBS/HOST.LOG",
            "+ 20 Jan 10:04:00 TORVEL Sent-Z " + host("d/FILES/GAMES/BOOM.ZIP") + "\r\n");
  RunOptions options = Options();
  options.env.clear();
  const RunResult native = testing_support::run_program("tordlc", {"00"}, options);
  EXPECT_EQ(native.exit_code, 0) << native.out << native.err;
  EXPECT_EQ(dir.read("d/FILES/GAMES/FILES.BBS"), kGamesAfterFirst);

  options.env = {{std::string("DOSDRIVE_") + log[0], dir.at("d")}};
  const RunResult hidden = testing_support::run_program("tordlc", {"00"}, options);
  EXPECT_NE(hidden.out.find("The logfile: " + log + " does not exist"), std::string::npos)
      << hidden.out;
  EXPECT_EQ(dir.read("d/FILES/GAMES/FILES.BBS"), kGamesAfterFirst);
}

}  // namespace
}  // namespace tordlc_run
