// The fixture of the update's crash and failure tests: three lists and the
// previous run's notepad and hint file on a fresh disk, one run's downloads,
// and the states that a run may leave.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/io_error.h"
#include "host/testing/locked_filesystem.h"
#include "host/testing/mem_filesystem.h"
#include "tordlc/lists_fixture.h"
#include "tordlc/update.h"

namespace testing_support {

inline const std::map<std::string, std::string> kListsBefore = {
    {HostPath("/c/C/FILES.BBS"), "C1.ZIP y\r\n; end\r\n"},
    {HostPath("/d/A/FILES.BBS"), "A1.ZIP one\r\nA2.ZIP  [  7] two\r\n"},
    {HostPath("/d/B/FILES.BBS"), "B1.ZIP x\r\n"},
};
inline const std::map<std::string, std::string> kListsAfter = {
    {HostPath("/c/C/FILES.BBS"), "C1.ZIP       [  3] y\r\n; end\r\n"},
    {HostPath("/d/A/FILES.BBS"), "A1.ZIP       [  2] one\r\nA2.ZIP       [  8] two\r\n"},
    {HostPath("/d/B/FILES.BBS"), "B1.ZIP       [  1] x\r\n"},
};
inline const std::vector<Download> kRunDownloads = {{"D:\\A\\", "A1.ZIP", 2},
                                                    {"D:\\B\\", "B1.ZIP"},
                                                    {"D:\\A\\", "A2.ZIP"},
                                                    {"C:\\C\\", "C1.ZIP", 3}};
inline const std::string kNotepadPath = HostPath("/bbs/TORDLC.DAT");
inline const std::string kJournalPath = HostPath("/bbs/TORDLC.JNL");
inline const std::string kHintsPath = HostPath("/bbs/TORDLC.HNT");

class ExactlyOnceTest : public ListsFixture {
 protected:
  // A fresh disk with the three lists and the previous run's notepad. With
  // workers, the lists are copied by that many threads, through a lock.
  std::unique_ptr<host::MemFileSystem> FreshDisk(int workers = 0) {
    auto disk = std::make_unique<host::MemFileSystem>();
    disk->add_dir(HostPath("/bbs"));
    disk->set_current_dir(HostPath("/bbs"));
    for (const auto& [path, data] : kListsBefore) disk->add_file(path, data);
    for (const auto& [path, data] : foreign) disk->add_file(path, data);
    disk->add_file(kNotepadPath, NotepadBytes(111));
    disk->add_file(kHintsPath, HintsBytes(111));
    copy_workers = workers;
    locked = std::make_unique<LockedFileSystem>(*disk);
    host::set_filesystem(workers > 0 ? static_cast<host::FileSystem*>(locked.get()) : disk.get());
    return disk;
  }

  std::unique_ptr<LockedFileSystem> locked;

  static std::string NotepadBytes(EpochSeconds last_run) {
    NotepadRecord record;
    record.LastRunStamp = last_run;
    const auto raw = EncodeNotepad(record);
    return std::string(raw.begin(), raw.end());
  }

  // The hint file of the notepad NotepadBytes(last_run).
  static std::string HintsBytes(EpochSeconds last_run) {
    NotepadRecord record;
    record.LastRunStamp = last_run;
    const std::vector<uint8_t> bytes =
        EncodeHints(HintsOf(last_run), NotepadHash(EncodeNotepad(record)));
    return std::string(bytes.begin(), bytes.end());
  }

  static std::map<std::string, std::string> Lists(const host::MemFileSystem& disk) {
    std::map<std::string, std::string> lists;
    for (const auto& entry : kListsBefore) lists[entry.first] = disk.data(entry.first);
    return lists;
  }

  // One run with kRunDownloads; true when it completed.
  bool FirstRun() {
    Add(kRunDownloads);
    notepad = NotepadRecord{};
    notepad.LastRunStamp = 222;
    return Run();
  }

  // The next run first completes or undoes an interrupted update; it counts
  // the downloads again exactly when the notepad was not saved, as its scan
  // would.
  void Rerun(const host::MemFileSystem& disk) {
    std::string failed;
    ASSERT_NE(RecoverInterruptedRun(&failed), Recovery::kFailed) << failed;
    const bool saved = disk.data(kNotepadPath) != NotepadBytes(111);
    Add(saved ? std::vector<Download>{} : kRunDownloads);
    notepad = NotepadRecord{};
    notepad.LastRunStamp = 333;
    ASSERT_TRUE(Run());
  }

  // The lists and notepad of two clean runs, and no other file but those
  // that were there before the runs.
  void ExpectCleanState(const host::MemFileSystem& disk) const {
    EXPECT_EQ(Lists(disk), kListsAfter);
    EXPECT_EQ(disk.data(kNotepadPath), NotepadBytes(333));
    EXPECT_EQ(disk.data(kHintsPath), HintsBytes(333));
    for (const char* d : {"/c/C", "/d/A", "/d/B", "/bbs"}) {
      const std::string dir = HostPath(d);
      for (const std::string& name : disk.names(dir)) {
        const std::string path = host::join_path(dir, name);
        if (name == "FILES.BBS" || path == kNotepadPath || path == kHintsPath) continue;
        EXPECT_EQ(disk.data(path), foreign.count(path) ? foreign.at(path) : "?")
            << "left behind: " << path;
      }
    }
    for (const auto& [path, data] : foreign) EXPECT_EQ(disk.data(path), data) << path;
  }

  // Files of others under the working names.
  std::map<std::string, std::string> foreign;

  // After the completed first run.
  static void ExpectNew(const host::MemFileSystem& disk) {
    EXPECT_EQ(Lists(disk), kListsAfter);
    EXPECT_EQ(disk.data(kNotepadPath), NotepadBytes(222));
    EXPECT_EQ(disk.data(kHintsPath), HintsBytes(222));
    EXPECT_FALSE(disk.exists(kJournalPath));
  }

  // After a first run that failed or was cut off: every list, the notepad and
  // the hint file whole, as before or as after the run; without a journal
  // (nothing left for the next run to complete) all of them together.
  static void ExpectWhole(const host::MemFileSystem& disk) {
    const auto lists = Lists(disk);
    for (const auto& [path, data] : lists) {
      EXPECT_TRUE(data == kListsBefore.at(path) || data == kListsAfter.at(path))
          << path << ": " << data;
    }
    const std::string notepad = disk.data(kNotepadPath);
    EXPECT_TRUE(notepad == NotepadBytes(111) || notepad == NotepadBytes(222));
    const std::string hints = disk.data(kHintsPath);
    EXPECT_TRUE(hints == HintsBytes(111) || hints == HintsBytes(222));
    if (!disk.exists(kJournalPath)) {
      EXPECT_EQ(lists, notepad == NotepadBytes(222) ? kListsAfter : kListsBefore);
      EXPECT_EQ(hints, notepad == NotepadBytes(222) ? HintsBytes(222) : HintsBytes(111));
    }
  }

  // A run without new downloads (its notepad starts at 222).
  void RunWithoutLists() {
    ClearDownloads(downloads);
    notepad = NotepadRecord{};
    notepad.LastRunStamp = 222;
    Run();
    io::io_result();
  }
  // The next run's start after a run without lists: it finds the notepad and
  // the hint file of one run, the lists untouched and no file of the run left.
  static void ExpectTheOwnFilesOfOneRun(host::MemFileSystem& disk) {
    std::string failed;
    ASSERT_NE(RecoverInterruptedRun(&failed), Recovery::kFailed) << failed;
    const bool saved = disk.data(kNotepadPath) == NotepadBytes(222);
    EXPECT_TRUE(saved || disk.data(kNotepadPath) == NotepadBytes(111));
    EXPECT_EQ(disk.data(kHintsPath), HintsBytes(saved ? 222 : 111));
    EXPECT_EQ(Lists(disk), kListsBefore);
    EXPECT_EQ(disk.names(HostPath("/bbs")), (std::vector<std::string>{"TORDLC.DAT", "TORDLC.HNT"}));
  }
};

}  // namespace testing_support
