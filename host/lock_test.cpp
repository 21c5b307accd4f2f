// Advisory locks of the host file layer: the real host (flock) and the
// in-memory double follow one contract; the real lock also ends with its
// process and waits as asked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "common/io_error.h"
#include "host/dos.h"
#include "host/filesystem.h"
#include "host/testing/fixture.h"
#include "host/testing/mem_filesystem.h"
#include "host/testing/scratch.h"

namespace {

using host::Err;

class LockContract : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      fs = &host::real_filesystem();
      root = scratch.path();
      scratch.write("d/a.dat", "a");
      ASSERT_EQ(::link(p("d/a.dat").c_str(), p("d/b.dat").c_str()), 0);
    } else {
      mem = std::make_unique<host::MemFileSystem>();
      mem->add_file("/scratch/d/a.dat", "a");
      mem->add_link("/scratch/d/a.dat", "/scratch/d/b.dat");
      fs = mem.get();
      root = "/scratch";
    }
  }
  std::string p(const std::string& rel) { return root + "/" + rel; }
  // Takes the lock at once or fails with the reason in err.
  int Try(const std::string& rel) { return fs->lock(p(rel), 0, &err); }

  testing_support::ScratchDir scratch;
  std::unique_ptr<host::MemFileSystem> mem;
  host::FileSystem* fs = nullptr;
  std::string root;
  Err err = Err::kOk;
};

TEST_P(LockContract, ALockExcludesEveryOtherHandleOfTheSameFileUntilItIsClosed) {
  const int file = Try("d/a.dat");
  ASSERT_GE(file, 0);
  // Another name of the same file, and a second try in the same process.
  EXPECT_LT(Try("d/b.dat"), 0);
  EXPECT_EQ(err, Err::kLocked);
  EXPECT_LT(Try("d/a.dat"), 0);
  // The directory that holds the file is a lock of its own.
  const int dir = Try("d");
  ASSERT_GE(dir, 0);
  EXPECT_LT(Try("d"), 0);
  EXPECT_EQ(err, Err::kLocked);
  ASSERT_TRUE(fs->close(file, &err));
  const int again = Try("d/b.dat");
  EXPECT_GE(again, 0);
  fs->close(again, &err);
  fs->close(dir, &err);
  EXPECT_GE(Try("d"), 0);
}

TEST_P(LockContract, WhatCannotBeOpenedIsNotLocked) {
  EXPECT_LT(Try("d/missing"), 0);
  EXPECT_EQ(err, Err::kNotFound);
  EXPECT_LT(Try("none/missing"), 0);
  EXPECT_TRUE(err == Err::kNotFound || err == Err::kPathNotFound);
}

INSTANTIATE_TEST_SUITE_P(RealAndMemory, LockContract, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Real" : "Memory"; });

// A child process that takes the lock of path and holds it until it reads a
// byte from its pipe (or is killed).
struct LockHolder {
  explicit LockHolder(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid = fork();
    if (pid == 0) {
      Err err = Err::kOk;
      const char ok = host::real_filesystem().lock(path, 0, &err) >= 0 ? 'y' : 'n';
      if (write(ready[1], &ok, 1) != 1) _exit(2);
      char byte;
      _exit(read(release[0], &byte, 1) == 1 ? 0 : 1);
    }
    char ok = 0;
    holds = read(ready[0], &ok, 1) == 1 && ok == 'y';
    close(ready[0]);
    close(ready[1]);
  }
  void Release() const {
    if (write(release[1], "x", 1) != 1) ADD_FAILURE() << "the holder is gone";
  }
  ~LockHolder() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(release[0]);
    close(release[1]);
  }
  pid_t pid = -1;
  int release[2] = {-1, -1};
  bool holds = false;
};

TEST(RealLock, AnotherProcessesLockIsWaitedForAsAskedAndEndsWhenItIsKilled) {
  testing_support::ScratchDir scratch;
  host::FileSystem& fs = host::real_filesystem();
  Err err = Err::kOk;
  {
    LockHolder holder(scratch.path());
    ASSERT_TRUE(holder.holds);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_LT(fs.lock(scratch.path(), 300, &err), 0);
    EXPECT_EQ(err, Err::kLocked);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    // Waiting until it is free ends when the holder lets go.
    std::thread later([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      holder.Release();
    });
    const int h = fs.lock(scratch.path(), host::kWaitUntilFree, &err);
    later.join();
    EXPECT_GE(h, 0);
    fs.close(h, &err);
  }
  LockHolder killed(scratch.path());
  ASSERT_TRUE(killed.holds);
  kill(killed.pid, SIGKILL);
  waitpid(killed.pid, nullptr, 0);
  const int h = fs.lock(scratch.path(), 0, &err);
  EXPECT_GE(h, 0) << "a killed process still holds its lock";
  fs.close(h, &err);
}

TEST(RealLock, AFifoIsNeitherOpenedForGoodNorLocked) {
  testing_support::ScratchDir scratch;
  ASSERT_EQ(mkfifo(scratch.at("fifo").c_str(), 0600), 0);
  Err err = Err::kOk;
  EXPECT_LT(host::real_filesystem().lock(scratch.at("fifo"), host::kWaitUntilFree, &err), 0);
  EXPECT_EQ(err, Err::kAccessDenied);
}

using DosLock = testing_support::HostFixture;

TEST_F(DosLock, AFailedLockIsThePendingCodeOfItsReason) {
  fs.add_dir("/bbs");
  dos::Lock first, second;
  ASSERT_TRUE(dos::lock_directory_of(first, "TORDLC.DAT", 0));
  EXPECT_TRUE(fs.locked("/bbs"));
  EXPECT_FALSE(dos::lock_directory_of(second, "ANY.DAT", 0));
  EXPECT_EQ(io::io_result(), 33);
  dos::release_lock(first);
  EXPECT_FALSE(fs.locked("/bbs"));
  fs.fail_nth(host::MemFileSystem::Op::kLock, 1, Err::kIo);
  EXPECT_FALSE(dos::lock_directory_of(second, "ANY.DAT", 0));
  EXPECT_EQ(io::io_result(), 100);
  EXPECT_FALSE(second.held());
}

}  // namespace
