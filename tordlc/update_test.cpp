// The update of a run's lists and notepad: whatever file operation fails or
// wherever the program is killed, the lists and the notepad are left together
// as the previous run or as this run left them, and a clean rerun gives every
// file the counts of one clean run (update_power_test.cpp: power losses, full
// disks and failed renames).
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

TEST_F(ExactlyOnceTest, FailureAtEachFileOperationThenCleanRerun) {
  const auto fail_each_operation = [this](int workers) {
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
        // A journal left for the next run is an update not yet done, never a
        // success; only its own removal may fail after everything is done.
        if (f.op != MemFileSystem::Op::kRemove) {
          EXPECT_FALSE(disk->exists(kJournalPath));
        }
      } else {
        ExpectWhole(*disk);
      }
      Rerun(*disk);
      ExpectCleanState(*disk);
    }
    std::cout << "tordlc, " << workers << " copy workers: " << faults.size()
              << " runs with one failing operation\n";
  };
  // The lists copied one after the other, and by worker threads while the
  // run goes on (where the n-th operation of a kind falls then varies).
  for (int workers : {0, 2}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    fail_each_operation(workers);
  }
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
    RunWithoutLists();
    host::set_filesystem(&disk);
    disk.clear_faults();
    ExpectTheOwnFilesOfOneRun(disk);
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

}  // namespace
