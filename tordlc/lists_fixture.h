// The fixture of the FILES.BBS rewriting and update tests: settings for a
// counter "[nnn]" and a download list made from a table.
#pragma once

#include <string>
#include <vector>

#include "host/testing/fixture.h"
#include "tordlc/download_list.h"
#include "tordlc/globals.h"
#include "tordlc/notepad.h"
#include "tordlc/scan_hints.h"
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
    ResetGlobals();
    ClearDownloads();
    Settings.CounterLeftChar = '[';
    Settings.CounterRightChar = ']';
    Settings.CounterWidth = 3;
  }
  void TearDown() override {
    ClearDownloads();
    ResetGlobals();
    HostFixture::TearDown();
  }

  static void Add(const std::vector<Download>& downloads) {
    ClearDownloads();
    for (const Download& d : downloads) {
      for (int i = 0; i < d.Times; ++i) ASSERT_TRUE(AddDownload(d.Directory, d.FileName));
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
  static bool Run(std::string* failed = nullptr) {
    std::string ignored;
    if (failed == nullptr) failed = &ignored;
    RunUpdate update;
    const ScanHints hints = HintsOf(Notepad.LastRunStamp);
    return PrepareFileLists(update, failed) && CommitUpdates(update, Notepad, failed, &hints);
  }
};

}  // namespace testing_support
