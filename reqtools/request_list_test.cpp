/*
 * Checks the request list down to the bytes it leaves on disk, with a file system held in memory.
 * The record test pins the layout of the 128 bytes; the fixture's tests then mostly plant a list
 * file, open it through OpenForEnlisting or OpenForImport, append or look up, and compare the
 * file's contents with freshly encoded records. One RequestList is shared by the steps of a test,
 * so a loop closes it before the next open, and TearDown closes what is still open. Checks that no
 * I/O code is pending hold failing calls to their promise of clearing it.
 */
#include "reqtools/request_list.h"

#include <gtest/gtest.h>

#include <string>

#include "host/testing/fixture.h"

namespace reqtools {
namespace {

using host::MemFileSystem;
using testing_support::HostPath;

// The code under test opens the list by its bare name, so this is the same file only while the
// current directory is bbs.
const std::string kListPath = HostPath("/bbs/TORVEL.OKF");

// Built from the iterators, not from a C string, so zero bytes are kept and a comparison covers
// all 128 bytes.
std::string Bytes(const RecordBytes& rec) {
  return std::string(rec.begin(), rec.end());
}

std::string RecordWithPath(std::string_view path) {
  return Bytes(EncodeRequestRecord(BuildRequestRecord(0, "", path, "")));
}

// Each field is a length byte and its text, so the offsets follow from the capacities: 1 + 1 + 20
// = 22, 22 + 1 + 79 = 102, 102 + 1 + 10 = 113, and 15 reserved bytes fill up to 128. The texts
// given are longer than their fields, so a missing cut would spill into the next one.
TEST(RequestRecordTest, FieldsStandAtTheirOffsetsCutToCapacityWithZerosBehind) {
  const RequestRecord rec =
      BuildRequestRecord(2, std::string(25, 'M'), std::string(82, 'F'), std::string(12, 'P'));
  EXPECT_EQ(rec.MagicName, std::string(20, 'M'));
  EXPECT_EQ(rec.FileSpec, std::string(79, 'F'));
  EXPECT_EQ(rec.Password, std::string(10, 'P'));
  const RecordBytes full = EncodeRequestRecord(rec);
  EXPECT_EQ(full[0], 2);
  EXPECT_EQ(full[1], 20);
  EXPECT_EQ(full[22], 79);
  EXPECT_EQ(full[102], 10);
  EXPECT_EQ(std::string(full.begin() + 2, full.begin() + 22), std::string(20, 'M'));
  EXPECT_EQ(std::string(full.begin() + 23, full.begin() + 102), std::string(79, 'F'));
  EXPECT_EQ(std::string(full.begin() + 103, full.begin() + 113), std::string(10, 'P'));
  EXPECT_EQ(std::string(full.begin() + 113, full.end()), std::string(15, '\0'));

  // Short texts leave zeros behind them, up to the next field.
  const RecordBytes shorter = EncodeRequestRecord(BuildRequestRecord(1, "ABC", "C:\\X\\*.*", "PW"));
  // A range starts at field offset + 1 + text length: 1 + 1 + 3 = 5 for ABC, 23 + 8 = 31 for the
  // path, 103 + 2 = 105 for PW. The last one runs on through the reserved bytes.
  const struct { size_t from, to; } zero_ranges[] = {{5, 22}, {23 + 8, 102}, {103 + 2, 128}};
  for (const auto& r : zero_ranges) {
    for (size_t i = r.from; i < r.to; ++i) EXPECT_EQ(shorter[i], 0) << "byte " << i;
  }
  // The literal is split because A, B and C are hex digits: in one piece they would be read as
  // part of the \x escape.
  EXPECT_EQ(std::string(shorter.begin() + 1, shorter.begin() + 5),
            "\x03"
            "ABC");

  const RequestRecord back = DecodeRequestRecord(shorter.data());
  EXPECT_EQ(back.Status, 1);
  EXPECT_EQ(back.MagicName, "ABC");
  EXPECT_EQ(back.FileSpec, "C:\\X\\*.*");
  EXPECT_EQ(back.Password, "PW");
}

class RequestListTest : public testing_support::HostFixture {
 protected:
  // Closing flushes what is still queued, so it has to come while the fixture's file system is
  // still in place.
  void TearDown() override {
    CloseRequestList(list);
    HostFixture::TearDown();
  }
  RequestList list;
};

TEST_F(RequestListTest, AppendGoesBehindTheWholeRecords) {
  const struct {
    const char* name;
    std::string existing;
    size_t expected_offset;
  } cases[] = {
      {"empty file", "", 0},
      {"three records", std::string(3 * 128, 'r'), 384},
      {"three records and a torn tail", std::string(3 * 128 + 50, 'r'), 384},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs.add_file(kListPath, c.existing);
    ASSERT_TRUE(OpenForEnlisting(list));
    const RecordBytes rec = EncodeRequestRecord(BuildRequestRecord(0, "", "C:\\NEW\\*.*", ""));
    ASSERT_TRUE(AppendRecord(list, rec));
    CloseRequestList(list);
    const std::string data = fs.data(kListPath);
    // With the torn tail the file has 434 bytes, and 434 / 128 * 128 = 384: the new record covers
    // the 50 torn bytes and the file ends at 512.
    ASSERT_EQ(data.size(), c.expected_offset + 128);
    EXPECT_EQ(data.substr(0, c.expected_offset), c.existing.substr(0, c.expected_offset));
    EXPECT_EQ(data.substr(c.expected_offset), Bytes(rec));
  }
}

TEST_F(RequestListTest, PrefixSearchNeedsTheWholePathWithItsBackslash) {
  const struct {
    const char* path;
    bool listed;
  } cases[] = {
      {"C:\\FILES\\UTIL\\*.*", true},
      {"C:\\FILES\\UTIL\\README.TXT", true},
      {"C:\\FILES\\UTIL\\SUB\\*.*", true},
      {"C:\\FILES\\UTIL\\", true},
      {"C:\\FILES\\UTILS\\*.*", false},
      {"c:\\files\\util\\*.*", false},
      {"C:\\FILES\\UTIL", false},
      {"", false},
      {"C:\\FILES\\", false},
      {"D:\\FILES\\UTIL\\*.*", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Neighbours on both sides in byte order must not hide or fake a match.
    fs.add_file(kListPath, RecordWithPath("C:\\FILES\\UTIK\\*.*") + RecordWithPath(c.path) +
                               RecordWithPath("C:\\FILES\\UTIM\\*.*"));
    ASSERT_TRUE(OpenForEnlisting(list));
    EXPECT_EQ(LookUp(list, "C:\\FILES\\UTIL\\"), c.listed ? Listing::kListed : Listing::kUnlisted);
    CloseRequestList(list);
  }
}

TEST_F(RequestListTest, SearchSeesRecordsAppendedLaterByAnyWriter) {
  fs.add_file(kListPath, RecordWithPath("C:\\A\\*.*"));
  ASSERT_TRUE(OpenForEnlisting(list));
  EXPECT_EQ(LookUp(list, "C:\\A\\"), Listing::kListed);
  EXPECT_EQ(LookUp(list, "C:\\B\\"), Listing::kUnlisted);

  // This run's own append.
  ASSERT_TRUE(AppendRecord(list, EncodeRequestRecord(BuildRequestRecord(0, "", "C:\\B\\*.*", ""))));
  // The append landed at 128, just where reading had stopped, so AppendAt put the path into Listed
  // itself and this look-up needs no read.
  EXPECT_EQ(LookUp(list, "C:\\B\\"), Listing::kListed);

  // Another program writes a record in two halves: the torn half is no record
  // yet, the completed one is.
  dos::File other;
  ASSERT_TRUE(dos::open_file(other, "TORVEL.OKF", dos::kReadWriteDenyNone));
  const std::string c_rec = RecordWithPath("C:\\C\\*.*");
  dos::seek(other, 256);
  ASSERT_TRUE(dos::write_block(other, c_rec.data(), 64));
  // The file now has 320 bytes, of which 256 are whole records. That much is already scanned, so
  // the half record is not read and the scan position stays in front of it.
  EXPECT_EQ(LookUp(list, "C:\\C\\"), Listing::kUnlisted);
  ASSERT_TRUE(dos::write_block(other, c_rec.data() + 64, 64));
  EXPECT_EQ(LookUp(list, "C:\\C\\"), Listing::kListed);
  dos::close_file(other);
  EXPECT_EQ(LookUp(list, "C:\\A\\"), Listing::kListed);
}

TEST_F(RequestListTest, EnlistingNeverCreatesTheList) {
  EXPECT_FALSE(OpenForEnlisting(list));
  EXPECT_FALSE(fs.exists(kListPath));
  EXPECT_FALSE(io::io_pending());
}

TEST_F(RequestListTest, ImportCreatesOnlyAMissingList) {
  ASSERT_TRUE(OpenForImport(list));
  EXPECT_TRUE(fs.exists(kListPath));
  EXPECT_EQ(fs.data(kListPath), "");
  CloseRequestList(list);

  const std::string kept = RecordWithPath("C:\\KEEP\\*.*");
  const struct {
    const char* name;
    void (*make_unopenable)(MemFileSystem&);
  } cases[] = {
      {"read-only", [](MemFileSystem& m) { m.set_read_only(kListPath, true); }},
      {"locked",
       [](MemFileSystem& m) { m.fail_nth(MemFileSystem::Op::kOpen, 1, host::Err::kAccessDenied); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs.add_file(kListPath, kept);
    c.make_unopenable(fs);
    // Access denied is not "file not found", so OpenForImport must not go on to CreateNewList, and
    // the kept record has to survive.
    EXPECT_FALSE(OpenForImport(list));
    EXPECT_EQ(fs.data(kListPath), kept);
    EXPECT_FALSE(io::io_pending());
    fs.clear_faults();
    fs.set_read_only(kListPath, false);
  }
}

// Another run makes the list between this run's failed open and its create.
class ListMadeMeanwhileFs : public MemFileSystem {
 public:
  // Only the first call plants the file; the base class then finds it there and reports that it
  // exists, which sends CreateNewList to its open branch. Without the flag a later call would
  // plant the list again.
  int create_new(const std::string& path, host::Err* err) override {
    if (!made) {
      made = true;
      add_file(kListPath, RecordWithPath("C:\\OTHER\\*.*"));
    }
    return MemFileSystem::create_new(path, err);
  }
  bool made = false;
};

TEST_F(RequestListTest, ImportJoinsAListMadeMeanwhileOrTellsWhyNoneCanBeMade) {
  ListMadeMeanwhileFs other;
  other.add_dir(HostPath("/bbs"));
  other.set_current_dir(HostPath("/bbs"));
  host::set_filesystem(&other);
  ASSERT_TRUE(OpenForImport(list));
  ASSERT_TRUE(
      QueueRecord(list, EncodeRequestRecord(BuildRequestRecord(1, "", "C:\\MINE\\*.*", ""))));
  EXPECT_TRUE(CloseRequestList(list));
  // The list is closed first, as its file belongs to the other file system, and that one must be
  // out of use before it goes out of scope.
  host::set_filesystem(&fs);
  EXPECT_EQ(other.data(kListPath),
            RecordWithPath("C:\\OTHER\\*.*") +
                Bytes(EncodeRequestRecord(BuildRequestRecord(1, "", "C:\\MINE\\*.*", ""))));

  // A list that cannot be made gives the create's reason, not the open's.
  fs.fail_nth(MemFileSystem::Op::kCreate, 1, host::Err::kAccessDenied);
  EXPECT_FALSE(OpenForImport(list));
  EXPECT_EQ(io::failure_reason(), "permission denied");
  EXPECT_FALSE(fs.exists(kListPath));
  EXPECT_FALSE(io::io_pending());
}

TEST_F(RequestListTest, ImportWritesQueuedRecordsInOrderAndCountsWhatStoodOnAFullDisk) {
  fs.add_file(kListPath, std::string(128 + 10, 'o'));
  ASSERT_TRUE(OpenForImport(list));
  const RecordBytes a = EncodeRequestRecord(BuildRequestRecord(1, "", "A", ""));
  const RecordBytes b = EncodeRequestRecord(BuildRequestRecord(1, "", "B", ""));
  ASSERT_TRUE(QueueRecord(list, a));
  ASSERT_TRUE(QueueRecord(list, b));
  ASSERT_TRUE(FlushRecords(list));
  // The file began with 138 bytes, so the flush starts at 128 and overwrites the 10 stray ones.
  EXPECT_EQ(fs.data(kListPath), std::string(128, 'o') + Bytes(a) + Bytes(b));
  EXPECT_EQ(list.Written, 2u);

  // Room for 100 more bytes cannot hold a record of 128. Whatever part gets written is cut back to
  // the 384 bytes in front of it, so no further record counts as written.
  fs.set_capacity(fs.data(kListPath).size() + 100);
  ASSERT_TRUE(QueueRecord(list, a));
  EXPECT_FALSE(FlushRecords(list));
  EXPECT_EQ(list.Written, 2u);
  EXPECT_FALSE(io::io_pending());
  EXPECT_EQ(fs.data(kListPath), std::string(128, 'o') + Bytes(a) + Bytes(b));
}

// Another run's records that arrive between the open and a write (or between
// the look-up and the add) are kept: each append takes its position, and
// reqenlist's look-up, under the list's lock, and gives the lock back.
TEST_F(RequestListTest, AppendsGoBehindWhatOthersAddedSinceTheOpenAndTheLookUp) {
  const std::string theirs = RecordWithPath("C:\\THEIRS\\*.*");
  const RecordBytes mine = EncodeRequestRecord(BuildRequestRecord(1, "", "C:\\MINE\\*.*", ""));
  // An ASSERT in here returns from the lambda only, which is why it must return nothing; the test
  // itself would go on.
  const auto others_append = [&](const std::string& record) {
    dos::File other;
    ASSERT_TRUE(dos::open_file(other, "TORVEL.OKF", dos::kReadWriteDenyNone));
    dos::seek(other, dos::file_size(other));
    ASSERT_TRUE(dos::write_block(other, record.data(), record.size()));
    dos::close_file(other);
  };
  fs.add_file(kListPath, RecordWithPath("C:\\OLD\\*.*"));
  ASSERT_TRUE(OpenForImport(list));
  others_append(theirs);
  ASSERT_TRUE(QueueRecord(list, mine));
  ASSERT_TRUE(FlushRecords(list));
  // The first flush ended at 384 and this record takes 384 to 512, so the second flush must ask
  // for the position again: going on from the old WritePos would overwrite it.
  others_append(theirs);
  ASSERT_TRUE(QueueRecord(list, mine));
  ASSERT_TRUE(FlushRecords(list));
  EXPECT_EQ(fs.data(kListPath),
            RecordWithPath("C:\\OLD\\*.*") + theirs + Bytes(mine) + theirs + Bytes(mine));
  EXPECT_FALSE(fs.locked(kListPath));
  CloseRequestList(list);

  ASSERT_TRUE(OpenForEnlisting(list));
  EXPECT_EQ(LookUp(list, "C:\\NEW\\"), Listing::kUnlisted);
  const RecordBytes add = EncodeRequestRecord(BuildRequestRecord(0, "", "C:\\NEW\\*.*", ""));
  const std::string before = fs.data(kListPath);
  others_append(Bytes(add));
  // The earlier kUnlisted is out of date by now. AppendUnlisted looks again under the lock, reads
  // the record gained since, and writes nothing.
  EXPECT_EQ(AppendUnlisted(list, "C:\\NEW\\", add), Added::kListed);
  EXPECT_EQ(fs.data(kListPath), before + Bytes(add));
  // Only the directory passed in is looked up, not the path inside the record, so the same record
  // is added here.
  EXPECT_EQ(AppendUnlisted(list, "C:\\MORE\\", add), Added::kAdded);
  EXPECT_FALSE(fs.locked(kListPath));
}

// A lock that another run holds, or that the host cannot give, fails the
// append and writes nothing.
TEST_F(RequestListTest, AnAppendWithoutTheLockFailsAndWritesNothing) {
  const std::string old = RecordWithPath("C:\\OLD\\*.*");
  const RecordBytes rec = EncodeRequestRecord(BuildRequestRecord(0, "", "C:\\NEW\\*.*", ""));
  for (const bool held_by_another : {true, false}) {
    SCOPED_TRACE(held_by_another ? "held by another run" : "host failure");
    fs.add_file(kListPath, old);
    host::Err err = host::Err::kOk;
    const int other = held_by_another ? fs.lock(kListPath, 0, &err) : -1;
    if (!held_by_another) fs.fail_always(MemFileSystem::Op::kLock);
    ASSERT_TRUE(OpenForImport(list));
    ASSERT_TRUE(QueueRecord(list, rec));
    // The queue is emptied even when the lock cannot be had, so the close below has nothing left
    // to write.
    EXPECT_FALSE(FlushRecords(list));
    EXPECT_EQ(list.Written, 0u);
    EXPECT_FALSE(AppendRecord(list, rec));
    // The lock is taken before the look-up, so the answer is kFailed, not kUnreadable.
    EXPECT_EQ(AppendUnlisted(list, "C:\\NEW\\", rec), Added::kFailed);
    EXPECT_FALSE(io::io_pending());
    EXPECT_EQ(fs.data(kListPath), old);
    CloseRequestList(list);
    if (other >= 0) fs.close(other, &err);
    fs.clear_faults();
  }
}

}  // namespace
}  // namespace reqtools
