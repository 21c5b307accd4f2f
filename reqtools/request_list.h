// The request list TORVEL.OKF: a plain sequence of 128-byte RequestRecords,
// appended to by ReqImport and ReqEnlist and read by the BBS.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/counted_string.h"
#include "host/dos.h"
#include "reqtools/listed_paths.h"

namespace reqtools {

constexpr std::string_view kRequestListName = "TORVEL.OKF";

// Layout of one record.
constexpr size_t kRecordSize = 128;
constexpr size_t kStatusOffset = 0;
constexpr size_t kMagicNameOffset = 1;
constexpr size_t kFileSpecOffset = 22;
constexpr size_t kPasswordOffset = 102;
constexpr size_t kReservedOffset = 113;
constexpr size_t kReservedSize = 15;
using MagicNameField = CountedString<20>;
using FileSpecField = CountedString<79>;
using PasswordField = CountedString<10>;

using RecordBytes = std::array<uint8_t, kRecordSize>;

// One entry of the request list, as its fields read.
struct RequestRecord {
  uint8_t Status = 0;
  std::string MagicName;
  std::string FileSpec;
  std::string Password;
};

// All 128 bytes zero, then each field stored (cut to its capacity).
RecordBytes EncodeRequestRecord(const RequestRecord& rec);
// Reads the fields of a record as they stand; the reserved bytes are ignored.
RequestRecord DecodeRequestRecord(const uint8_t* bytes);
// A new record: the given texts cut to their capacities, nothing upper-cased
// here (the writers upper-case before they build).
RequestRecord BuildRequestRecord(uint8_t status, std::string_view magic_name,
                                 std::string_view file_spec, std::string_view password);

// The open request list of a program run, with what has been read of it.
struct RequestList {
  dos::File File;
  // The FileSpecs of the whole records read so far.
  ListedPaths Listed;
  uint64_t Scanned = 0;    // bytes of whole records read into Listed
  uint64_t SeenWhole = 0;  // the whole records' bytes at the last look at the size
  // ReqImport's records not yet written, and where the last flush put them
  // (the append position taken under the list's lock).
  std::vector<uint8_t> Pending;
  uint64_t WritePos = 0;
  uint64_t Written = 0;  // records written since the open, appended or flushed
};

// Opens the existing list for reading and writing, deny-none sharing; never
// creates it. False (the pending I/O code read and cleared) on failure.
bool OpenForEnlisting(RequestList& list);
// Opens the existing list for reading and writing; only when no file of that
// name exists is it created as a new, empty file. An existing list that cannot
// be opened (read-only, locked, a directory) is left untouched and false is
// returned. The pending I/O code is read and cleared.
bool OpenForImport(RequestList& list);
// Writes its buffered records and closes the list. False (pending code
// cleared) when that write failed, or when the close failed after this run
// wrote records: a close can be the first to tell that written records did
// not reach the file.
bool CloseRequestList(RequestList& list);

// The largest multiple of 128 not above the file size: a partial last record
// (a torn write) is overwritten by the next append, no whole record is touched.
uint64_t AppendPosition(RequestList& list);
// Every append holds the list's lock (host::FileSystem::lock, waiting while
// another run holds it) and takes its position under it, so that appends of
// runs at the same time never overwrite each other. A lock that cannot be had
// fails the append.
//
// Writes one record at the append position. False on failure (pending code
// cleared); the bytes a failed write left are cut off again, so the file ends
// with a whole record. Only when that cut fails too does a partial record
// stay behind the whole ones (the next append overwrites it).
bool AppendRecord(RequestList& list, const RecordBytes& rec);
// Appends rec unless a whole record lists dir (as LookUp), both under one
// hold of the lock, so that two runs never add the same directory twice.
enum class Added { kAdded, kListed, kUnreadable, kFailed };
Added AppendUnlisted(RequestList& list, std::string_view dir, const RecordBytes& rec);

// Queues one record for the write position; the queue goes to disk in large
// writes. False once a write has failed.
bool QueueRecord(RequestList& list, const RecordBytes& rec);
// Appends the queued records in one hold of the lock. False (pending code
// cleared) on failure; written
// then counts the records that stand whole in the file, and a partial record
// behind them is cut off as by AppendRecord.
bool FlushRecords(RequestList& list);

// kListed when a whole record's FileSpec begins with dir, byte for byte. A
// record read before answers without a look at the file; else only what the
// file gained since the last read is read, so records appended by this run or
// by another program are seen; a partial last record takes no part.
// kUnreadable when the list could not be read (pending code cleared): then
// nobody can say whether dir is listed.
enum class Listing { kUnlisted, kListed, kUnreadable };
Listing LookUp(RequestList& list, std::string_view dir);

}  // namespace reqtools
