// Whole runs of the built tordlc with a planted journal and with a list
// directory that is a symbolic link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "host/testing/small_bbs.h"
#include "tordlc/planted_journal.h"

namespace planted_journal {
namespace {

// The planted journal's BBS with d/FILES/OUT a link to outside/.
class PlantedJournalWithLink : public PlantedJournal {
 protected:
  void MakeBbs() override {
    PlantedJournal::MakeBbs();
    ASSERT_EQ(symlink(dir->at("outside").c_str(), dir->at("d/FILES/OUT").c_str()), 0);
  }
};

TEST_F(PlantedJournalWithLink, NamingAPathThroughALinkedDirectoryStopsTheRun) {
  ExpectStopped({{"d/FILES/OUT/FILES.BBS", "d/FILES/OUT/FILES.DLC"}}, true);
}

TEST(LinkedListDirectory, KilledAtAnyChangeTheRerunCompletesTheUpdate) {
  // D:\FILES\UTIL is a link to another directory of drive D: the journal
  // names the list where it is, so that an interrupted update can be
  // completed; killed before each change of the run, the rerun ends with the
  // list counted once.
  const auto make = [](const ScratchDir& dir) {
    dir.write("c/BBS/TORVEL.CFG", TaskConfigRecord("C:\\BBS\\TORVEL.LOG"));
    dir.write("c/BBS/TORVEL.LOG", "+ 20 Jan 10:02:40 TORVEL Sent-Z D:\\FILES\\UTIL\\A.ZIP\r\n");
    dir.write("d/AREAS/UTIL/FILES.BBS", "A.ZIP list\r\n");
    dir.mkdir("d/FILES");
    return symlink(dir.at("d/AREAS/UTIL").c_str(), dir.at("d/FILES/UTIL").c_str()) == 0;
  };
  const auto options = [](const ScratchDir& dir) {
    RunOptions o;
    o.cwd = dir.at("c/BBS");
    o.env = {{"DOSDRIVE_C", dir.at("c")}, {"DOSDRIVE_D", dir.at("d")}};
    return o;
  };
  const std::string counted = "A.ZIP        [  1] list\r\n";
  ScratchDir clean;
  ASSERT_TRUE(make(clean));
  RunResult run;
  const long changes = testing_support::count_changes("tordlc", {"00"}, options(clean), &run);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  ASSERT_EQ(clean.read("d/AREAS/UTIL/FILES.BBS"), counted);
  for (long at = 1; at <= changes; ++at) {
    SCOPED_TRACE("killed before change " + std::to_string(at) + " of " + std::to_string(changes));
    ScratchDir dir;
    ASSERT_TRUE(make(dir));
    testing_support::run_killed_at("tordlc", {"00"}, options(dir), at);
    const RunResult rerun = testing_support::run_program("tordlc", {"00"}, options(dir));
    EXPECT_EQ(rerun.exit_code, 0) << rerun.out << rerun.err;
    EXPECT_EQ(dir.read("d/AREAS/UTIL/FILES.BBS"), counted);
    EXPECT_FALSE(dir.exists("c/BBS/TORDLC.JNL"));
  }
}

}  // namespace
}  // namespace planted_journal
