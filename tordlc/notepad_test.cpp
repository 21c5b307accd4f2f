#include "tordlc/notepad.h"

#include <gtest/gtest.h>

#include <string>

#include "common/io_error.h"
#include "host/testing/fixture.h"
#include "tordlc/timestamps.h"

namespace {

using Op = host::MemFileSystem::Op;
using testing_support::HostPath;

std::string Le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// A notepad whose every byte differs, with the stamps given.
std::string NotepadBytes(uint32_t last_run, uint32_t resume_base) {
  std::string data(kNotepadSize, 0);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 1);
  data.replace(0, 4, Le32(last_run));
  for (int slot = 1; slot <= kLogSlots; ++slot) {
    data.replace(ResumeStampOffset(slot), 4, Le32(resume_base + slot));
  }
  return data;
}

class NotepadFile : public testing_support::HostFixture {
 protected:
  // Replaces TORDLC.DAT by the record in notepad, as a run's commit does.
  bool Save() {
    dos::Replacement r;
    return PrepareNotepad(notepad, r) && r.commit();
  }

  NotepadRecord notepad;
};

TEST_F(NotepadFile, RecordLayoutKeepsReservedBytes) {
  const std::string bytes = NotepadBytes(0x11223344, 0xF0000000);
  std::array<uint8_t, kNotepadSize> raw;
  std::copy(bytes.begin(), bytes.end(), raw.begin());
  NotepadRecord n = DecodeNotepad(raw);
  EXPECT_EQ(n.LastRunStamp, 0x11223344u);
  EXPECT_EQ(n.ResumeStamps[0], 0xF0000001u);  // read unsigned
  EXPECT_EQ(n.ResumeStamps[9], 0xF000000Au);
  EXPECT_EQ(EncodeNotepad(n), raw);
  n.LastRunStamp = 0x01020304;
  n.ResumeStamps[9] = 0xA0B0C0D0;
  const std::array<uint8_t, kNotepadSize> out = EncodeNotepad(n);
  std::string expected = bytes;
  expected.replace(0, 4, "\x04\x03\x02\x01");
  expected.replace(840, 4, "\xd0\xc0\xb0\xa0");
  EXPECT_EQ(std::string(out.begin(), out.end()), expected);
}

TEST_F(NotepadFile, LoadTakesWhatTheFileHolds) {
  const std::string full = NotepadBytes(825638400, 1000);
  struct Case {
    const char* what;
    bool exists;
    std::string data;
    bool read_only;
    std::string output;
    uint32_t last_run, resume_slot1;
  } cases[] = {
      {"missing", false, "", false, "", 0, 0},
      {"complete", true, full, false, "", 825638400, 1001},
      {"read-only", true, full, true, "", 825638400, 1001},
      {"longer", true, full + "tail", false, "", 825638400, 1001},
      {"10 bytes", true, full.substr(0, 10), false, "Error reading notepadfile\n", 825638400, 0},
  };
  for (const Case& c : cases) {
    host::Err err;
    if (c.exists) {
      fs.add_file(HostPath("/bbs/TORDLC.DAT"), c.data, c.read_only);
    } else {
      fs.remove(HostPath("/bbs/TORDLC.DAT"), &err);
    }
    notepad.ResumeStamps[0] = 77;
    term.output.clear();
    EXPECT_TRUE(LoadNotepad(notepad)) << c.what;
    EXPECT_EQ(term.output, c.output) << c.what;
    EXPECT_EQ(notepad.LastRunStamp, c.last_run) << c.what;
    EXPECT_EQ(notepad.ResumeStamps[0], c.resume_slot1) << c.what;
    EXPECT_FALSE(io::io_pending()) << c.what;
  }
}

// A notepad that is there but cannot be read would make a first run that
// counts every log again: the run stops instead (the driver ends it with exit
// code 1).
TEST_F(NotepadFile, NotepadThatFailsToOpenOrReadStopsTheRun) {
  using Op = host::MemFileSystem::Op;
  fs.add_file(HostPath("/bbs/TORDLC.DAT"), NotepadBytes(825638400, 1000));
  for (const Op op : {Op::kOpen, Op::kRead}) {
    fs.clear_faults();
    fs.fail_nth(op, 1, host::Err::kIo);
    EXPECT_FALSE(LoadNotepad(notepad));
    EXPECT_EQ(fs.open_handles(), 0);
  }
}

// The lock of the notepad's directory: another run that holds it, or a host
// that cannot give it, ends the run with exit code 1 (the whole-program tests
// check the lines it shows).
TEST_F(NotepadFile, ARunThatCannotLockTheBbsEnds) {
  // The directory cannot be listed for the notepad's name (first, before a
  // listing is kept), or its lock fails: the line names the directory and
  // the host's reason.
  for (const Op op : {Op::kList, Op::kLock}) {
    term.errors.clear();
    if (op == Op::kList) {
      fs.fail_always(op, host::Err::kIo);
    } else {
      fs.fail_nth(op, 1, host::Err::kIo);
    }
    dos::Lock failed;
    EXPECT_FALSE(LockBbs(failed));
    EXPECT_EQ(term.errors, "test: cannot lock " + HostPath("/bbs") + ": input/output error\n");
    EXPECT_FALSE(fs.locked(HostPath("/bbs")));
    fs.clear_faults();
  }
  host::Err err = host::Err::kOk;
  const int other = fs.lock(HostPath("/bbs"), 0, &err);
  ASSERT_GE(other, 0);
  term.errors.clear();
  dos::Lock held;
  EXPECT_FALSE(LockBbs(held));
  EXPECT_EQ(term.errors, "test: cannot lock " + HostPath("/bbs") + ": another run holds the BBS\n");
  fs.close(other, &err);
  dos::Lock taken;
  EXPECT_TRUE(LockBbs(taken));
  EXPECT_TRUE(fs.locked(HostPath("/bbs")));
  dos::release_lock(taken);
}

TEST_F(NotepadFile, PendingErrorsAreReportedBeforeLoadAndSave) {
  io::set_io_error(io::kDiskReadError);
  EXPECT_TRUE(LoadNotepad(notepad));
  io::set_io_error(io::kDiskReadError);
  EXPECT_TRUE(Save());
  EXPECT_EQ(term.output,
            "I/O Error before reading notepadfile\nI/O Error before writing notepadfile\n");
  EXPECT_EQ(fs.data(HostPath("/bbs/TORDLC.DAT")).size(), kNotepadSize);  // saved all the same
}

TEST_F(NotepadFile, ShowLastRunStampsThisRun) {
  clock.time = host::DateTime{2040, 3, 1, 8, 30, 0};
  ShowLastRun(notepad);
  EXPECT_EQ(notepad.LastRunStamp, DateTimeToEpoch(2040, 3, 1, 8, 30, 0));
  ShowLastRun(notepad);
  EXPECT_EQ(term.output, "First run\n\nLast session was 1/3-2040  8:30:00\n\n");
  EXPECT_EQ(console::text_attr() & 0x0F, 3);
}

TEST_F(NotepadFile, SaveReplacesTheNotepadWhole) {
  fs.add_file(HostPath("/bbs/TORDLC.DAT"), NotepadBytes(5, 6) + "more than one record");
  ASSERT_TRUE(LoadNotepad(notepad));
  notepad.ResumeStamps[2] = 0x80000000;
  EXPECT_TRUE(Save());
  std::string expected = NotepadBytes(5, 6);
  expected.replace(252, 4, Le32(0x80000000));
  EXPECT_EQ(fs.data(HostPath("/bbs/TORDLC.DAT")), expected);
  EXPECT_EQ(fs.names(HostPath("/bbs")), std::vector<std::string>{"TORDLC.DAT"});
  EXPECT_EQ(term.output, "");
}

TEST_F(NotepadFile, FailedSaveKeepsThePreviousNotepad) {
  const std::string old = NotepadBytes(5, 6);
  for (Op op : {Op::kCreate, Op::kWrite, Op::kSync, Op::kRename}) {
    fs.add_file(HostPath("/bbs/TORDLC.DAT"), old);
    fs.clear_faults();
    fs.fail_nth(op, 1);
    notepad.LastRunStamp = 99;
    term.output.clear();
    EXPECT_FALSE(Save());
    EXPECT_NE(io::io_result(), 0);
    EXPECT_EQ(term.output, "");
    EXPECT_EQ(fs.data(HostPath("/bbs/TORDLC.DAT")), old);
    EXPECT_EQ(fs.names(HostPath("/bbs")),
              std::vector<std::string>{"TORDLC.DAT"});  // no new file left
  }
}

}  // namespace
