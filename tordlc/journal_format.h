// The bytes of the journal TORDLC.JNL (journal.h): its entries, how they are
// encoded, and the reader that turns a journal's bytes back into the new files
// it names.
//
// Layout: 16 bytes "TORDLC JOURNAL", Ctrl-Z, NUL; then entries of a kind byte
// and little-endian fields:
//   'T' u16 length, target host path, u16 length, new file's host path:
//       the new file is about to be created;
//   'F' u16 length, new file's host path: it could not be created after all;
//   'C' u32 number of 'T' entries, u64 FNV-1a hash of every byte before the
//       entry: the update is complete (the last entry).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using JournalBytes = std::vector<uint8_t>;

// The hash of the commit entry before any byte.
constexpr uint64_t kJournalHashStart = 14695981039346656037ull;
// Adds n bytes to a hash.
uint64_t JournalHash(uint64_t hash, const uint8_t* p, size_t n);

// The 16 bytes that begin every journal.
JournalBytes JournalHead();
// The entries; a path holds at most 65535 bytes.
JournalBytes TakeEntry(const std::string& target_host, const std::string& temp_host);
JournalBytes FreeEntry(const std::string& temp_host);
// taken: the number of 'T' entries in front of it; hash: of every byte in front.
JournalBytes CommitEntry(uint32_t taken, uint64_t hash);

// One new file named by a journal: where it goes and where it is.
struct NamedFile {
  std::string Target, Temp;
};

// What a journal holds: its new files (those that were made, in the order
// they were named) and whether the update was committed.
struct JournalContent {
  std::vector<NamedFile> Files;
  bool Committed = false;
};

// Reads the entries of a journal's bytes up to the end or to an entry that
// was cut off. False when the bytes are not a journal. After a power failure,
// writes that had not reached the disk leave zeros: those bytes are passed
// over (such a journal holds no valid commit entry). A journal is committed
// only when its last entry is a commit entry that counts its 'T' entries and
// hashes every byte in front of it.
bool ParseJournal(std::string_view bytes, JournalContent* content);
