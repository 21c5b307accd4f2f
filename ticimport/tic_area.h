// The TIC area list TORVEL.TIC: a plain sequence of 512-byte TicAreaRecords,
// one per file area, written by TicImport and read by the BBS.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/counted_string.h"
#include "host/dos.h"
#include "host/dos_replacement.h"

namespace ticimport {

constexpr std::string_view kTicAreaFileName = "TORVEL.TIC";
// The name under which the new list is written before it replaces the old one.
constexpr std::string_view kTicAreaTempName = "TORVEL.TI$";

// Layout of one record. The bytes between the fields are reserved for the BBS
// and always written as zero.
constexpr size_t kRecordSize = 512;
constexpr size_t kTagOffset = 0;
constexpr size_t kDirectoryOffset = 73;
constexpr size_t kLinksOffset = 235;
using TagField = CountedString<20>;
using DirectoryField = CountedString<79>;
using LinksField = CountedString<50>;

using RecordBytes = std::array<uint8_t, kRecordSize>;

// One file area, as its fields read.
struct TicAreaRecord {
  std::string Tag;
  std::string Directory;
  std::string Links;
};

// All 512 bytes zero, then each field stored (cut to its capacity).
RecordBytes EncodeTicArea(const TicAreaRecord& rec);
// Reads the fields of a record as they stand; the reserved bytes are ignored.
TicAreaRecord DecodeTicArea(const uint8_t* bytes);

// The new TORVEL.TIC of a run: written beside the old one and put in its place
// only when the whole run has succeeded. While it is open the run holds the
// lock of TORVEL.TIC's directory (which outlasts the replaced file), so that
// runs at the same time take turns and the last one's list stands.
struct TicAreaFile {
  dos::Replacement NewList;
  dos::Lock DirectoryLock;
  bool Open = false;
  std::vector<uint8_t> Pending;  // records not yet written
};

// Records go to the new file in writes of this many.
constexpr size_t kWriteBlockRecords = 2048;

// Takes the lock (waiting while another run holds it) and starts a new
// TORVEL.TIC in the current directory. Fails (pending code set) when the lock
// cannot be had, an existing TORVEL.TIC cannot be opened for writing
// (read-only, a directory) or must not be replaced (further hard links, a
// link that leads nowhere) or the new file cannot be created; nothing is
// changed then.
bool OpenTicAreaFile(TicAreaFile& f);
// Appends one record; the records are written in blocks of
// kWriteBlockRecords. False (pending code set) when a write fails.
bool WriteTicArea(TicAreaFile& f, const TicAreaRecord& rec);
// Writes the records not yet written. False (pending code set) on failure.
bool FlushTicAreas(TicAreaFile& f);
// Writes what is left (a failure fails the commit and removes the new file),
// then puts the new file in the place of the old one in one step, with the old
// one's owner, group and mode, and flushes the directory. On failure the old
// file stays as it was and the new one is removed, unless only the flush of
// the directory failed (NewList.placed()).
bool CommitTicAreaFile(TicAreaFile& f);
// Removes the new file; an existing TORVEL.TIC stays as it was. Safe to call
// on a file that is not open.
void AbandonTicAreaFile(TicAreaFile& f);

}  // namespace ticimport
