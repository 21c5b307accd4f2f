// The scratch BBS of tordlc's runs that find a journal someone else planted in
// the BBS's directory, and such journals.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "host/testing/small_bbs.h"
#include "tordlc/journal_format.h"

namespace planted_journal {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

const char kStopped[] = "Can't complete the interrupted last run (TORDLC.JNL) - Program aborted!";

// A journal naming new files (target, new file: paths below the scratch
// directory, written with the host's own separator), committed or not.
inline std::string Journal(const std::string& root, const std::vector<NamedFile>& files,
                           bool commit) {
  const auto host = [&](const std::string& rel) {
    return std::filesystem::path(root + "/" + rel).make_preferred().string();
  };
  JournalBytes bytes = JournalHead();
  for (const NamedFile& f : files) {
    const JournalBytes entry = TakeEntry(host(f.Target), host(f.Temp));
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
// outside/ lies in neither.
class PlantedJournal : public ::testing::Test {
 protected:
  void SetUp() override { MakeBbs(); }

  virtual void MakeBbs() {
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
  }

  RunResult Tordlc() const {
    RunOptions options;
    options.cwd = dir->at("c/BBS");
    options.env = {{"DOSDRIVE_C", dir->at("c")}, {"DOSDRIVE_D", dir->at("d")}};
    return testing_support::run_program("tordlc", {"00"}, options);
  }

  // A run that finds a journal of these files, on a BBS of its own: it stops
  // before it scans anything, and no file changes.
  void ExpectStopped(const std::vector<NamedFile>& files, bool commit) {
    dir = std::make_unique<ScratchDir>();
    MakeBbs();
    dir->write("c/BBS/TORDLC.JNL", Journal(dir->path(), files, commit));
    const auto before = dir->files();
    const RunResult r = Tordlc();
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(kStopped), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Scanning:"), std::string::npos) << r.out;
    EXPECT_EQ(dir->files(), before);
  }

  std::unique_ptr<ScratchDir> dir = std::make_unique<ScratchDir>();
};

}  // namespace planted_journal
