// Whole runs of the built tordlc that find a journal someone else planted in
// the BBS's directory: the run stops before it changes anything, whatever the
// journal names; its own journal is completed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tordlc/planted_journal.h"

namespace planted_journal {
namespace {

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
    ExpectStopped(c.files, c.commit);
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

}  // namespace
}  // namespace planted_journal
