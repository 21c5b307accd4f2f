// The fixture of the FILES.BBS rewriting and update tests: settings for a
// counter "[nnn]" and a download list made from a table.
#pragma once

#include <string>
#include <vector>

#include "host/testing/fixture.h"
#include "tordlc/download_list.h"
#include "tordlc/notepad.h"
#include "tordlc/scan_hints.h"
#include "tordlc/task_config.h"
#include "tordlc/update.h"

namespace testing_support {

struct Download {
  std::string Directory, FileName;
  int Times = 1;
};

class ListsFixture : public testing_support::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    settings.CounterLeftChar = '[';
    settings.CounterRightChar = ']';
    settings.CounterWidth = 3;
  }

  void Add(const std::vector<Download>& list) {
    ClearDownloads(downloads);
    for (const Download& d : list) {
      for (int i = 0; i < d.Times; ++i) {
        ASSERT_TRUE(AddDownload(downloads, d.Directory, d.FileName));
      }
    }
  }

  // The hint file of a run whose notepad holds last_run: slot 1 names it, so
  // that each run's hint file differs.
  static ScanHints HintsOf(EpochSeconds last_run) {
    ScanHints hints;
    hints[0].Set = true;
    hints[0].Stamp = last_run;
    return hints;
  }
  // One run's end without leaving the process: lists, then lists, hint file
  // and notepad.
  bool Run(std::string* failed = nullptr) {
    std::string ignored;
    if (failed == nullptr) failed = &ignored;
    RunUpdate update;
    update.CopyWorkers = copy_workers;
    const ScanHints hints = HintsOf(notepad.LastRunStamp);
    return PrepareFileLists(update, downloads, settings, failed) &&
           CommitUpdates(update, notepad, failed, &hints);
  }

  // The run's values.
  ConfigRecord settings;
  DownloadList downloads;
  NotepadRecord notepad;
  int copy_workers = -1;  // threads that copy the lists; -1: the program's choice
};

}  // namespace testing_support
