// ReqEnlist under every failure the disk can give: each file operation of a
// realistic run fails in turn, and the disk fills up at every byte boundary of
// the appended records. The records that were in the list stay byte for byte,
// the list ends with a whole record, no candidate is ever added twice, every
// candidate that is left out is told, and a clean rerun adds exactly those.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/testing/fault_sweep.h"
#include "host/testing/fixture.h"
#include "reqtools/enlist.h"
#include "reqtools/request_list.h"

namespace reqtools {
namespace {

using host::MemFileSystem;
using testing_support::HostPath;
using testing_support::InjectedFault;
using testing_support::Op;

const std::string kListPath = HostPath("/bbs/TORVEL.OKF");
const std::vector<std::string> kArgs = {"C:\\FILES", "d:\\more\\"};
// The unlisted subdirectories, in the order they are offered, and the index
// of the first one of the second path.
const std::vector<std::string> kCandidates = {"C:\\FILES\\A\\", "C:\\FILES\\C\\", "C:\\FILES\\E\\",
                                              "C:\\FILES\\F\\", "D:\\MORE\\X\\",  "D:\\MORE\\Y\\"};
constexpr size_t kSecondPath = 4;

std::string Record(const std::string& candidate) {
  const RecordBytes b = EncodeRequestRecord(BuildRequestRecord(0, "", candidate + "*.*", ""));
  return std::string(b.begin(), b.end());
}

// Four records, two of which list subdirectories B and D; reserved bytes set.
std::string OldList() {
  std::string out;
  for (const char* path :
       {"C:\\OTHER\\*.*", "C:\\FILES\\B\\*.*", "C:\\FILES\\D\\README.TXT", "D:\\ELSE\\*.*"}) {
    const RecordBytes b = EncodeRequestRecord(BuildRequestRecord(2, "M", path, "PW"));
    std::string r(b.begin(), b.end());
    r[120] = '\x7F';
    out += r;
  }
  return out;
}

class ReqEnlistFaultTest : public testing_support::HostFixture {
 protected:
  MemFileSystem& FreshDisk() {
    disk = std::make_unique<MemFileSystem>();
    disk->add_dir(HostPath("/bbs"));
    disk->set_current_dir(HostPath("/bbs"));
    for (const char* d : {"A", "B", "C", "D", "E", "F"})
      disk->add_dir(std::string(HostPath("/c/FILES/")) + d);
    disk->add_file(HostPath("/c/FILES/README.TXT"), "r");
    disk->add_dir(HostPath("/d/MORE/X"));
    disk->add_dir(HostPath("/d/MORE/Y"));
    disk->add_file(kListPath, OldList());
    disk->set_torn_writes(true);
    host::set_filesystem(disk.get());
    return *disk;
  }
  // A run that accepts every candidate offered. It exits with 1 exactly when
  // it says on standard error what it could not do.
  int Run() {
    term.output.clear();
    term.errors.clear();
    term.type(std::string(20, 'y'));
    const int exit_code = ReqEnlist(kArgs);
    EXPECT_EQ(exit_code, term.errors.empty() ? 0 : 1) << term.errors;
    EXPECT_FALSE(io::io_pending());
    EXPECT_EQ(disk->open_handles(), 0);
    return exit_code;
  }
  // The candidates appended behind the intact old records, checked to be
  // whole records, in the order of the run, none twice. A torn record at the
  // end is allowed only when whole is false.
  std::vector<std::string> Added(bool whole = true) {
    const std::string data = disk->data(kListPath);
    const std::string old = OldList();
    if (whole) {
      EXPECT_EQ(data.size() % kRecordSize, 0u) << "size " << data.size();
    }
    EXPECT_EQ(data.substr(0, old.size()), old);
    std::vector<std::string> added;
    size_t next = 0;
    for (size_t at = old.size(); at + kRecordSize <= data.size(); at += kRecordSize) {
      const std::string rec = data.substr(at, kRecordSize);
      while (next < kCandidates.size() && Record(kCandidates[next]) != rec) ++next;
      EXPECT_LT(next, kCandidates.size()) << "record at " << at << " is no candidate of the run";
      if (next == kCandidates.size()) break;
      added.push_back(kCandidates[next++]);
    }
    return added;
  }
  // A line "Error reading|writing <file>: <candidate> not offered|added."
  // (TORVEL.OKF, or the directory whose entry could not be looked at).
  bool Told(const std::string& candidate) const {
    for (const char* end : {" not added.\n", " not offered.\n"}) {
      const size_t at = term.output.find(": " + candidate + end);
      if (at == std::string::npos) continue;
      const size_t line = term.output.find_last_of("\r\n", at) + 1;
      if (term.output.compare(line, 6, "Error ") == 0) return true;
    }
    return false;
  }
  // A clean run then adds exactly the candidates still missing, in order.
  void CheckRerun() {
    disk->clear_faults();
    disk->set_capacity(UINT64_MAX);
    const std::string before = disk->data(kListPath);
    std::string expected = before.substr(0, before.size() / kRecordSize * kRecordSize);
    const std::vector<std::string> added = Added(/*whole=*/false);
    for (const std::string& c : kCandidates) {
      if (std::find(added.begin(), added.end(), c) == added.end()) expected += Record(c);
    }
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(term.output.find("Error"), std::string::npos) << term.output;
    EXPECT_EQ(disk->data(kListPath), expected);
  }

  std::unique_ptr<MemFileSystem> disk;
};

TEST_F(ReqEnlistFaultTest, EveryFailedOperationKeepsTheListWholeAndTellsWhatIsLeftOut) {
  FreshDisk();
  Run();
  ASSERT_EQ(Added(), kCandidates);
  const std::vector<InjectedFault> faults = testing_support::EveryFault(*disk);
  ASSERT_GE(disk->count(Op::kWrite), 6);
  ASSERT_GE(disk->count(Op::kRead), 1);
  // The list is the last file the run closes.
  const int list_close = disk->count(Op::kClose);

  for (const InjectedFault& f : faults) {
    SCOPED_TRACE(f.Name());
    FreshDisk().fail_nth(f.op, f.nth, f.err);
    const int exit_code = Run();
    const std::vector<std::string> added = Added();
    const bool refused =
        term.output.find("TORVEL.OKF not found in current directory.") != std::string::npos;
    // A failed open, or a failed look-up on the way to the list, refuses it.
    const bool looks_up = f.op == Op::kStatus || f.op == Op::kCurrentDir ||
                          f.op == Op::kCanonical || f.op == Op::kList;
    if (f.op == Op::kOpen) {
      EXPECT_TRUE(refused);
    }
    if (refused) {
      EXPECT_TRUE(f.op == Op::kOpen || looks_up) << term.output;
    }
    // Whatever was told on the screen or on standard error fails the run.
    if (refused || term.output.find("Error") != std::string::npos || !term.errors.empty()) {
      EXPECT_EQ(exit_code, 1) << term.output;
    }
    for (size_t i = 0; i < kCandidates.size(); ++i) {
      const std::string& c = kCandidates[i];
      if (std::find(added.begin(), added.end(), c) != added.end()) continue;
      // A path that could not be searched (listed, or looked up on the way
      // to it) offers nothing, and standard error says so.
      const std::string path = kArgs[i < kSecondPath ? 0 : 1];
      const bool unlisted_dir = term.errors.find("cannot list " + path + ":") != std::string::npos;
      EXPECT_TRUE(refused || unlisted_dir || Told(c)) << c << " left out silently:\n"
                                                      << term.output;
    }
    if (f.op == Op::kWrite) {
      EXPECT_EQ(added.size(), kCandidates.size() - 1);
    } else if (f.op == Op::kRead) {
      // The look-up of a listed subdirectory may have failed: nothing is lost.
      EXPECT_GE(added.size(), kCandidates.size() - 1);
    } else if (f.op == Op::kClose) {
      EXPECT_EQ(added, kCandidates);
      // Records were written: a failed close of the list may have lost them.
      if (f.nth == list_close) {
        EXPECT_EQ(exit_code, 1);
        EXPECT_NE(term.errors.find("cannot write TORVEL.OKF"), std::string::npos) << term.errors;
      }
    }
    CheckRerun();
  }
}

TEST_F(ReqEnlistFaultTest, FullDiskAtEveryByteKeepsTheRecordsThatFitWhole) {
  const uint64_t all = kCandidates.size() * kRecordSize;
  for (uint64_t room = 0; room <= all + 64; ++room) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    MemFileSystem& d = FreshDisk();
    d.set_capacity(d.used() + room);
    const int exit_code = Run();
    const size_t fit = std::min<size_t>(room / kRecordSize, kCandidates.size());
    EXPECT_EQ(exit_code, fit < kCandidates.size() ? 1 : 0);
    EXPECT_EQ(Added(), std::vector<std::string>(kCandidates.begin(), kCandidates.begin() + fit));
    for (size_t i = fit; i < kCandidates.size(); ++i) EXPECT_TRUE(Told(kCandidates[i]));
    CheckRerun();
  }
}

// A torn record that cannot be cut off stays until the next append writes
// over it; it never counts as a listed candidate.
TEST_F(ReqEnlistFaultTest, TornRecordThatCannotBeCutIsOverwrittenByTheNextAppend) {
  for (const int nth : {2, 6}) {
    SCOPED_TRACE("write #" + std::to_string(nth));
    MemFileSystem& d = FreshDisk();
    d.fail_nth(Op::kWrite, nth, host::Err::kIo);
    d.fail_always(Op::kTruncate);
    EXPECT_EQ(Run(), 1);
    const std::string& lost = kCandidates[nth - 1];
    EXPECT_TRUE(Told(lost));
    const std::string data = d.data(kListPath);
    // Behind the last append the half record stays; any later append wrote over it.
    EXPECT_EQ(data.size() % kRecordSize, nth == 6 ? kRecordSize / 2 : 0u);
    std::string expected = OldList();
    for (const std::string& c : kCandidates) {
      if (c != lost) expected += Record(c);
    }
    if (nth == 6) expected += Record(lost).substr(0, kRecordSize / 2);
    EXPECT_EQ(data, expected);
    CheckRerun();
  }
}

}  // namespace
}  // namespace reqtools
