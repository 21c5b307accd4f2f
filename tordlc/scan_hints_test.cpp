#include "tordlc/scan_hints.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/io_error.h"
#include "common/le.h"
#include "host/testing/case_name.h"
#include "host/testing/fixture.h"
#include "tordlc/journal_format.h"

namespace {

using Op = host::MemFileSystem::Op;
using testing_support::HostPath;

const std::string kHintsPath = HostPath("/bbs/TORDLC.HNT");
const std::string kLogPath = HostPath("/bbs/TORVEL.LOG");

std::array<uint8_t, kNotepadSize> NotepadOf(uint8_t fill) {
  std::array<uint8_t, kNotepadSize> n;
  n.fill(fill);
  return n;
}

ScanHints SomeHints() {
  ScanHints hints;
  hints[0] = {true, 0x01020304, 0x1122334455667788ull, 7, 6, 0xA1A2A3A4A5A6A7A8ull};
  hints[2] = {true, 5, 0, 0, 0, 9};
  return hints;
}

void ExpectSame(const ScanHints& a, const ScanHints& b) {
  for (int i = 0; i < kLogSlots; ++i) {
    SCOPED_TRACE("slot " + std::to_string(i + 1));
    EXPECT_EQ(a[i].Set, b[i].Set);
    EXPECT_EQ(a[i].Stamp, b[i].Stamp);
    EXPECT_EQ(a[i].Offset, b[i].Offset);
    EXPECT_EQ(a[i].Lines, b[i].Lines);
    EXPECT_EQ(a[i].LastDatedLine, b[i].LastDatedLine);
    EXPECT_EQ(a[i].Prefix, b[i].Prefix);
  }
}

uint64_t JournalHashOf(const uint8_t* p, size_t n) {
  return JournalHash(kJournalHashStart, p, n);
}

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Recomputes the trailing hash, so that a change passes that test.
std::string Resealed(std::string bytes) {
  auto* data = reinterpret_cast<uint8_t*>(bytes.data());
  le::put_u64(data, kHintsSize - 8, JournalHashOf(data, kHintsSize - 8));
  return bytes;
}

TEST(ScanHintsFormat, FieldsLieAtTheirOffsets) {
  const std::vector<uint8_t> bytes = EncodeHints(SomeHints(), 0x0102030405060708ull);
  ASSERT_EQ(bytes.size(), kHintsSize);
  EXPECT_EQ(Text(bytes).substr(0, 16), std::string("TORDLC HINTS 1\x1A\0", 16));
  EXPECT_EQ(le::get_u64(bytes.data(), 16), 0x0102030405060708ull);
  const uint8_t* slot1 = bytes.data() + 24;
  EXPECT_EQ(le::get_u32(slot1, 0), 1u);
  EXPECT_EQ(slot1[4], 0x04);  // the stamp, low byte first
  EXPECT_EQ(le::get_u32(slot1, 4), 0x01020304u);
  EXPECT_EQ(slot1[8], 0x88);
  EXPECT_EQ(le::get_u64(slot1, 8), 0x1122334455667788ull);
  EXPECT_EQ(le::get_u32(slot1, 16), 7u);
  EXPECT_EQ(le::get_u32(slot1, 20), 6u);
  EXPECT_EQ(le::get_u64(slot1, 24), 0xA1A2A3A4A5A6A7A8ull);
  EXPECT_EQ(le::get_u32(bytes.data() + 24 + 32, 0), 0u);  // slot 2 unset
  EXPECT_EQ(le::get_u32(bytes.data() + 24 + 64, 4), 5u);  // slot 3's stamp
  EXPECT_EQ(le::get_u64(bytes.data(), 344), JournalHashOf(bytes.data(), 344));

  ScanHints back;
  ASSERT_TRUE(DecodeHints(Text(bytes), 0x0102030405060708ull, &back));
  ExpectSame(back, SomeHints());
}

// A hint file that is damaged, or that belongs to another notepad, gives no
// hints at all.
TEST(ScanHintsFormat, DamagedOrStaleFileGivesNoHints) {
  const uint64_t notepad = 77;
  const std::string good = Text(EncodeHints(SomeHints(), notepad));
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    uint64_t notepad;
  } cases[] = {
      {"empty", [] { return std::string(); }, notepad},
      {"one byte short", [&] { return good.substr(0, good.size() - 1); }, notepad},
      {"one byte more", [&] { return good + '\0'; }, notepad},
      {"a byte of an entry changed", [&] { return std::string(good).replace(40, 1, "\x7f"); },
       notepad},
      {"the trailing hash changed", [&] { return std::string(good).replace(350, 1, "\x7f"); },
       notepad},
      {"another program's head",
       [&] { return Resealed(std::string(good).replace(0, 6, "TORDLX")); }, notepad},
      {"an entry neither set nor clear",
       [&] { return Resealed(std::string(good).replace(24 + 32, 1, "\x02")); }, notepad},
      {"written with another notepad", [&] { return good; }, notepad + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScanHints out = SomeHints();
    EXPECT_FALSE(DecodeHints(c.bytes(), c.notepad, &out));
    ExpectSame(out, ScanHints{});
  }
}

class ScanHintsFile : public testing_support::HostFixture {};

TEST_F(ScanHintsFile, SavedHintsComeBackForTheirNotepadOnly) {
  const auto notepad = NotepadOf(3);
  dos::Replacement r;
  ASSERT_TRUE(PrepareScanHints(r, SomeHints(), notepad) && r.commit());
  EXPECT_EQ(fs.data(kHintsPath).size(), kHintsSize);
  ExpectSame(LoadScanHints(notepad), SomeHints());
  ExpectSame(LoadScanHints(NotepadOf(4)), ScanHints{});
}

// Whatever keeps the hint file from being read, the run scans every log from
// its start, with no I/O error left over for the notepad's messages.
struct UnreadableCase {
  const char* what;
  bool file;  // the hint file is there (else a directory stands in its place)
  Op fails;
  int nth;  // 0: nothing fails
};
class UnreadableHints : public testing_support::HostFixture,
                        public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableHints, GiveNoHints) {
  const auto notepad = NotepadOf(3);
  if (GetParam().file) {
    fs.add_file(kHintsPath, Text(EncodeHints(SomeHints(), NotepadHash(notepad))));
  } else {
    fs.add_dir(kHintsPath);
  }
  if (GetParam().nth > 0) fs.fail_nth(GetParam().fails, GetParam().nth);
  ExpectSame(LoadScanHints(notepad), ScanHints{});
  EXPECT_FALSE(io::io_pending());
  EXPECT_EQ(fs.open_handles(), 0);
}

constexpr UnreadableCase kUnreadable[] = {
    {"a directory", false, Op::kOpen, 0},
    {"open fails", true, Op::kOpen, 1},
    {"read fails", true, Op::kRead, 1},
    {"second read fails", true, Op::kRead, 2},
};
INSTANTIATE_TEST_SUITE_P(Hints, UnreadableHints, ::testing::ValuesIn(kUnreadable),
                         testing_support::CaseName<UnreadableCase>);

TEST_F(ScanHintsFile, MissingFileGivesNoHints) {
  ExpectSame(LoadScanHints(NotepadOf(0)), ScanHints{});
  EXPECT_FALSE(io::io_pending());
}

// A log made of numbered lines, n bytes or a little more.
std::string LogOf(size_t n, char tag = 'a') {
  std::string log;
  for (size_t i = 0; log.size() < n; ++i) log += tag + std::to_string(i) + " line\r\n";
  return log;
}

class LogHintTest : public testing_support::HostFixture {
 protected:
  // The hint of the first offset bytes of log, resume stamp 500.
  LogHint HintOf(const std::string& log, uint64_t offset) {
    fs.add_file(kLogPath, log);
    dos::File f;
    LogHint h{true, 500, offset, 0, 0, 0};
    EXPECT_TRUE(dos::open_file(f, "TORVEL.LOG", dos::kReadOnlyDenyNone));
    EXPECT_TRUE(PrefixChecksum(f, offset, &h.Prefix));
    dos::close_file(f);
    return h;
  }
  bool Holds(const LogHint& h, const std::string& log, EpochSeconds stamp = 500) {
    fs.add_file(kLogPath, log);
    dos::File f;
    EXPECT_TRUE(dos::open_file(f, "TORVEL.LOG", dos::kReadOnlyDenyNone));
    const bool holds = HintHolds(h, stamp, f);
    dos::close_file(f);
    EXPECT_FALSE(io::io_pending());
    return holds;
  }
};

// The log of a hint is taken for the same file grown when it is, and for
// another when it was rotated, truncated, rewritten or replaced; in a small
// log every byte counts, in a large one the windows of the checksum (the
// first and last bytes in front of the offset among them).
TEST_F(LogHintTest, HoldsForTheSameLogGrownOnly) {
  for (const size_t size : {size_t{3000}, size_t{3} << 20}) {
    const std::string log = LogOf(size);
    const uint64_t offset = log.size();
    const std::string between = "x";
    struct Case {
      const char* what;
      std::string now;
      EpochSeconds stamp;
      bool holds;
    } cases[] = {
        {"unchanged", log, 500, true},
        {"grown", log + LogOf(5000, 'b'), 500, true},
        {"another resume stamp", log + "more\r\n", 501, false},
        {"truncated by one byte", log.substr(0, offset - 1), 500, false},
        {"rotated", LogOf(100, 'b'), 500, false},
        {"rotated and grown past the offset", LogOf(offset + 100, 'b'), 500, false},
        {"first byte rewritten", std::string(log).replace(0, 1, between) + "more\r\n", 500, false},
        {"last byte rewritten", std::string(log).replace(offset - 1, 1, between), 500, false},
        {"a line taken out and one added",
         log.substr(0, 40) + log.substr(60) + std::string(20, '-'), 500, false},
        {"replaced by another log", LogOf(offset + 4096, 'c'), 500, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(size) + " bytes");
      const LogHint h = HintOf(log, offset);
      EXPECT_EQ(Holds(h, c.now, c.stamp), c.holds);
    }
  }
}

TEST_F(LogHintTest, HoldsOnlyWhenSetAndReadable) {
  const std::string log = LogOf(3 << 20);
  LogHint h = HintOf(log, log.size() - 100);
  EXPECT_TRUE(Holds(h, log));
  for (const Op op : {Op::kRead, Op::kSize}) {
    fs.fail_nth(op, 1);
    EXPECT_FALSE(Holds(h, log));
    fs.clear_faults();
  }
  fs.fail_reads_from(log.size() - 200);  // inside the last window
  EXPECT_FALSE(Holds(h, log));
  fs.clear_faults();
  h.Set = false;
  EXPECT_FALSE(Holds(h, log));
}

}  // namespace
