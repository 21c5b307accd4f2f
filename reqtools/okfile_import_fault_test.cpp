// ReqImport under every failure the disk can give: each file operation of a
// realistic run fails in turn, and the disk fills up at every byte boundary of
// the new records. The records that were in the list stay byte for byte, the
// list ends with a whole record, the failure is told, and a clean rerun
// appends the whole OK-file again behind what the failed run stored.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/testing/fault_sweep.h"
#include "host/testing/fixture.h"
#include "reqtools/okfile_import.h"

namespace reqtools {
namespace {

using host::MemFileSystem;
using testing_support::HostPath;
using testing_support::InjectedFault;
using testing_support::Op;

const std::string kListPath = HostPath("/bbs/TORVEL.OKF");
const std::string kOkPath = HostPath("/d/OK/LIST.OK");
const std::string kBannerShown = "Ok-file to Torvel v0.62\xCE\x93\nTorvel host tools\n\n";

std::string Record(const std::string& path, const std::string& magic = "",
                   const std::string& password = "") {
  const RecordBytes b = EncodeRequestRecord(BuildRequestRecord(1, magic, path, password));
  return std::string(b.begin(), b.end());
}

// Five records another run left, with reserved bytes that are not zero.
std::string OldList() {
  std::string out;
  for (int i = 0; i < 5; ++i) {
    std::string r = Record("C:\\OLD" + std::to_string(i) + "\\*.*");
    r[127] = static_cast<char>(0xA0 + i);
    out += r;
  }
  return out;
}

const std::string kOkFile =
    "; request list of the week\r\n"
    "@util c:\\files\\util\\*.*\r\n"
    "c:\\files\\games\\*.* !secret\r\n"
    "@lonely\r\n"
    "\r\n"
    "@fn !pw c:\\files\\fn.zip\r\n"
    "c:\\files\\news\\*.*\r\n"
    "c:\\files\\pics\\*.*\r\n";
const std::string kEcho =
    "@util c:\\files\\util\\*.*\n"
    "c:\\files\\games\\*.* !******\n"
    "@lonely  (skipped: no blank between magic name and path)\n"
    "@fn !" +
    std::string(18, '*') + "\n" +
    "c:\\files\\news\\*.*\n"
    "c:\\files\\pics\\*.*\n";
const std::string kNew = Record("C:\\FILES\\UTIL\\*.*", "UTIL") +
                         Record("C:\\FILES\\GAMES\\*.*", "", "SECRET") +
                         Record("C:\\FILES\\FN.ZIP", "FN", "PW") + Record("C:\\FILES\\NEWS\\*.*") +
                         Record("C:\\FILES\\PICS\\*.*");
constexpr size_t kNewRecords = 5;

std::string StoredNotice(size_t n) {
  return "Error writing TORVEL.OKF: only the first " + std::to_string(n) +
         " imported lines were stored.\n";
}

class ReqImportFaultTest : public testing_support::HostFixture {
 protected:
  // A fresh disk for one run: the OK-file, and the old list when with_list.
  MemFileSystem& FreshDisk(bool with_list) {
    disk = std::make_unique<MemFileSystem>();
    disk->add_dir(HostPath("/bbs"));
    disk->set_current_dir(HostPath("/bbs"));
    disk->add_file(kOkPath, kOkFile);
    if (with_list) disk->add_file(kListPath, OldList());
    disk->set_torn_writes(true);
    host::set_filesystem(disk.get());
    return *disk;
  }
  // A run that could not do all it was asked exits with 1 and says so on
  // standard error; kEither takes either exit code, but never without the
  // other half.
  static constexpr int kEither = -1;
  void Run(int exit_code = 0) {
    term.output.clear();
    term.errors.clear();
    const int got = ReqImport({"D:\\OK\\LIST.OK", "1"});
    if (exit_code != kEither) {
      EXPECT_EQ(got, exit_code);
    }
    EXPECT_EQ(term.errors.empty(), got == 0) << term.errors;
    EXPECT_FALSE(io::io_pending());
    EXPECT_EQ(disk->open_handles(), 0);
  }
  // The records of the run in the list behind the old part, which must be
  // intact and followed by a prefix of the clean run's records only.
  size_t CheckList(const std::string& old) {
    const std::string data = disk->data(kListPath);
    EXPECT_EQ(data.size() % kRecordSize, 0u) << "size " << data.size();
    EXPECT_EQ(data.substr(0, old.size()), old);
    const std::string added = data.size() > old.size() ? data.substr(old.size()) : "";
    EXPECT_LE(added.size(), kNew.size());
    EXPECT_EQ(added, kNew.substr(0, added.size()));
    return added.size() / kRecordSize;
  }
  // A clean run behind a failed one appends every entry again.
  void CheckRerun() {
    disk->clear_faults();
    disk->set_capacity(UINT64_MAX);
    const std::string before = disk->data(kListPath);
    const std::string whole = before.substr(0, before.size() / kRecordSize * kRecordSize);
    Run();
    EXPECT_EQ(term.output, kBannerShown + kEcho);
    EXPECT_EQ(disk->data(kListPath), whole + kNew);
  }

  std::unique_ptr<MemFileSystem> disk;
};

TEST_F(ReqImportFaultTest, EveryFailedOperationKeepsTheListWholeAndIsTold) {
  for (const bool with_list : {true, false}) {
    SCOPED_TRACE(with_list ? "existing list" : "new list");
    const std::string old = with_list ? OldList() : "";
    FreshDisk(with_list);
    Run();
    ASSERT_EQ(term.output, kBannerShown + kEcho);
    ASSERT_EQ(disk->data(kListPath), old + kNew);
    const std::vector<InjectedFault> faults = testing_support::EveryFault(*disk);
    ASSERT_GE(faults.size(), 5u);
    // The list is the last file the run closes.
    const int list_close = disk->count(Op::kClose);

    for (const InjectedFault& f : faults) {
      SCOPED_TRACE(f.Name());
      FreshDisk(with_list).fail_nth(f.op, f.nth, f.err);
      // A failed close of the OK-file or of a lock loses nothing; one of the
      // list may have lost what was written, and fails the run.
      const bool closing_list = f.op == Op::kClose && f.nth == list_close;
      Run(f.op == Op::kClose && !closing_list ? 0 : 1);
      if (closing_list) {
        EXPECT_NE(term.errors.find("cannot write TORVEL.OKF"), std::string::npos) << term.errors;
      }
      const size_t stored = CheckList(old);
      // Listings, status calls, the current directory and resolved paths are
      // asked only on the way to the OK-file and the list.
      const bool looks_up = f.op == Op::kList || f.op == Op::kStatus || f.op == Op::kCurrentDir ||
                            f.op == Op::kCanonical;
      if (f.op == Op::kOpen || f.op == Op::kCreate || looks_up) {
        // A list or OK-file that cannot be opened, or found: nothing shown,
        // nothing changed; no list is made when the OK-file (the first) fails.
        EXPECT_EQ(term.output, kBannerShown);
        EXPECT_EQ(stored, 0u);
        EXPECT_EQ(disk->exists(kListPath), with_list);
      } else if (f.op == Op::kRead) {
        // The first read fails, or the one that finds the end behind the lines.
        EXPECT_EQ(term.output, kBannerShown + (f.nth == 1 ? "" : kEcho) +
                                   "Error reading D:\\OK\\LIST.OK: the lines behind the error "
                                   "were not imported.\n");
        EXPECT_EQ(stored, f.nth == 1 ? 0u : kNewRecords);
      } else if (f.op == Op::kWrite || f.op == Op::kLock || f.op == Op::kSize) {
        // A lock that cannot be had, or a list whose size (the place of the
        // append) cannot be had, is a failed append.
        EXPECT_EQ(term.output, kBannerShown + kEcho + StoredNotice(stored));
        EXPECT_LT(stored, kNewRecords);
      } else {
        // Closing failed after every record was written.
        EXPECT_EQ(term.output, kBannerShown + kEcho);
        EXPECT_EQ(stored, kNewRecords);
      }
      CheckRerun();
    }
  }
}

TEST_F(ReqImportFaultTest, FullDiskAtEveryByteKeepsTheRecordsThatFitWhole) {
  int runs = 0;
  for (uint64_t room = 0; room <= kNew.size() + 64; ++room) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    MemFileSystem& d = FreshDisk(true);
    d.set_capacity(d.used() + room);
    const bool all_fit = room >= kNew.size();
    Run(all_fit ? 0 : 1);
    const size_t stored = CheckList(OldList());
    EXPECT_EQ(stored, std::min<size_t>(room / kRecordSize, kNewRecords));
    EXPECT_EQ(term.output,
              kBannerShown + kEcho + (stored < kNewRecords ? StoredNotice(stored) : ""));
    CheckRerun();
    ++runs;
  }
  EXPECT_EQ(runs, static_cast<int>(kNew.size() + 65));
}

// When the torn record cannot be cut off either, it stays behind the whole
// records and the next run writes over it.
TEST_F(ReqImportFaultTest, TornRecordThatCannotBeCutIsOverwrittenByTheNextRun) {
  for (const host::Err err : {host::Err::kIo, host::Err::kNoSpace}) {
    MemFileSystem& d = FreshDisk(true);
    if (err == host::Err::kNoSpace) {
      d.set_capacity(d.used() + 2 * kRecordSize + 50);
    } else {
      d.fail_nth(Op::kWrite, 1, err);
    }
    d.fail_always(Op::kTruncate);
    Run(1);
    const std::string data = d.data(kListPath);
    const size_t stored = err == host::Err::kNoSpace ? 2 : kNew.size() / 2 / kRecordSize;
    EXPECT_EQ(term.output, kBannerShown + kEcho + StoredNotice(stored));
    EXPECT_EQ(data.substr(0, OldList().size() + stored * kRecordSize),
              OldList() + kNew.substr(0, stored * kRecordSize));
    EXPECT_NE(data.size() % kRecordSize, 0u);
    CheckRerun();
  }
}

// More lines than one block of records: a failure in the second block keeps
// the first block and the whole records of the second that stood (the double
// tears a failed write in half), and counts them.
TEST_F(ReqImportFaultTest, FailureInALaterBlockKeepsTheEarlierBlocks) {
  constexpr size_t kLines = 8192 + 300;
  std::string okfile;
  for (size_t i = 0; i < kLines; ++i) okfile += "C:\\F\\" + std::to_string(i) + "\r\n";
  for (const host::Err err : {host::Err::kIo, host::Err::kNoSpace}) {
    MemFileSystem& d = FreshDisk(true);
    d.add_file(kOkPath, okfile);
    d.fail_nth(Op::kWrite, 2, err);
    term.output.clear();
    EXPECT_EQ(ReqImport({"D:\\OK\\LIST.OK"}), 1);
    const std::string data = d.data(kListPath);
    constexpr size_t kStood = 8192 + 150;
    EXPECT_EQ(data.size(), OldList().size() + kStood * kRecordSize);
    EXPECT_EQ(data.substr(0, OldList().size()), OldList());
    const std::string tail = term.output.substr(term.output.size() - StoredNotice(kStood).size());
    EXPECT_EQ(tail, StoredNotice(kStood));
    EXPECT_EQ(DecodeRequestRecord(
                  reinterpret_cast<const uint8_t*>(data.data() + data.size() - kRecordSize))
                  .FileSpec,
              "C:\\F\\8341");
    EXPECT_EQ(d.open_handles(), 0);
  }
}

}  // namespace
}  // namespace reqtools
