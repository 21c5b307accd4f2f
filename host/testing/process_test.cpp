// The launcher of the whole-program tests starts programs from a process with
// threads. Its child must allocate nothing between fork and execve: a lock of
// the allocator that another thread held at the fork is never freed in the
// child (under the sanitizers the child then spins forever). Here every
// allocation in a forked child ends that child at once with exit code 99.
#include "host/testing/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {

const pid_t kTestProcess = getpid();

void* Allocate(std::size_t n) {
  if (getpid() != kTestProcess) _exit(99);
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) {
  return Allocate(n);
}
void* operator new[](std::size_t n) {
  return Allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace testing_support {
namespace {

const char kUsage[] = "USE: ReqImport <Ok-FileName> [Stat]";

TEST(ProcessTest, TheChildAllocatesNothingBeforeTheProgramStarts) {
  struct Case {
    const char* name;
    std::vector<std::string> launcher;
  };
  for (const Case& c : {Case{"directly", {}}, Case{"through a launcher", {"/usr/bin/env"}}}) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.launcher = c.launcher;
    options.cwd = "/";
    const RunResult run = run_program("reqimport", {}, options);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find(kUsage), std::string::npos) << run.out << run.err;
  }
  const RunResult pty = run_on_pty("reqimport", {}, {});
  EXPECT_EQ(pty.exit_code, 0);
  EXPECT_NE(pty.out.find(kUsage), std::string::npos) << pty.out;
}

}  // namespace
}  // namespace testing_support
