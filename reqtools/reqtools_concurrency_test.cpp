// reqimport and reqenlist running at the same time on one TORVEL.OKF. The
// first run stops itself (TORVEL_STOP_AT, host/fault_layer.h) just before or
// just after it takes the list's lock for an append, the second is started,
// and once it has ended or waits for the lock the first goes on. Every record
// of both runs must stand once, and every record that was there before.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/testing/background.h"
#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "reqtools/request_list.h"

namespace reqtools {
namespace {

using testing_support::BackgroundRun;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

std::string Record(uint8_t status, const std::string& path) {
  const RecordBytes r = EncodeRequestRecord(BuildRequestRecord(status, "", path, ""));
  return std::string(r.begin(), r.end());
}

const std::string kOldList = Record(2, "C:\\OLD\\*.*") + Record(2, "C:\\FILES\\D03\\*.*");
// More lines than reqimport writes at once, so that a run appends three times.
constexpr int kOkLines = 2 * 8192 + 100;
constexpr int kSubdirectories = 8;

struct Program {
  std::string name;
  std::vector<std::string> args;
  std::string input;
};
const Program kImportA = {"reqimport", {"C:\\A.OK", "1"}, ""};
const Program kImportB = {"reqimport", {"C:\\B.OK", "1"}, ""};
const Program kEnlist = {"reqenlist", {"C:\\FILES"}, "a"};

// The records a clean run of the program adds to kOldList, in their order.
std::vector<std::string> Adds(const Program& p) {
  std::vector<std::string> out;
  if (p.name == "reqenlist") {
    for (int i = 0; i < kSubdirectories; ++i) {
      if (i != 3) out.push_back(Record(0, "C:\\FILES\\D0" + std::to_string(i) + "\\*.*"));
    }
    return out;
  }
  for (int i = 0; i < kOkLines; ++i) out.push_back(Record(1, p.args[0] + "\\" + std::to_string(i)));
  return out;
}

void MakeBbs(const ScratchDir& dir, bool with_list = true) {
  for (const char* name : {"A.OK", "B.OK"}) {
    std::string ok;
    for (int i = 0; i < kOkLines; ++i)
      ok += "c:\\" + std::string(name) + "\\" + std::to_string(i) + "\r\n";
    dir.write(std::string("c/") + name, ok);
  }
  for (int i = 0; i < kSubdirectories; ++i) dir.mkdir("c/FILES/D0" + std::to_string(i));
  if (with_list) {
    dir.write("bbs/TORVEL.OKF", kOldList);
  } else {
    dir.mkdir("bbs");
  }
}

RunOptions Options(const ScratchDir& dir, const Program& p) {
  RunOptions options;
  options.cwd = dir.at("bbs");
  options.env["DOSDRIVE_C"] = dir.at("c");
  options.input = p.input;
  return options;
}

struct StopPoint {
  std::string what;
  long at;          // before this call of all the run's file calls
  bool holds_lock;  // the run holds the list's lock there
};

// Before and right after each lock that a clean run of p takes.
std::vector<StopPoint> Points(const Program& p) {
  ScratchDir clean;
  MakeBbs(clean);
  testing_support::CallReport report;
  const RunResult run = testing_support::run_counting_calls(p.name, p.args, Options(clean, p),
                                                            clean.path(), 0, 0, &report);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  std::vector<StopPoint> points;
  int locks = 0;
  for (size_t i = 0; i < report.calls.size(); ++i) {
    if (report.calls[i] != "flock" || ++locks > 2) continue;
    const std::string n = std::to_string(locks);
    points.push_back({"before its lock " + n, static_cast<long>(i) + 1, false});
    points.push_back({"right after its lock " + n, static_cast<long>(i) + 2, true});
  }
  EXPECT_EQ(points.size(), 4u);
  return points;
}

// The records behind kOldList, which must stand unchanged; the list holds
// whole records only.
std::vector<std::string> Added(const ScratchDir& dir) {
  const std::string list = dir.read("bbs/TORVEL.OKF");
  EXPECT_EQ(list.size() % kRecordSize, 0u);
  EXPECT_EQ(list.substr(0, kOldList.size()), kOldList);
  std::vector<std::string> out;
  for (size_t at = kOldList.size(); at + kRecordSize <= list.size(); at += kRecordSize) {
    out.push_back(list.substr(at, kRecordSize));
  }
  return out;
}

// The records of `added` that are among `mine`, in their order.
std::vector<std::string> Only(const std::vector<std::string>& added,
                              const std::vector<std::string>& mine) {
  std::vector<std::string> sorted = mine, out;
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& r : added) {
    if (std::binary_search(sorted.begin(), sorted.end(), r)) out.push_back(r);
  }
  return out;
}

// Runs first, stopped at p, and second beside it. Returns what both added.
std::vector<std::string> RunTogether(const ScratchDir& dir, const Program& first,
                                     const StopPoint& p, const Program& second) {
  BackgroundRun a(first.name, first.args,
                  testing_support::stopping_at(Options(dir, first), p.at, true));
  EXPECT_TRUE(a.wait_stopped());
  BackgroundRun b(second.name, second.args, Options(dir, second));
  // A second run waits exactly while the first holds the lock.
  EXPECT_EQ(b.wait_blocked_on_lock(), p.holds_lock);
  a.resume();
  const RunResult ra = a.finish(), rb = b.finish();
  EXPECT_EQ(ra.exit_code, 0) << ra.out.substr(0, 400) << ra.err;
  EXPECT_EQ(rb.exit_code, 0) << rb.out.substr(0, 400) << rb.err;
  return Added(dir);
}

TEST(ReqToolsConcurrencyTest, TwoImportsAtOnceKeepEveryRecordOfBoth) {
  for (const StopPoint& p : Points(kImportA)) {
    SCOPED_TRACE("the first reqimport stopped " + p.what);
    ScratchDir dir;
    MakeBbs(dir);
    const std::vector<std::string> added = RunTogether(dir, kImportA, p, kImportB);
    EXPECT_EQ(added.size(), 2u * kOkLines);
    EXPECT_TRUE(Only(added, Adds(kImportA)) == Adds(kImportA));
    EXPECT_TRUE(Only(added, Adds(kImportB)) == Adds(kImportB));
  }
}

// Neither import finds a list: the first is stopped just before it makes the
// list, the second makes it and ends, and the first then appends to it.
TEST(ReqToolsConcurrencyTest, TwoImportsThatBothMakeTheListKeepEveryRecordOfBoth) {
  ScratchDir clean;
  MakeBbs(clean, false);
  testing_support::CallReport report;
  const RunResult run = testing_support::run_counting_calls(
      kImportA.name, kImportA.args, Options(clean, kImportA), clean.path(), 0, 0, &report);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  // Its first open for writing finds no list, the second makes it.
  const auto open = std::find(report.calls.begin(), report.calls.end(), "open(w)");
  ASSERT_NE(open, report.calls.end());
  const auto create = std::find(open + 1, report.calls.end(), "open(w)");
  ASSERT_NE(create, report.calls.end());
  ScratchDir dir;
  MakeBbs(dir, false);
  BackgroundRun a(kImportA.name, kImportA.args,
                  testing_support::stopping_at(Options(dir, kImportA),
                                               create - report.calls.begin() + 1, true));
  ASSERT_TRUE(a.wait_stopped());
  const RunResult rb =
      testing_support::run_program(kImportB.name, kImportB.args, Options(dir, kImportB));
  EXPECT_EQ(rb.exit_code, 0) << rb.err;
  a.resume();
  const RunResult ra = a.finish();
  EXPECT_EQ(ra.exit_code, 0) << ra.err;
  const std::string list = dir.read("bbs/TORVEL.OKF");
  std::vector<std::string> added;
  for (size_t at = 0; at + kRecordSize <= list.size(); at += kRecordSize) {
    added.push_back(list.substr(at, kRecordSize));
  }
  EXPECT_EQ(list.size(), 2u * kOkLines * kRecordSize);
  EXPECT_TRUE(Only(added, Adds(kImportA)) == Adds(kImportA));
  EXPECT_TRUE(Only(added, Adds(kImportB)) == Adds(kImportB));
}

TEST(ReqToolsConcurrencyTest, AnImportStoppedAfterItsOpenOverwritesNothingEnlistedMeanwhile) {
  for (const StopPoint& p : Points(kImportA)) {
    SCOPED_TRACE("reqimport stopped " + p.what);
    ScratchDir dir;
    MakeBbs(dir);
    const std::vector<std::string> added = RunTogether(dir, kImportA, p, kEnlist);
    EXPECT_EQ(added.size(), kOkLines + Adds(kEnlist).size());
    EXPECT_TRUE(Only(added, Adds(kImportA)) == Adds(kImportA));
    EXPECT_TRUE(Only(added, Adds(kEnlist)) == Adds(kEnlist));
  }
}

TEST(ReqToolsConcurrencyTest, TwoEnlistsAtOnceAddEachDirectoryOnce) {
  for (const StopPoint& p : Points(kEnlist)) {
    SCOPED_TRACE("the first reqenlist stopped " + p.what);
    ScratchDir dir;
    MakeBbs(dir);
    std::vector<std::string> added = RunTogether(dir, kEnlist, p, kEnlist);
    std::vector<std::string> expected = Adds(kEnlist);
    std::sort(added.begin(), added.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(added == expected) << added.size() << " records added";
  }
}

// A run killed while it holds the lock for an append leaves no lock behind.
TEST(ReqToolsConcurrencyTest, AKilledRunsLockDoesNotHoldUpTheNext) {
  const StopPoint held = Points(kImportA)[1];
  ASSERT_TRUE(held.holds_lock);
  ScratchDir dir;
  MakeBbs(dir);
  BackgroundRun killed(kImportA.name, kImportA.args,
                       testing_support::stopping_at(Options(dir, kImportA), held.at, true));
  ASSERT_TRUE(killed.wait_stopped());
  killed.kill();
  EXPECT_EQ(killed.finish().exit_code, -1);
  const RunResult next =
      testing_support::run_program(kEnlist.name, kEnlist.args, Options(dir, kEnlist));
  EXPECT_EQ(next.exit_code, 0);
  EXPECT_TRUE(Added(dir) == Adds(kEnlist));
}

}  // namespace
}  // namespace reqtools
