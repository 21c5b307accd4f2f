// Whole runs of the built tordlc that test how the paths of its logs and
// configurations reach a POSIX host: inside the drives only, a drive without a
// mapping, a directory that cannot be listed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/strings.h"
#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "host/testing/small_bbs.h"
#include "host/testing/unprivileged_posix.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

const char kList[] = "ARC.EXE  [ 12] The archiver\r\n";
const char kListCounted[] = "ARC.EXE      [ 13] The archiver\r\n";

std::string Sent(const std::string& path) {
  return "+ 20 Jan 10:02:40 TORVEL Sent-Z " + path + "\r\n";
}

// The BBS in <scratch>/c/BBS (the current directory) on drive C, a file area
// on drive D, and a list outside every drive.
class TordlcPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("d/FILES/UTIL/FILES.BBS", kList);
    dir.write("outside/FILES.BBS", kList);
    options.cwd = dir.at("c/BBS");
    options.env = {{"DOSDRIVE_C", dir.at("c")}, {"DOSDRIVE_D", dir.at("d")}};
  }
  void Task(const std::string& name, const std::string& log) {
    dir.write("c/BBS/" + name, TaskConfigRecord(log));
  }
  RunResult Tordlc(const std::vector<std::string>& tasks = {"00"}) {
    return testing_support::run_program("tordlc", tasks, options);
  }

  ScratchDir dir;
  RunOptions options;
};

TEST_F(TordlcPathsTest, PathsFromTheLogsStayInsideTheBbs) {
  // The log's directory with a host path in front: a DOS path from the root
  // of the current drive, not the host's own directory.
  const std::string outside = text::upper_case(dir.at("outside"));
  struct Case {
    const char* what;
    bool with_drives;
    std::string log_line;
  } cases[] = {
      {"a path that begins with /", true, Sent(outside + "\\ARC.EXE")},
      {".. without a drive that holds the current directory", false,
       Sent("..\\..\\OUTSIDE\\ARC.EXE")},
      {"\\ without a drive that holds the current directory", false,
       Sent("\\" + outside.substr(1) + "\\ARC.EXE")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.with_drives) options.env.clear();
    Task("TORVEL.CFG", c.with_drives ? "C:\\BBS\\TORVEL.LOG" : "TORVEL.LOG");
    dir.write("c/BBS/TORVEL.LOG", c.log_line + Sent("D:\\FILES\\UTIL\\ARC.EXE"));
    dir.write("c/BBS/TORDLC.DAT", std::string(1024, '\0'));
    const RunResult r = Tordlc();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("No FILES.BBS found in "), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("outside/FILES.BBS"), kList);
  }
}

TEST_F(TordlcPathsTest, AnUnmappedDriveIsNamedOnceBesidesTheProgramsMessages) {
  Task("TORVEL.CFG", "C:\\BBS\\TORVEL.LOG");
  Task("TORVEL1.CFG", "Q:\\LOGS\\MAX.LOG");
  dir.write("c/BBS/TORVEL.LOG",
            Sent("Q:\\FILES\\A.ZIP") + Sent("q:\\OTHER\\B.ZIP") + Sent("D:\\FILES\\UTIL\\ARC.EXE"));
  const RunResult r = Tordlc({"00", "1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "tordlc: drive Q: is not mapped (set DOSDRIVE_Q)\n");
  for (const char* told :
       {"The logfile: Q:\\LOGS\\MAX.LOG does not exist", "No FILES.BBS found in Q:\\FILES\\",
        "No FILES.BBS found in Q:\\OTHER\\"}) {
    EXPECT_NE(r.out.find(told), std::string::npos) << told << "\n" << r.out;
  }
  EXPECT_EQ(dir.read("d/FILES/UTIL/FILES.BBS"), kListCounted);
}

TEST_F(TordlcPathsTest, AListThatCannotBeLookedUpIsAFailureNotAMissingList) {
  if (!testing_support::CanRunUnprivileged()) GTEST_SKIP() << "needs root and setpriv";
  // The list's name differs in case from the program's FILES.BBS, and its
  // directory can be entered and written but not listed.
  ASSERT_EQ(
      rename(dir.at("d/FILES/UTIL/FILES.BBS").c_str(), dir.at("d/FILES/UTIL/Files.Bbs").c_str()),
      0);
  Task("TORVEL.CFG", "C:\\BBS\\TORVEL.LOG");
  dir.write("c/BBS/TORVEL.LOG", Sent("D:\\FILES\\UTIL\\ARC.EXE"));
  testing_support::RunUnprivileged(dir, options);
  ASSERT_EQ(chmod(dir.at("d/FILES/UTIL").c_str(), 0333), 0);
  const RunResult failed = Tordlc();
  EXPECT_NE(failed.out.find("Can't write D:\\FILES\\UTIL\\FILES.BBS - Program aborted!"),
            std::string::npos)
      << failed.out;
  EXPECT_EQ(failed.out.find("No FILES.BBS found"), std::string::npos) << failed.out;
  EXPECT_FALSE(dir.exists("d/FILES/UTIL/FILES.BBS"));
  EXPECT_EQ(dir.read("d/FILES/UTIL/Files.Bbs"), kList);

  // Once the directory can be listed, the download is counted once, in the
  // list that was there (as root: the new list keeps the old one's owner).
  ASSERT_EQ(chmod(dir.at("d/FILES/UTIL").c_str(), 0777), 0);
  options.launcher.clear();
  const RunResult rerun = Tordlc();
  EXPECT_EQ(rerun.exit_code, 0) << rerun.err;
  EXPECT_FALSE(dir.exists("d/FILES/UTIL/FILES.BBS"));
  EXPECT_EQ(dir.read("d/FILES/UTIL/Files.Bbs"), kListCounted);
}

}  // namespace
