// TicImport under every failure the disk can give: each file operation of a
// realistic run fails in turn, and the disk fills up at every byte boundary of
// the new list. TORVEL.TIC is then exactly the old list or exactly the new
// one, never a mixture; the old one goes with exit code 0 only when the
// configuration could not be opened, otherwise a failure is told with exit
// code 1; no new file is left behind and a clean rerun writes the new list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/testing/fault_sweep.h"
#include "host/testing/fixture.h"
#include "ticimport/tic_area.h"
#include "ticimport/tic_import.h"
#include "ticimport/tic_test_lists.h"

namespace ticimport {
namespace {

using host::MemFileSystem;
using testing_support::HostPath;
using testing_support::InjectedFault;
using testing_support::Op;

const std::string kListPath = HostPath("/bbs/TORVEL.TIC");
const std::string kBannerOut = "Tick to Torvel v0.62\xCE\x93\nTorvel host tools\n\n";
const std::string kConfig =
    "; Tick configuration\r\n"
    "LOG C:\\TICK\\TICK.LOG\r\n"
    "AREA C:\\FILES\\UTIL UTILS\r\n"
    " 1:2/3\r\n"
    " 1:2/4 passive\r\n"
    "AREA D:\\NODE NODEDIFF\r\n"
    "\r\n"
    "AREA D:\\PICS PICS\r\n"
    " 2:5/6\r\n"
    "AREA C:\\NEWS\\ NEWS\r\n"
    "AREA C:\\GAMES GAMES\r\n";

std::string NewList() {
  return Records({{"UTILS", "C:\\FILES\\UTIL\\", "1:2/3 1:2/4 "},
                  {"NODEDIFF", "D:\\NODE\\", ""},
                  {"PICS", "D:\\PICS\\", "2:5/6 "},
                  {"NEWS", "C:\\NEWS\\", ""},
                  {"GAMES", "C:\\GAMES\\", ""}});
}

class TicImportFaultTest : public testing_support::HostFixture {
 protected:
  MemFileSystem& FreshDisk() {
    disk = std::make_unique<MemFileSystem>();
    disk->add_dir(HostPath("/bbs"));
    disk->set_current_dir(HostPath("/bbs"));
    disk->add_file(HostPath("/bbs/TIC.CFG"), kConfig);
    disk->add_file(kListPath, OldList());
    disk->set_torn_writes(true);
    host::set_filesystem(disk.get());
    return *disk;
  }
  RunOutcome Run() {
    term.output.clear();
    const RunOutcome outcome = TicImport({});
    EXPECT_FALSE(io::io_pending());
    EXPECT_EQ(disk->open_handles(), 0);
    EXPECT_EQ(disk->names(HostPath("/bbs")), (std::vector<std::string>{"TIC.CFG", "TORVEL.TIC"}));
    return outcome;
  }
  // Exactly the old list with a told failure, or exactly the new one.
  void CheckOutcome(const RunOutcome& outcome) {
    const std::string data = disk->data(kListPath);
    if (data == NewList()) {
      // In place, but the flush of its directory failed: told as such.
      if (outcome.ExitCode == 1) {
        EXPECT_EQ(outcome.Failure,
                  "cannot flush the directory of TORVEL.TIC: input/output error; the new "
                  "TORVEL.TIC is in place but may not be on disk");
        EXPECT_EQ(disk->log().back(), "sync-dir " + HostPath("/bbs"));
        return;
      }
      EXPECT_EQ(outcome.Failure, "");
      return;
    }
    EXPECT_EQ(data, OldList()) << "neither the old nor the new list";
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_NE(outcome.Failure.find("; TORVEL.TIC was left as it was"), std::string::npos)
        << outcome.Failure;
    const bool not_found = term.output == kBannerOut + "Can't find: TIC.CFG\n\n";
    EXPECT_TRUE(outcome.Failure.rfind(
                    not_found ? "cannot open TIC.CFG: " : "cannot write TORVEL.TIC: ", 0) == 0 ||
                outcome.Failure.rfind("cannot read TIC.CFG: ", 0) == 0)
        << outcome.Failure;
  }
  void CheckRerun() {
    disk->clear_faults();
    disk->set_capacity(UINT64_MAX);
    const RunOutcome outcome = Run();
    EXPECT_EQ(outcome.Failure, "");
    EXPECT_EQ(disk->data(kListPath), NewList());
  }

  std::unique_ptr<MemFileSystem> disk;
};

TEST_F(TicImportFaultTest, EveryFailedOperationLeavesTheOldOrTheNewListWhole) {
  FreshDisk();
  ASSERT_EQ(Run().Failure, "");
  ASSERT_EQ(disk->data(kListPath), NewList());
  const std::vector<InjectedFault> faults = testing_support::EveryFault(*disk);
  ASSERT_GE(disk->count(Op::kWrite), 1);

  for (const InjectedFault& f : faults) {
    SCOPED_TRACE(f.Name());
    FreshDisk().fail_nth(f.op, f.nth, f.err);
    const RunOutcome outcome = Run();
    CheckOutcome(outcome);
    // Only the reading of the configuration and the closing of it may fail
    // without costing the new list.
    if (f.op == Op::kWrite || f.op == Op::kCreate || f.op == Op::kSync || f.op == Op::kRename) {
      EXPECT_EQ(outcome.ExitCode, 1);
    }
    CheckRerun();
  }
}

TEST_F(TicImportFaultTest, FullDiskAtEveryByteLeavesTheOldList) {
  const uint64_t all = NewList().size();
  for (uint64_t room = 0; room <= all + 64; ++room) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    MemFileSystem& d = FreshDisk();
    d.set_capacity(d.used() + room);
    const RunOutcome outcome = Run();
    CheckOutcome(outcome);
    EXPECT_EQ(d.data(kListPath), room < all ? OldList() : NewList());
    if (room < all) {
      EXPECT_EQ(outcome.Failure,
                "cannot write TORVEL.TIC: no space left on the disk; TORVEL.TIC was left as it "
                "was");
    }
    CheckRerun();
  }
}

}  // namespace
}  // namespace ticimport
