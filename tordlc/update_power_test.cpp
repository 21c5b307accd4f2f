// The update of a run's lists and notepad when the power fails at any point,
// the disk fills at any size or a file cannot be put in place: the lists and
// the notepad are left together as the previous run or as this run left
// them, and the next run completes or undoes the update.
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "host/testing/fault_sweep.h"
#include "host/testing/locked_filesystem.h"
#include "tordlc/file_list.h"
#include "tordlc/update.h"
#include "tordlc/update_fixture.h"

namespace {

using host::MemFileSystem;
using testing_support::ExactlyOnceTest;
using testing_support::HostPath;
using testing_support::kHintsPath;
using testing_support::kJournalPath;
using testing_support::kListsAfter;
using testing_support::kListsBefore;
using testing_support::kNotepadPath;
using testing_support::kRunDownloads;

// Passes each call on to the wrapped disk and logs it only when it succeeded, so the log holds
// just what the disk took. Replay then rebuilds, on another disk, a state that a power failure
// could have left, from the order of the changes and the places of the flushes among them.
class PowerCut : public testing_support::LockedFileSystem {
 public:
  using LockedFileSystem::LockedFileSystem;

  int create(const std::string& path, host::Err* err) override {
    return Made(LockedFileSystem::create(path, err), path, true);
  }
  int create_new(const std::string& path, host::Err* err) override {
    return Made(LockedFileSystem::create_new(path, err), path, true);
  }
  // Opening changes nothing on disk, so only the handle's path is noted; write_at and sync know no
  // more than the handle and look the path up.
  int open(const std::string& path, bool read_write, host::Err* err) override {
    return Made(LockedFileSystem::open(path, read_write, err), path, false);
  }
  bool write_at(int handle, uint64_t offset, const void* buf, size_t n, host::Err* err) override {
    if (!LockedFileSystem::write_at(handle, offset, buf, n, err)) return false;
    // The bytes are copied, as the caller may reuse its buffer long before Replay needs them.
    changes_.push_back(
        {kWrite, names_[handle], "", offset, std::string(static_cast<const char*>(buf), n)});
    return true;
  }
  bool rename(const std::string& from, const std::string& to, host::Err* err) override {
    if (!LockedFileSystem::rename(from, to, err)) return false;
    changes_.push_back({kRename, from, to});
    // An open handle follows its file to the new name, so that later writes and flushes through it
    // are logged under the name that Replay finds the file by.
    for (auto& entry : names_) {
      if (entry.second == from) entry.second = to;
    }
    return true;
  }
  bool remove(const std::string& path, host::Err* err) override {
    if (!LockedFileSystem::remove(path, err)) return false;
    changes_.push_back({kRemove, path});
    return true;
  }
  bool sync(int handle, host::Err* err) override {
    if (!LockedFileSystem::sync(handle, err)) return false;
    // The number of changes so far marks the flush's place: change i came before it exactly when i
    // is less than that number.
    file_flushes_.push_back({changes_.size(), names_[handle]});
    return true;
  }
  bool sync_directory(const std::string& dir, host::Err* err) override {
    if (!LockedFileSystem::sync_directory(dir, err)) return false;
    dir_flushes_.push_back({changes_.size(), dir});
    return true;
  }
  // The paths are ignored: the flush counts for all changes logged so far, whatever file or
  // directory they touched.
  bool sync_files(const std::vector<std::string>& paths, host::Err* err) override {
    if (!LockedFileSystem::sync_files(paths, err)) return false;
    disk_flushes_.push_back(changes_.size());
    return true;
  }

  size_t changes() const { return changes_.size(); }

  // Applies to disk what reached it when the power failed after `cut`
  // changes; `keep` decides for each change that no flush covered.
  void Replay(MemFileSystem& disk, size_t cut, std::mt19937& keep) const {
    size_t flushed = 0;
    // Takes the last whole flush that happened before the power failed. With flushes at 5 and 9
    // and a cut of 7, flushed is 5: changes 0 to 4 are certain, while 5 and 6 need a flush of
    // their own or are left to chance.
    for (size_t at : disk_flushes_) {
      if (at <= cut) flushed = at;
    }
    host::Err err;
    for (size_t i = 0; i < cut; ++i) {
      const Change& c = changes_[i];
      bool covered = i < flushed;
      for (const auto& [at, path] : file_flushes_) {
        // A file flush secures the file's data but not its name, so it covers writes only. It must
        // lie behind the write and not behind the cut: for write 3 and a flush at 6, a cut of 5
        // leaves the write uncovered and a cut of 6 covers it.
        covered = covered || (c.kind == kWrite && path == c.path && i < at && at <= cut);
      }
      // A rename counts as a change of the directory that holds the new name.
      const std::string& name = c.kind == kRename ? c.to : c.path;
      for (const auto& [at, dir] : dir_flushes_) {
        covered =
            covered || (c.kind != kWrite && host::parent_dir(name) == dir && i < at && at <= cut);
      }
      // keep is drawn only for uncovered changes, and an even number drops the change. Since each
      // is decided alone, a later change can survive an earlier one that was lost.
      if (!covered && keep() % 2 == 0) continue;
      if (c.kind == kCreate) {
        // A creation that was kept leaves an empty file, whatever stood there before; its content
        // comes only from the writes that are kept too.
        disk.add_file(c.path, "");
      } else if (c.kind == kWrite && disk.exists(c.path)) {
        std::string data = disk.data(c.path);
        // A kept write behind a lost one leaves zeros in the gap: if 10 bytes at offset 0 are lost
        // and 5 at offset 10 kept, the file has 15 bytes, the first 10 of them zero. A journal
        // torn this way is what OnlyOwnFiles has to cope with.
        if (data.size() < c.offset + c.bytes.size()) data.resize(c.offset + c.bytes.size());
        data.replace(c.offset, c.bytes.size(), c.bytes);
        disk.add_file(c.path, data);
      } else if (c.kind == kRename && disk.exists(c.path)) {
        disk.rename(c.path, c.to, &err);
      } else if (c.kind == kRemove) {
        // The file may be missing because its creation was lost; the error is then of no interest.
        disk.remove(c.path, &err);
      }
    }
  }

 private:
  enum Kind { kCreate, kWrite, kRename, kRemove };
  struct Change {
    Kind kind;
    // For a rename, path is the old name. The offset and bytes below are set for writes only.
    std::string path, to = {};  // to: the new name of a rename
    uint64_t offset = 0;
    std::string bytes = {};
  };

  int Made(int handle, const std::string& path, bool created) {
    // A failed call has changed nothing and has no handle to remember.
    if (handle < 0) return handle;
    names_[handle] = path;
    if (created) changes_.push_back({kCreate, path});
    return handle;
  }

  std::vector<Change> changes_;
  std::map<int, std::string> names_;
  // Each pair holds the number of changes logged before the flush and the file or directory
  // flushed.
  std::vector<std::pair<size_t, std::string>> file_flushes_, dir_flushes_;
  std::vector<size_t> disk_flushes_;
};

TEST_F(ExactlyOnceTest, PowerLostAtAnyPointThenCleanRerun) {
  auto disk = FreshDisk();
  PowerCut recorder(*disk);
  host::set_filesystem(&recorder);
  ASSERT_TRUE(FirstRun());
  const size_t changes = recorder.changes();
  // The fixed seed makes a failure repeatable, but the generator runs on through all the disks, so
  // a single case comes out the same only when those before it are run too.
  std::mt19937 keep(20261221);
  int disks = 0;
  // Both ends count: cut 0 is a failure before the first change, and cut == changes one after the
  // last, where unflushed changes can still be lost. A run of 40 changes thus gives 41 * 16 = 656
  // disks.
  for (size_t cut = 0; cut <= changes; ++cut) {
    for (int choice = 0; choice < 16; ++choice) {
      SCOPED_TRACE("power lost after " + std::to_string(cut) + " of " + std::to_string(changes) +
                   " changes, choice " + std::to_string(choice));
      auto after = FreshDisk();
      recorder.Replay(*after, cut, keep);
      ExpectWhole(*after);
      Rerun(*after);
      ExpectCleanState(*after);
      ++disks;
    }
  }
  std::cout << "tordlc: power lost after each of the " << changes << " changes of a run, " << disks
            << " disks as they may have been left\n";
}

// Without lists only the notepad's, the hint file's and the journal's own
// files and directory are flushed: still, a power loss at any point leaves
// the two of one run.
TEST_F(ExactlyOnceTest, PowerLostWithoutListsLeavesTheNotepadAndHintFileOfOneRun) {
  auto disk = FreshDisk();
  PowerCut recorder(*disk);
  host::set_filesystem(&recorder);
  RunWithoutLists();
  // Makes sure that the recorded run did replace the notepad; otherwise the cuts below would pass
  // without testing anything.
  ASSERT_EQ(disk->data(kNotepadPath), NotepadBytes(222));
  std::mt19937 keep(20261222);
  for (size_t cut = 0; cut <= recorder.changes(); ++cut) {
    for (int choice = 0; choice < 16; ++choice) {
      SCOPED_TRACE("power lost after " + std::to_string(cut) + " changes, choice " +
                   std::to_string(choice));
      auto after = FreshDisk();
      recorder.Replay(*after, cut, keep);
      ExpectTheOwnFilesOfOneRun(*after);
    }
  }
}

TEST_F(ExactlyOnceTest, FullDiskAtEachSizeThenCleanRerun) {
  // Counts the bytes of the old files, so that room is exactly what the run may add.
  uint64_t used = NotepadBytes(0).size() + kHintsSize;
  for (const auto& entry : kListsBefore) used += entry.second.size();
  // From no room at all to room for every new file and the journal.
  bool completed = false;
  uint64_t room = 0;
  for (; !completed; ++room) {
    // Ends the test if no run ever completes, as the loop has no other bound.
    ASSERT_LT(room, 4096u);
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    auto disk = FreshDisk();
    disk->set_capacity(used + room);
    std::string failed;
    Add(kRunDownloads);
    // The notepad record outlives a round, so each round starts again from an empty one.
    notepad = NotepadRecord{};
    notepad.LastRunStamp = 222;
    completed = Run(&failed);
    // Takes the pending code of the failed run; BeginJournal and Append refuse to work while one
    // is pending.
    io::io_result();
    if (!completed) {
      EXPECT_TRUE(failed == "TORDLC.JNL" || failed == "TORDLC.DAT" || failed == "TORDLC.HNT" ||
                  failed.find("FILES.BBS") != std::string::npos)
          << failed;
      ExpectWhole(*disk);
      EXPECT_FALSE(disk->exists(kJournalPath));  // a full disk fails before the commit
    }
    // Lifts the limit, so that the rerun is judged by what the full disk left behind and not by
    // the lack of room.
    disk->set_capacity(UINT64_MAX);
    Rerun(*disk);
    ExpectCleanState(*disk);
  }
  // The loop steps room once more after the run that completed, hence the minus one.
  std::cout << "tordlc: a full disk with room for 0 to " << room - 1 << " more bytes\n";
}

TEST_F(ExactlyOnceTest, NotepadNotPutInPlaceIsCompletedByTheNextRun) {
  auto disk = FreshDisk();
  // The last rename of the run is the notepad's, behind the hint file's.
  disk->fail_nth(MemFileSystem::Op::kRename, 5);
  Add(kRunDownloads);
  notepad.LastRunStamp = 222;
  std::string failed;
  RunUpdate update;
  ASSERT_TRUE(PrepareFileLists(update, downloads, settings, &failed));
  const ScanHints hints = HintsOf(notepad.LastRunStamp);
  // The failure comes after the commit entry, so the update is not undone: what was renamed stays,
  // and the journal is kept for the recovery.
  EXPECT_FALSE(CommitUpdates(update, notepad, &failed, &hints));
  EXPECT_EQ(failed, "TORDLC.DAT");
  EXPECT_EQ(Lists(*disk), kListsAfter);
  EXPECT_EQ(disk->data(kHintsPath), HintsBytes(222));
  EXPECT_EQ(disk->data(kNotepadPath), NotepadBytes(111));
  EXPECT_TRUE(disk->exists(kJournalPath));
  // The recovery skips the four new files that are already gone from their temporary names and
  // renames just the notepad's.
  EXPECT_EQ(RecoverInterruptedRun(&failed), Recovery::kCompleted);
  EXPECT_NE(term.output.find("Completing the update of the interrupted last run"),
            std::string::npos);
  ExpectNew(*disk);
  Rerun(*disk);
  ExpectCleanState(*disk);
}

TEST_F(ExactlyOnceTest, ListNotPutInPlaceIsNamedAndCompletedByTheNextRun) {
  // The renames of the lists go one after the other, and in threads; after a
  // failure the notepad stays as it was whichever rename failed, and the run
  // names a list that still holds its old bytes.
  for (int workers : {0, 3}) {
    for (int nth = 1; nth <= 3; ++nth) {
      SCOPED_TRACE("workers " + std::to_string(workers) + ", rename " + std::to_string(nth));
      auto disk = FreshDisk(workers);
      disk->fail_nth(MemFileSystem::Op::kRename, nth);
      Add(kRunDownloads);
      notepad.LastRunStamp = 222;
      std::string failed;
      RunUpdate update;
      update.CopyWorkers = copy_workers;
      ASSERT_TRUE(PrepareFileLists(update, downloads, settings, &failed));
      const ScanHints hints = HintsOf(notepad.LastRunStamp);
      EXPECT_FALSE(CommitUpdates(update, notepad, &failed, &hints));
      io::io_result();
      // The run reports a list by its DOS path, while the disk and kListsBefore go by host path.
      const std::map<std::string, std::string> host_of = {
          {"C:\\C\\FILES.BBS", HostPath("/c/C/FILES.BBS")},
          {"D:\\A\\FILES.BBS", HostPath("/d/A/FILES.BBS")},
          {"D:\\B\\FILES.BBS", HostPath("/d/B/FILES.BBS")}};
      ASSERT_EQ(host_of.count(failed), 1u) << failed;
      // With threads, which list meets the n-th rename is not fixed, so the test asks about the
      // list that was named and leaves the other two unchecked.
      EXPECT_EQ(disk->data(host_of.at(failed)), kListsBefore.at(host_of.at(failed)));
      EXPECT_EQ(disk->data(kNotepadPath), NotepadBytes(111));
      // The hint file is still the old one as well: neither of the two is replaced until the lists
      // are all in place.
      EXPECT_EQ(disk->data(kHintsPath), HintsBytes(111));
      EXPECT_TRUE(disk->exists(kJournalPath));
      EXPECT_EQ(RecoverInterruptedRun(&failed), Recovery::kCompleted);
      ExpectNew(*disk);
    }
  }
}

TEST_F(ExactlyOnceTest, JournalThatIsNotOneStopsTheRunAndStays) {
  for (const std::string& bytes : {std::string("not a journal"), std::string("TORDLC JOURNAX")}) {
    auto disk = FreshDisk();
    disk->add_file(kJournalPath, bytes);
    std::string failed;
    // The content is refused before either way of recovering starts, so nothing is renamed or
    // removed and the journal keeps its bytes.
    EXPECT_EQ(RecoverInterruptedRun(&failed), Recovery::kFailed);
    EXPECT_EQ(failed, "TORDLC.JNL");
    EXPECT_EQ(disk->data(kJournalPath), bytes);
    EXPECT_EQ(Lists(*disk), kListsBefore);
  }
}

}  // namespace
