#include "reqtools/request_list.h"

#include <algorithm>

#include "common/io_error.h"
#include "common/le.h"

namespace reqtools {
namespace {

// Records are read in blocks of this many, and ReqImport writes this many at once.
constexpr size_t kBlockRecords = 8192;

void Reset(RequestList& list) {
  list.Listed.Clear();
  list.Scanned = 0;
  list.Pending.clear();
  list.WritePos = 0;
  list.Written = 0;
}

// Creates the list as a new file. An entry that appears under the name in the
// meantime is never truncated: a list that another run made first is opened
// and appended to, anything else there fails as it fails to open. False with
// the host's reason when the list can be neither made nor opened.
bool CreateNewList(RequestList& list) {
  std::string path;
  if (!dos::host_path_of(kRequestListName, &path)) {
    io::io_result();
    return false;
  }
  host::Err err = host::Err::kOk;
  if (dos::create_new_file(list.File, path, &err)) return true;
  if (err == host::Err::kExists) {
    const bool ok = dos::open_file(list.File, kRequestListName, dos::kReadWrite);
    return io::io_result() == 0 && ok;
  }
  dos::set_pending(err);
  io::io_result();
  return false;
}

// Reads the whole records the file gained since the last look into
// Listed. False when the file could not be read (pending code cleared);
// what was read stays, and the next look goes on from there.
bool ReadNewRecords(RequestList& list) {
  const uint64_t size = dos::file_size(list.File);
  if (io::io_result() != 0) return false;
  if (size < list.Scanned) {  // the file was cut short by someone: start over
    list.Listed.Clear();
    list.Scanned = 0;
  }
  const uint64_t whole = size / kRecordSize * kRecordSize;
  list.SeenWhole = whole;
  if (list.Scanned == 0) {
    const size_t records = static_cast<size_t>(whole / kRecordSize);
    list.Listed.Reserve(records, records * FileSpecField::kCapacity);
  }
  std::vector<uint8_t> block;
  while (list.Scanned < whole) {
    const uint64_t want = std::min<uint64_t>(whole - list.Scanned, kBlockRecords * kRecordSize);
    block.resize(want);
    dos::seek(list.File, list.Scanned);
    const size_t got = dos::read_some(list.File, block.data(), want);
    if (io::io_result() != 0) return false;
    if (got < kRecordSize) return true;  // cut short meanwhile
    const size_t records = got / kRecordSize;
    for (size_t i = 0; i < records; ++i) {
      // The field as FileSpecField::load reads it, without a string of its own.
      const uint8_t* field = block.data() + i * kRecordSize + kFileSpecOffset;
      const size_t n = std::min<size_t>(field[0], FileSpecField::kCapacity);
      list.Listed.Add(std::string_view(reinterpret_cast<const char*>(field + 1), n));
    }
    list.Scanned += records * kRecordSize;
  }
  return true;
}

// After a failed write: cuts a partial record at the end of the file back to
// the whole records in front of it, never below from (where the failed write
// began). Returns the size of the file then. When the size cannot be read or
// the file cannot be cut, the partial record stays for the next append to
// overwrite. The pending code is cleared.
uint64_t CutToWholeRecords(RequestList& list, uint64_t from) {
  const uint64_t size = dos::file_size(list.File);
  if (io::io_result() != 0) return from;
  const uint64_t whole = std::max(from, size / kRecordSize * kRecordSize);
  if (size <= whole) return size;
  dos::truncate_file(list.File, whole);
  return io::io_result() == 0 ? whole : size;
}

// Takes the list's lock for one append. False (pending code cleared) when it
// cannot be had.
bool LockList(RequestList& list, dos::Lock& lock) {
  if (dos::lock_file(lock, list.File, host::kWaitUntilFree)) return true;
  io::io_result();
  return false;
}

// Writes rec at pos, under the lock. A record that follows the ones read
// goes into Listed at once, so that it need not be read back.
bool AppendAt(RequestList& list, const RecordBytes& rec, uint64_t pos) {
  const bool ok = dos::seek(list.File, pos) && dos::write_block(list.File, rec.data(), rec.size());
  if (io::io_result() == 0 && ok) {
    ++list.Written;
    if (pos == list.Scanned) {
      list.Listed.Add(
          std::string_view(reinterpret_cast<const char*>(rec.data() + kFileSpecOffset + 1),
                           std::min<size_t>(rec[kFileSpecOffset], FileSpecField::kCapacity)));
      list.Scanned += kRecordSize;
    }
    return true;
  }
  CutToWholeRecords(list, pos);
  return false;
}

// AppendRecord under the lock.
bool AppendLocked(RequestList& list, const RecordBytes& rec) {
  const uint64_t pos = AppendPosition(list);
  if (io::io_result() != 0) return false;
  return AppendAt(list, rec, pos);
}

// FlushRecords under the lock, with the append position taken.
bool FlushLocked(RequestList& list) {
  const uint64_t count = list.Pending.size() / kRecordSize;
  bool ok = dos::seek(list.File, list.WritePos) &&
            dos::write_block(list.File, list.Pending.data(), list.Pending.size());
  ok = io::io_result() == 0 && ok;
  list.Pending.clear();
  if (ok) {
    list.WritePos += count * kRecordSize;
    list.Written += count;
    return true;
  }
  // Count what stands whole and cut off a partial rest.
  const uint64_t size = CutToWholeRecords(list, list.WritePos);
  const uint64_t stood = size > list.WritePos ? (size - list.WritePos) / kRecordSize : 0;
  list.Written += std::min(stood, count);
  list.WritePos += std::min(stood, count) * kRecordSize;
  return false;
}

}  // namespace

RecordBytes EncodeRequestRecord(const RequestRecord& rec) {
  RecordBytes bytes{};
  le::put_u8(bytes.data(), kStatusOffset, rec.Status);
  MagicNameField::store(bytes.data(), kMagicNameOffset, rec.MagicName);
  FileSpecField::store(bytes.data(), kFileSpecOffset, rec.FileSpec);
  PasswordField::store(bytes.data(), kPasswordOffset, rec.Password);
  return bytes;
}

RequestRecord DecodeRequestRecord(const uint8_t* bytes) {
  RequestRecord rec;
  rec.Status = le::get_u8(bytes, kStatusOffset);
  rec.MagicName = MagicNameField::load(bytes, kMagicNameOffset);
  rec.FileSpec = FileSpecField::load(bytes, kFileSpecOffset);
  rec.Password = PasswordField::load(bytes, kPasswordOffset);
  return rec;
}

RequestRecord BuildRequestRecord(uint8_t status, std::string_view magic_name,
                                 std::string_view file_spec, std::string_view password) {
  RequestRecord rec;
  rec.Status = status;
  rec.MagicName = MagicNameField::cut(magic_name);
  rec.FileSpec = FileSpecField::cut(file_spec);
  rec.Password = PasswordField::cut(password);
  return rec;
}

bool OpenForEnlisting(RequestList& list) {
  Reset(list);
  const bool ok = dos::open_file(list.File, kRequestListName, dos::kReadWriteDenyNone);
  return io::io_result() == 0 && ok;
}

bool OpenForImport(RequestList& list) {
  Reset(list);
  bool ok = dos::open_file(list.File, kRequestListName, dos::kReadWrite);
  const int code = io::io_result();
  // Only a list that does not exist is made; any other failure leaves the
  // existing file exactly as it is.
  if (!ok && code == io::kFileNotFound) ok = CreateNewList(list);
  return ok;
}

bool CloseRequestList(RequestList& list) {
  const bool flushed = FlushRecords(list);
  dos::close_file(list.File);
  const bool closed = io::io_result() == 0;
  return flushed && (closed || list.Written == 0);
}

uint64_t AppendPosition(RequestList& list) {
  return dos::file_size(list.File) / kRecordSize * kRecordSize;
}

bool AppendRecord(RequestList& list, const RecordBytes& rec) {
  dos::Lock lock;
  if (!LockList(list, lock)) return false;
  const bool ok = AppendLocked(list, rec);
  dos::release_lock(lock);
  return ok;
}

Added AppendUnlisted(RequestList& list, std::string_view dir, const RecordBytes& rec) {
  dos::Lock lock;
  if (!LockList(list, lock)) return Added::kFailed;
  Added added = Added::kListed;
  switch (LookUp(list, dir)) {
    case Listing::kUnlisted:
      // The look-up has just read the list's size under this hold of the lock.
      added = AppendAt(list, rec, list.SeenWhole) ? Added::kAdded : Added::kFailed;
      break;
    case Listing::kListed:
      break;
    case Listing::kUnreadable:
      added = Added::kUnreadable;
      break;
  }
  dos::release_lock(lock);
  return added;
}

bool QueueRecord(RequestList& list, const RecordBytes& rec) {
  list.Pending.insert(list.Pending.end(), rec.begin(), rec.end());
  if (list.Pending.size() >= kBlockRecords * kRecordSize) return FlushRecords(list);
  return true;
}

bool FlushRecords(RequestList& list) {
  if (list.Pending.empty() || !list.File.is_open()) return true;
  dos::Lock lock;
  bool ok = LockList(list, lock);
  if (ok) {
    list.WritePos = AppendPosition(list);
    ok = io::io_result() == 0 && FlushLocked(list);
  }
  list.Pending.clear();
  dos::release_lock(lock);
  return ok;
}

Listing LookUp(RequestList& list, std::string_view dir) {
  // A record read once lists dir for the rest of the run, without another
  // look at the file; else the file is read for what it gained meanwhile.
  if (list.Listed.AnyBeginsWith(dir)) return Listing::kListed;
  if (!ReadNewRecords(list)) return Listing::kUnreadable;
  return list.Listed.AnyBeginsWith(dir) ? Listing::kListed : Listing::kUnlisted;
}

}  // namespace reqtools
