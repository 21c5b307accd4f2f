// The update of a run's lists and notepad: whatever file operation fails,
// whenever the program is killed or the power fails, the lists and the notepad
// are left together as the previous run or as this run left them, and a clean
// rerun gives every file the counts of one clean run.
#include "tordlc/update.h"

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
#include "tordlc/lists_fixture.h"

namespace {

using host::MemFileSystem;
using testing_support::Download;
using testing_support::HostPath;
using testing_support::ListsFixture;

const std::map<std::string, std::string> kListsBefore = {
    {HostPath("/c/C/FILES.BBS"), "C1.ZIP y\r\n; end\r\n"},
    {HostPath("/d/A/FILES.BBS"), "A1.ZIP one\r\nA2.ZIP  [  7] two\r\n"},
    {HostPath("/d/B/FILES.BBS"), "B1.ZIP x\r\n"},
};
const std::map<std::string, std::string> kListsAfter = {
    {HostPath("/c/C/FILES.BBS"), "C1.ZIP       [  3] y\r\n; end\r\n"},
    {HostPath("/d/A/FILES.BBS"), "A1.ZIP       [  2] one\r\nA2.ZIP       [  8] two\r\n"},
    {HostPath("/d/B/FILES.BBS"), "B1.ZIP       [  1] x\r\n"},
};
const std::vector<Download> kRunDownloads = {{"D:\\A\\", "A1.ZIP", 2},
                                             {"D:\\B\\", "B1.ZIP"},
                                             {"D:\\A\\", "A2.ZIP"},
                                             {"C:\\C\\", "C1.ZIP", 3}};
const std::string kNotepadPath = HostPath("/bbs/TORDLC.DAT");
const std::string kJournalPath = HostPath("/bbs/TORDLC.JNL");
const std::string kHintsPath = HostPath("/bbs/TORDLC.HNT");

class ExactlyOnceTest : public ListsFixture {
 protected:
  // A fresh disk with the three lists and the previous run's notepad. With
  // workers, the lists are copied by that many threads, through a lock.
  std::unique_ptr<MemFileSystem> FreshDisk(int workers = 0) {
    auto disk = std::make_unique<MemFileSystem>();
    disk->add_dir(HostPath("/bbs"));
    disk->set_current_dir(HostPath("/bbs"));
    for (const auto& [path, data] : kListsBefore) disk->add_file(path, data);
    for (const auto& [path, data] : foreign) disk->add_file(path, data);
    disk->add_file(kNotepadPath, NotepadBytes(111));
    disk->add_file(kHintsPath, HintsBytes(111));
    copy_workers = workers;
    locked = std::make_unique<testing_support::LockedFileSystem>(*disk);
    host::set_filesystem(workers > 0 ? static_cast<host::FileSystem*>(locked.get()) : disk.get());
    return disk;
  }

  void FailEachOperation(int workers);

  std::unique_ptr<testing_support::LockedFileSystem> locked;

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

  static std::map<std::string, std::string> Lists(const MemFileSystem& disk) {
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
  void Rerun(const MemFileSystem& disk) {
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
  void ExpectCleanState(const MemFileSystem& disk) const {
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
  static void ExpectNew(const MemFileSystem& disk) {
    EXPECT_EQ(Lists(disk), kListsAfter);
    EXPECT_EQ(disk.data(kNotepadPath), NotepadBytes(222));
    EXPECT_EQ(disk.data(kHintsPath), HintsBytes(222));
    EXPECT_FALSE(disk.exists(kJournalPath));
  }

  // After a first run that failed or was cut off: every list, the notepad and
  // the hint file whole, as before or as after the run; without a journal
  // (nothing left for the next run to complete) all of them together.
  static void ExpectWhole(const MemFileSystem& disk) {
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
};

TEST_F(ExactlyOnceTest, FailureAtEachFileOperationThenCleanRerun) {
  // The lists copied one after the other, and by worker threads while the
  // run goes on (where the n-th operation of a kind falls then varies).
  for (int workers : {0, 2}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    FailEachOperation(workers);
  }
}

void ExactlyOnceTest::FailEachOperation(int workers) {
  std::vector<testing_support::InjectedFault> faults;
  {
    auto disk = FreshDisk(workers);
    ASSERT_TRUE(FirstRun());
    ExpectNew(*disk);
    faults = testing_support::EveryFault(*disk);
  }
  for (const testing_support::InjectedFault& f : faults) {
    SCOPED_TRACE(f.Name());
    auto disk = FreshDisk(workers);
    disk->fail_nth(f.op, f.nth, f.err);
    const bool completed = FirstRun();
    disk->clear_faults();
    io::io_result();
    if (completed) {
      EXPECT_EQ(Lists(*disk), kListsAfter);
    } else {
      ExpectWhole(*disk);
    }
    Rerun(*disk);
    ExpectCleanState(*disk);
  }
  std::cout << "tordlc, " << workers << " copy workers: " << faults.size()
            << " runs with one failing operation\n";
}

// A disk that stops taking changes after a number of them, as when the
// program is killed: every later change fails and leaves nothing. The
// program's own clean-up after those failures cannot change the disk either.
class KilledAfter : public testing_support::LockedFileSystem {
 public:
  KilledAfter(host::FileSystem& inner, int changes)
      : LockedFileSystem(inner), changes_left_(changes) {}

  int create(const std::string& path, host::Err* err) override {
    return Change(err) ? LockedFileSystem::create(path, err) : -1;
  }
  int create_new(const std::string& path, host::Err* err) override {
    return Change(err) ? LockedFileSystem::create_new(path, err) : -1;
  }
  bool write_at(int handle, uint64_t offset, const void* buf, size_t n, host::Err* err) override {
    return Change(err) && LockedFileSystem::write_at(handle, offset, buf, n, err);
  }
  bool set_owner_and_mode(int handle, const host::FileStatus& from, host::Err* err) override {
    return Change(err) && LockedFileSystem::set_owner_and_mode(handle, from, err);
  }
  bool remove(const std::string& path, host::Err* err) override {
    return Change(err) && LockedFileSystem::remove(path, err);
  }
  bool rename(const std::string& from, const std::string& to, host::Err* err) override {
    return Change(err) && LockedFileSystem::rename(from, to, err);
  }
  int changes() const { return changes_made_; }

 private:
  bool Change(host::Err* err) {
    if (changes_left_ == 0) {
      *err = host::Err::kIo;
      return false;
    }
    --changes_left_;
    ++changes_made_;
    return true;
  }
  std::atomic<int> changes_left_;
  std::atomic<int> changes_made_{0};
};

TEST_F(ExactlyOnceTest, KilledAfterEachChangeThenCleanRerun) {
  // The clean-up of an interrupted run removes its own files, never these.
  foreign = {{HostPath("/d/B/FILES.DLC"), "someone else's"},
             {HostPath("/bbs/TORDLC.NEW"), "not the notepad"}};
  int clean_changes = 0;
  {
    auto disk = FreshDisk();
    KilledAfter never(*disk, -1);
    host::set_filesystem(&never);
    ASSERT_TRUE(FirstRun());
    clean_changes = never.changes();
    ExpectNew(*disk);
  }
  ASSERT_GT(clean_changes, 10);
  for (int k = 0; k < clean_changes; ++k) {
    SCOPED_TRACE("killed after " + std::to_string(k) + " changes");
    auto disk = FreshDisk();
    {
      KilledAfter killed(*disk, k);
      host::set_filesystem(&killed);
      // Killed before it removed its journal, the run has still completed.
      if (FirstRun()) {
        EXPECT_EQ(Lists(*disk), kListsAfter);
      }
      io::io_result();
    }
    host::set_filesystem(disk.get());
    ExpectWhole(*disk);
    Rerun(*disk);
    ExpectCleanState(*disk);
  }
  std::cout << "tordlc: killed after each of the " << clean_changes << " changes of a run\n";
}

// A run without new downloads still replaces the notepad and the hint file
// together, through the journal: after any one operation failed, or the run
// was cut off after any of its changes, the next run's start finds the two of
// one run, the lists untouched and no file of the run left.
TEST_F(ExactlyOnceTest, NotepadAndHintFileWithoutListsTakeEffectTogether) {
  const auto run = [this](MemFileSystem& disk) {
    ClearDownloads(downloads);
    notepad = NotepadRecord{};
    notepad.LastRunStamp = 222;
    Run();
    io::io_result();
    host::set_filesystem(&disk);
    disk.clear_faults();
    std::string failed;
    ASSERT_NE(RecoverInterruptedRun(&failed), Recovery::kFailed) << failed;
    const bool saved = disk.data(kNotepadPath) == NotepadBytes(222);
    EXPECT_TRUE(saved || disk.data(kNotepadPath) == NotepadBytes(111));
    EXPECT_EQ(disk.data(kHintsPath), HintsBytes(saved ? 222 : 111));
    EXPECT_EQ(Lists(disk), kListsBefore);
    EXPECT_EQ(disk.names(HostPath("/bbs")), (std::vector<std::string>{"TORDLC.DAT", "TORDLC.HNT"}));
  };
  std::vector<testing_support::InjectedFault> faults;
  int changes = 0;
  {
    auto disk = FreshDisk();
    KilledAfter never(*disk, -1);
    host::set_filesystem(&never);
    run(*disk);
    EXPECT_EQ(disk->data(kNotepadPath), NotepadBytes(222));
    changes = never.changes();
    faults = testing_support::EveryFault(*disk);
  }
  for (const testing_support::InjectedFault& f : faults) {
    SCOPED_TRACE(f.Name());
    auto disk = FreshDisk();
    disk->fail_nth(f.op, f.nth, f.err);
    run(*disk);
  }
  for (int k = 0; k < changes; ++k) {
    SCOPED_TRACE("killed after " + std::to_string(k) + " changes");
    auto disk = FreshDisk();
    KilledAfter killed(*disk, k);
    host::set_filesystem(&killed);
    run(*disk);
  }
}

// A disk whose second read finds no memory.
class NoMemoryOnSecondRead : public testing_support::LockedFileSystem {
 public:
  using LockedFileSystem::LockedFileSystem;
  int64_t read_at(int handle, uint64_t offset, void* buf, size_t n, host::Err* err) override {
    if (++reads == 2) throw std::bad_alloc();
    return LockedFileSystem::read_at(handle, offset, buf, n, err);
  }
  std::atomic<int> reads{0};
};

TEST_F(ExactlyOnceTest, MemoryRefusedInACopyLeavesNothingOfTheRun) {
  for (int workers : {0, 2}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    auto disk = FreshDisk(workers);
    NoMemoryOnSecondRead failing(*disk);
    host::set_filesystem(&failing);
    Add(kRunDownloads);
    std::string failed;
    RunUpdate update;
    EXPECT_THROW(PrepareFileLists(update, downloads, settings, &failed), std::bad_alloc);
    io::io_result();
    EXPECT_EQ(Lists(*disk), kListsBefore);
    EXPECT_EQ(disk->open_handles(), 0);
    for (const char* dir : {"/c/C", "/d/A", "/d/B"}) {
      EXPECT_EQ(disk->names(HostPath(dir)), std::vector<std::string>{"FILES.BBS"}) << dir;
    }
  }
}

// A disk that loses power: it records every change with the file it went
// to, and the flushes. What reaches the disk is everything before the last
// flush of the whole file system, the writes to a file before a flush of that
// file, the names made, renamed or removed in a directory before a flush of
// that directory, and of the rest any choice: each later change may or may
// not have been written.
class PowerCut : public testing_support::LockedFileSystem {
 public:
  using LockedFileSystem::LockedFileSystem;

  int create(const std::string& path, host::Err* err) override {
    return Made(LockedFileSystem::create(path, err), path, true);
  }
  int create_new(const std::string& path, host::Err* err) override {
    return Made(LockedFileSystem::create_new(path, err), path, true);
  }
  int open(const std::string& path, bool read_write, host::Err* err) override {
    return Made(LockedFileSystem::open(path, read_write, err), path, false);
  }
  bool write_at(int handle, uint64_t offset, const void* buf, size_t n, host::Err* err) override {
    if (!LockedFileSystem::write_at(handle, offset, buf, n, err)) return false;
    changes_.push_back(
        {kWrite, names_[handle], "", offset, std::string(static_cast<const char*>(buf), n)});
    return true;
  }
  bool rename(const std::string& from, const std::string& to, host::Err* err) override {
    if (!LockedFileSystem::rename(from, to, err)) return false;
    changes_.push_back({kRename, from, to});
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
    file_flushes_.push_back({changes_.size(), names_[handle]});
    return true;
  }
  bool sync_directory(const std::string& dir, host::Err* err) override {
    if (!LockedFileSystem::sync_directory(dir, err)) return false;
    dir_flushes_.push_back({changes_.size(), dir});
    return true;
  }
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
    for (size_t at : disk_flushes_) {
      if (at <= cut) flushed = at;
    }
    host::Err err;
    for (size_t i = 0; i < cut; ++i) {
      const Change& c = changes_[i];
      bool covered = i < flushed;
      for (const auto& [at, path] : file_flushes_) {
        covered = covered || (c.kind == kWrite && path == c.path && i < at && at <= cut);
      }
      const std::string& name = c.kind == kRename ? c.to : c.path;
      for (const auto& [at, dir] : dir_flushes_) {
        covered =
            covered || (c.kind != kWrite && host::parent_dir(name) == dir && i < at && at <= cut);
      }
      if (!covered && keep() % 2 == 0) continue;
      if (c.kind == kCreate) {
        disk.add_file(c.path, "");
      } else if (c.kind == kWrite && disk.exists(c.path)) {
        std::string data = disk.data(c.path);
        if (data.size() < c.offset + c.bytes.size()) data.resize(c.offset + c.bytes.size());
        data.replace(c.offset, c.bytes.size(), c.bytes);
        disk.add_file(c.path, data);
      } else if (c.kind == kRename && disk.exists(c.path)) {
        disk.rename(c.path, c.to, &err);
      } else if (c.kind == kRemove) {
        disk.remove(c.path, &err);
      }
    }
  }

 private:
  enum Kind { kCreate, kWrite, kRename, kRemove };
  struct Change {
    Kind kind;
    std::string path, to = {};  // to: the new name of a rename
    uint64_t offset = 0;
    std::string bytes = {};
  };

  int Made(int handle, const std::string& path, bool created) {
    if (handle < 0) return handle;
    names_[handle] = path;
    if (created) changes_.push_back({kCreate, path});
    return handle;
  }

  std::vector<Change> changes_;
  std::map<int, std::string> names_;
  std::vector<std::pair<size_t, std::string>> file_flushes_, dir_flushes_;
  std::vector<size_t> disk_flushes_;
};

TEST_F(ExactlyOnceTest, PowerLostAtAnyPointThenCleanRerun) {
  auto disk = FreshDisk();
  PowerCut recorder(*disk);
  host::set_filesystem(&recorder);
  ASSERT_TRUE(FirstRun());
  const size_t changes = recorder.changes();
  std::mt19937 keep(20261221);
  int disks = 0;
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

TEST_F(ExactlyOnceTest, FullDiskAtEachSizeThenCleanRerun) {
  uint64_t used = NotepadBytes(0).size() + kHintsSize;
  for (const auto& entry : kListsBefore) used += entry.second.size();
  // From no room at all to room for every new file and the journal.
  bool completed = false;
  uint64_t room = 0;
  for (; !completed; ++room) {
    ASSERT_LT(room, 4096u);
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    auto disk = FreshDisk();
    disk->set_capacity(used + room);
    std::string failed;
    Add(kRunDownloads);
    notepad = NotepadRecord{};
    notepad.LastRunStamp = 222;
    completed = Run(&failed);
    io::io_result();
    if (!completed) {
      EXPECT_TRUE(failed == "TORDLC.JNL" || failed == "TORDLC.DAT" || failed == "TORDLC.HNT" ||
                  failed.find("FILES.BBS") != std::string::npos)
          << failed;
      ExpectWhole(*disk);
      EXPECT_FALSE(disk->exists(kJournalPath));  // a full disk fails before the commit
    }
    disk->set_capacity(UINT64_MAX);
    Rerun(*disk);
    ExpectCleanState(*disk);
  }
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
  EXPECT_FALSE(CommitUpdates(update, notepad, &failed, &hints));
  EXPECT_EQ(failed, "TORDLC.DAT");
  EXPECT_EQ(Lists(*disk), kListsAfter);
  EXPECT_EQ(disk->data(kHintsPath), HintsBytes(222));
  EXPECT_EQ(disk->data(kNotepadPath), NotepadBytes(111));
  EXPECT_TRUE(disk->exists(kJournalPath));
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
      const std::map<std::string, std::string> host_of = {
          {"C:\\C\\FILES.BBS", HostPath("/c/C/FILES.BBS")},
          {"D:\\A\\FILES.BBS", HostPath("/d/A/FILES.BBS")},
          {"D:\\B\\FILES.BBS", HostPath("/d/B/FILES.BBS")}};
      ASSERT_EQ(host_of.count(failed), 1u) << failed;
      EXPECT_EQ(disk->data(host_of.at(failed)), kListsBefore.at(host_of.at(failed)));
      EXPECT_EQ(disk->data(kNotepadPath), NotepadBytes(111));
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
    EXPECT_EQ(RecoverInterruptedRun(&failed), Recovery::kFailed);
    EXPECT_EQ(failed, "TORDLC.JNL");
    EXPECT_EQ(disk->data(kJournalPath), bytes);
    EXPECT_EQ(Lists(*disk), kListsBefore);
  }
}

}  // namespace
