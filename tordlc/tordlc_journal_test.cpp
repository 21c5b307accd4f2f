// Whole runs of the built tordlc that find a journal someone else planted in
// the BBS's directory: the run stops before it changes anything, whatever the
// journal names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "tordlc/journal_format.h"
#include "tordlc/test_task_config.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

const char kStopped[] = "Can't complete the interrupted last run (TORDLC.JNL) - Program aborted!";

// A journal naming new files (target, new file: paths below the scratch
// directory), committed or not.
std::string Journal(const std::string& root, const std::vector<NamedFile>& files, bool commit) {
  JournalBytes bytes = JournalHead();
  for (const NamedFile& f : files) {
    const JournalBytes entry = TakeEntry(root + "/" + f.Target, root + "/" + f.Temp);
    bytes.insert(bytes.end(), entry.begin(), entry.end());
  }
  if (commit) {
    const JournalBytes entry =
        CommitEntry(static_cast<uint32_t>(files.size()),
                    JournalHash(kJournalHashStart, bytes.data(), bytes.size()));
    bytes.insert(bytes.end(), entry.begin(), entry.end());
  }
  return std::string(bytes.begin(), bytes.end());
}

// Drive C holds the BBS (the current directory c/BBS), drive D a file area;
// outside/ lies in neither, and d/FILES/OUT is a link to it.
class PlantedJournal : public ::testing::Test {
 protected:
  void SetUp() override { MakeBbs(); }

  void MakeBbs() {
    dir->write("c/BBS/TORVEL.CFG", TaskConfigRecord("C:\\BBS\\TORVEL.LOG"));
    dir->write("c/BBS/TORVEL.LOG", "");
    dir->write("c/BBS/TORDLC.NEW", "new notepad");
    dir->write("d/FILES/UTIL/FILES.BBS", "A.ZIP list\r\n");
    dir->write("d/FILES/UTIL/FILES.DLC", "A.ZIP [ 1] list\r\n");
    dir->write("d/FILES/UTIL/EVIL.DLC", "planted\r\n");
    dir->write("d/FILES/UTIL/ARC.EXE", "a download");
    dir->write("outside/FILES.BBS", "must stay");
    dir->write("outside/FILES.DLC", "planted");
    dir->write("outside/passwd", "root");
    ASSERT_EQ(symlink(dir->at("outside").c_str(), dir->at("d/FILES/OUT").c_str()), 0);
  }

  RunResult Tordlc() const {
    RunOptions options;
    options.cwd = dir->at("c/BBS");
    options.env = {{"DOSDRIVE_C", dir->at("c")}, {"DOSDRIVE_D", dir->at("d")}};
    return testing_support::run_program("tordlc", {"00"}, options);
  }

  std::unique_ptr<ScratchDir> dir = std::make_unique<ScratchDir>();
};

TEST_F(PlantedJournal, NamingAnyOtherFileStopsTheRunAndChangesNothing) {
  const NamedFile own_list{"d/FILES/UTIL/FILES.BBS", "d/FILES/UTIL/FILES.DLC"};
  struct Case {
    const char* what;
    std::vector<NamedFile> files;
    bool commit = true;
  } cases[] = {
      {"a target outside the drives", {{"outside/FILES.BBS", "outside/FILES.DLC"}}},
      {"a host file outside the drives", {{"outside/passwd", "outside/FILES.DLC"}}},
      {"not one of the working names", {{"d/FILES/UTIL/FILES.BBS", "d/FILES/UTIL/EVIL.DLC"}}},
      {"a path through a linked directory", {{"d/FILES/OUT/FILES.BBS", "d/FILES/OUT/FILES.DLC"}}},
      {"a target that is no list", {{"d/FILES/UTIL/ARC.EXE", "d/FILES/UTIL/FILES.DLC"}}},
      {"a notepad outside the current directory",
       {{"d/FILES/UTIL/TORDLC.DAT", "d/FILES/UTIL/FILES.DLC"}}},
      {"the notepad's new file over a list", {{"d/FILES/UTIL/FILES.BBS", "c/BBS/TORDLC.NEW"}}},
      {"climbing out with ..",
       {{"d/FILES/UTIL/../../../outside/FILES.BBS", "d/FILES/UTIL/../../../outside/FILES.DLC"}}},
      {"one of its own, then another", {own_list, {"outside/FILES.BBS", "outside/FILES.DLC"}}},
      {"not committed: its new files would be removed",
       {{"outside/FILES.BBS", "outside/FILES.DLC"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir = std::make_unique<ScratchDir>();  // each case on a BBS of its own
    MakeBbs();
    const std::string journal = Journal(dir->path(), c.files, c.commit);
    dir->write("c/BBS/TORDLC.JNL", journal);
    const auto before = dir->files();
    const RunResult r = Tordlc();
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(kStopped), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Scanning:"), std::string::npos) << r.out;
    EXPECT_EQ(dir->files(), before);
  }
}

TEST_F(PlantedJournal, ItsOwnJournalIsCompleted) {
  // The same place with a journal this program could have written.
  dir->write("c/BBS/TORDLC.JNL",
             Journal(dir->path(), {{"d/FILES/UTIL/FILES.BBS", "d/FILES/UTIL/FILES.DLC"}}, true));
  const RunResult r = Tordlc();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Completing the update of the interrupted last run"), std::string::npos);
  EXPECT_EQ(dir->read("d/FILES/UTIL/FILES.BBS"), "A.ZIP [ 1] list\r\n");
  EXPECT_FALSE(dir->exists("c/BBS/TORDLC.JNL"));
  EXPECT_EQ(dir->read("outside/FILES.DLC"), "planted");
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
