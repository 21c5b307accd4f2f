// The kill-point and fault layer over the in-memory file system: what it
// counts and reports, and that the call it fails is not made.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/fault_layer_parts.h"
#include "host/testing/fake_host.h"
#include "host/testing/mem_filesystem.h"

namespace host {
namespace {

using testing_support::HostPath;

struct Disk {
  MemFileSystem fs;
  Disk() {
    fs.add_file(HostPath("/t/A"), "old");
    fs.add_file(HostPath("/t/D/x"), "x");
    fs.add_dir(HostPath("/t/D/sub"));
    fs.add_dir(HostPath("/u"));
    fs.set_current_dir(HostPath("/t"));
  }
};

// The results of one run of the calls below, through the layer.
struct Results {
  std::vector<bool> ok;
  std::vector<Err> errs;
  std::vector<DirEntry> listed;
};

// Reads A, writes B, lists D (one file, one directory) and renames B to C
// outside the tree (a path relative to the current directory).
Results RunCalls(FileSystem& fs) {
  Results r;
  Err err = Err::kOk;
  auto note = [&r, &err](bool ok) {
    r.ok.push_back(ok);
    r.errs.push_back(ok ? Err::kOk : err);
  };
  const int a = fs.open(HostPath("/t/A"), false, &err);
  note(a >= 0);
  char buf[8];
  note(fs.read_at(a, 0, buf, sizeof buf, &err) == 3);
  note(fs.close(a, &err));
  const int b = fs.create(HostPath("/t/B"), &err);
  note(b >= 0);
  note(fs.write_at(b, 0, "new", 3, &err));
  note(fs.close(b, &err));
  note(fs.list(HostPath("/t/D"), &r.listed, &err));
  note(fs.rename(HostPath("/t/B"), HostPath("../u/C"), &err));
  return r;
}

std::string Report(Disk& disk, const FaultSettings& settings, Results* results = nullptr) {
  CallCounter counter(settings, disk.fs);
  FaultFileSystem layer(counter, disk.fs);
  const Results r = RunCalls(layer);
  if (results != nullptr) *results = r;
  counter.write_report();
  return disk.fs.data(settings.report_path);
}

FaultSettings Settings(bool every_call) {
  FaultSettings s;
  s.every_call = every_call;
  s.report_path = HostPath("/REPORT");
  s.sweep_root = HostPath("/t");
  return s;
}

TEST(FaultLayerTest, TheReportNamesTheCountedCallsInOrderAndThePathsOutsideTheTree) {
  const std::string outside = "outside " + HostPath("/u/C") + "\n";
  struct Case {
    bool every_call;
    std::string report;
  } cases[] = {
      {true,
       "calls 9\ncall open\ncall read\ncall close\ncall open(w)\ncall write\ncall close\n"
       "call list\ncall stat\ncall rename\n" +
           outside},
      {false, "calls 3\ncall open(w)\ncall write\ncall rename\n" + outside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.every_call ? "every call" : "changes only");
    Disk disk;
    Results r;
    EXPECT_EQ(Report(disk, Settings(c.every_call), &r), c.report);
    EXPECT_EQ(r.ok, std::vector<bool>(8, true));
    EXPECT_EQ(disk.fs.data(HostPath("/u/C")), "new");
  }
}

TEST(FaultLayerTest, TheFailingCallIsNotMadeAndGivesItsError) {
  struct Case {
    const char* what;
    long at;  // of every call
    Err err;
    size_t failed;  // the call of RunCalls that fails, or 8 for none
    std::function<void(Disk&, const Results&)> check;
  } cases[] = {
      {"a read", 2, Err::kIo, 1, [](Disk&, const Results&) {}},
      {"a close, which still closes", 3, Err::kIo, 2,
       [](Disk& d, const Results&) { EXPECT_EQ(d.fs.open_handles(), 0); }},
      {"a write on a full disk", 5, Err::kNoSpace, 4,
       [](Disk& d, const Results&) {
         EXPECT_TRUE(d.fs.exists(HostPath("/u/C")));
         EXPECT_EQ(d.fs.data(HostPath("/u/C")), "");
       }},
      {"a listed entry's status", 8, Err::kIo, 8,
       [](Disk&, const Results& r) {
         ASSERT_EQ(r.listed.size(), 2u);
         for (const DirEntry& e : r.listed) {
           const bool dir = e.name == "sub";
           EXPECT_EQ(e.type, dir ? FileType::kDirectory : FileType::kNone) << e.name;
           EXPECT_EQ(e.error, dir ? Err::kOk : Err::kIo) << e.name;
         }
       }},
      {"a rename", 9, Err::kIo, 7,
       [](Disk& d, const Results&) {
         EXPECT_EQ(d.fs.data(HostPath("/t/B")), "new");
         EXPECT_FALSE(d.fs.exists(HostPath("/u/C")));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Disk disk;
    FaultSettings s = Settings(true);
    s.fail_at = c.at;
    s.fail_with = c.err;
    Results r;
    Report(disk, s, &r);
    for (size_t i = 0; i < r.ok.size(); ++i) {
      EXPECT_EQ(r.ok[i], i != c.failed) << "call " << i;
    }
    if (c.failed < r.errs.size()) {
      EXPECT_EQ(r.errs[c.failed], c.err);
    }
    c.check(disk, r);
  }
}

// A wait for a lock is reported before it, when the lock is held by another;
// a lock taken at once, a try without a wait and a refused lock are not.
TEST(FaultLayerTest, ALockReportNamesEachWaitForAnothersLock) {
  struct Case {
    const char* what;
    bool held;  // by another handle
    int wait_ms;
    bool refused;  // the host fails the lock with an I/O error
    Err err;       // of the call, kOk for a lock taken
    bool reported;
  } cases[] = {
      {"a free lock", false, kWaitUntilFree, false, Err::kOk, false},
      {"a held lock, waited for", true, kWaitUntilFree, false, Err::kLocked, true},
      {"a held lock, waited for a while", true, 500, false, Err::kLocked, true},
      {"a held lock, tried once", true, 0, false, Err::kLocked, false},
      {"a lock the host refuses", false, kWaitUntilFree, true, Err::kIo, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Disk disk;
    Err err = Err::kOk;
    if (c.held) {
      ASSERT_GE(disk.fs.lock(HostPath("/t/A"), 0, &err), 0);
    }
    if (c.refused) disk.fs.fail_nth(MemFileSystem::Op::kLock, 1);
    FaultSettings s = Settings(true);
    s.lock_report = HostPath("/WAITS");
    CallCounter counter(s, disk.fs);
    FaultFileSystem layer(counter, disk.fs);
    const int handle = layer.lock(HostPath("/t/A"), c.wait_ms, &err);
    EXPECT_EQ(handle >= 0, c.err == Err::kOk);
    if (handle < 0) {
      EXPECT_EQ(err, c.err);
    }
    EXPECT_EQ(disk.fs.data(HostPath("/WAITS")),
              c.reported ? "waiting " + HostPath("/t/A") + "\n" : "");
    counter.write_report();
    EXPECT_EQ(disk.fs.data(s.report_path), "calls 1\ncall flock\n") << "counted once";
  }
}

}  // namespace
}  // namespace host
