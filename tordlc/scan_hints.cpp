/*
 * Saves where each log's scan stopped and decides whether a later run may resume there.
 * PrepareScanHints encodes the hints into a replacement file, which its caller still has to put in
 * place; LoadScanHints decodes them, all or none. A decoded hint is only a claim about a log until
 * HintHolds has checked it against the open file through PrefixChecksum. I/O failures wait in a
 * pending code that io_result reads and clears, so the order of those calls matters.
 */
#include "tordlc/scan_hints.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/io_error.h"
#include "common/le.h"
#include "tordlc/journal_format.h"

namespace {

constexpr char kMagic[] = "TORDLC HINTS 1\x1A";  // with its NUL: 16 bytes
static_assert(sizeof kMagic == 16);
constexpr size_t kNotepadHashAt = 16;
constexpr size_t kEntriesAt = 24;
constexpr size_t kEntrySize = 32;
constexpr size_t kOwnHashAt = kEntriesAt + kLogSlots * kEntrySize;
// Another slot count or entry size moves the closing hash, and the build then stops until
// kHintsSize follows.
static_assert(kOwnHashAt + 8 == kHintsSize);

// Offsets within an entry.
constexpr size_t kSetAt = 0, kStampAt = 4, kOffsetAt = 8, kLinesAt = 16, kLastDatedAt = 20,
                 kPrefixAt = 24;

// A prefix up to this size is hashed whole; a longer one through windows.
constexpr uint64_t kWholePrefix = uint64_t{1} << 20;
constexpr size_t kWindows = 64;
// Also the buffer size of HashBytes, so a window takes one read; all 64 together come to 256 KiB.
constexpr size_t kWindowSize = 4096;

uint64_t Hash(uint64_t hash, const void* p, size_t n) {
  return JournalHash(hash, static_cast<const uint8_t*>(p), n);
}

// Adds the n bytes of the log at pos to the hash. False when they cannot all
// be read.
bool HashBytes(dos::File& log, uint64_t pos, uint64_t n, uint64_t* hash) {
  char buf[kWindowSize];
  for (uint64_t done = 0; done < n;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, n - done));
    if (!dos::seek(log, pos + done) || !dos::read_exact(log, buf, want)) return false;
    *hash = Hash(*hash, buf, want);
    done += want;
  }
  return true;
}

void EncodeEntry(const LogHint& h, uint8_t* e) {
  le::put_u32(e, kSetAt, h.Set ? 1 : 0);
  le::put_u32(e, kStampAt, h.Stamp);
  le::put_u64(e, kOffsetAt, h.Offset);
  le::put_u32(e, kLinesAt, h.Lines);
  le::put_u32(e, kLastDatedAt, h.LastDatedLine);
  le::put_u64(e, kPrefixAt, h.Prefix);
}

// False when the entry is neither set nor clear.
bool DecodeEntry(const uint8_t* e, LogHint* h) {
  const uint32_t set = le::get_u32(e, kSetAt);
  // One such entry makes DecodeHints reject the whole file.
  if (set > 1) return false;
  h->Set = set == 1;
  h->Stamp = le::get_u32(e, kStampAt);
  h->Offset = le::get_u64(e, kOffsetAt);
  h->Lines = le::get_u32(e, kLinesAt);
  h->LastDatedLine = le::get_u32(e, kLastDatedAt);
  h->Prefix = le::get_u64(e, kPrefixAt);
  return true;
}

}  // namespace

uint64_t NotepadHash(const std::array<uint8_t, kNotepadSize>& notepad) {
  return Hash(kJournalHashStart, notepad.data(), notepad.size());
}

std::vector<uint8_t> EncodeHints(const ScanHints& hints, uint64_t notepad_hash) {
  std::vector<uint8_t> bytes(kHintsSize, 0);
  std::memcpy(bytes.data(), kMagic, sizeof kMagic);
  le::put_u64(bytes.data(), kNotepadHashAt, notepad_hash);
  for (size_t i = 0; i < hints.size(); ++i) {
    EncodeEntry(hints[i], bytes.data() + kEntriesAt + i * kEntrySize);
  }
  // Comes last because it covers everything in front of it, the notepad hash included.
  le::put_u64(bytes.data(), kOwnHashAt, Hash(kJournalHashStart, bytes.data(), kOwnHashAt));
  return bytes;
}

bool DecodeHints(std::string_view bytes, uint64_t notepad_hash, ScanHints* out) {
  *out = ScanHints{};
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  // The size is tested first, since the other tests read at fixed offsets.
  if (bytes.size() != kHintsSize || std::memcmp(data, kMagic, sizeof kMagic) != 0 ||
      le::get_u64(data, kOwnHashAt) != Hash(kJournalHashStart, data, kOwnHashAt) ||
      le::get_u64(data, kNotepadHashAt) != notepad_hash) {
    return false;
  }
  // Decoded into a local, so that a bad later entry leaves *out all unset.
  ScanHints hints;
  for (size_t i = 0; i < hints.size(); ++i) {
    if (!DecodeEntry(data + kEntriesAt + i * kEntrySize, &hints[i])) return false;
  }
  *out = hints;
  return true;
}

ScanHints LoadScanHints(const std::array<uint8_t, kNotepadSize>& notepad) {
  ScanHints hints;
  std::string bytes(kHintsSize + 1, '\0');
  dos::File f;
  // One byte more than a hint file has tells a longer file from a whole one.
  size_t got = 0;
  if (dos::open_file(f, kHintsName, dos::kReadOnly) && io::io_result() == 0) {
    // A read may bring fewer bytes than asked, so this goes on until one brings none, the buffer
    // is full or an error is pending; more starts at 1 only to enter the loop.
    for (size_t more = 1; more > 0 && got < bytes.size() && !io::io_pending(); got += more) {
      more = dos::read_some(f, bytes.data() + got, bytes.size() - got);
    }
  }
  // Taken before the close, whose own code is then dropped and does not spoil a good read. If the
  // file did not open, got is 0 and DecodeHints rejects the size.
  const bool read = io::io_result() == 0;
  dos::close_file(f);
  io::io_result();
  if (read) DecodeHints(std::string_view(bytes.data(), got), NotepadHash(notepad), &hints);
  return hints;
}

bool PrepareScanHints(dos::Replacement& r, const ScanHints& hints,
                      const std::array<uint8_t, kNotepadSize>& notepad, const dos::TempNote& note) {
  if (!r.begin(kHintsName, kNewHintsName, note)) return false;
  const std::vector<uint8_t> bytes = EncodeHints(hints, NotepadHash(notepad));
  if (!r.write(bytes.data(), bytes.size())) {
    // The code of the failed write is kept across abandon and set again, so that the caller can
    // report the real reason.
    const int code = io::io_result();
    r.abandon();
    io::set_io_error(code);
    return false;
  }
  return true;
}

bool PrefixChecksum(dos::File& log, uint64_t offset, uint64_t* sum) {
  uint8_t length[8];
  le::put_u64(length, 0, offset);
  // The length is hashed first, so the sum depends on the offset as well as on the bytes read.
  uint64_t hash = Hash(kJournalHashStart, length, sizeof length);
  bool ok = true;
  if (offset <= kWholePrefix) {
    ok = HashBytes(log, 0, offset, &hash);
  } else {
    // Window k starts at (offset - size) * k / (windows - 1): the first at the
    // log's start, the last right in front of the offset.
    const uint64_t span = offset - kWindowSize;
    // For an offset of 2097152 the span is 2093056: window 0 starts at 0, window 1 at 33223 and
    // window 63 at 2093056, ending exactly at the offset.
    for (size_t k = 0; k < kWindows && ok; ++k) {
      ok = HashBytes(log, span * k / (kWindows - 1), kWindowSize, &hash);
    }
  }
  // Asked even after a failure, because this also clears the pending code.
  if (io::io_result() != 0) ok = false;
  *sum = hash;
  return ok;
}

bool HintHolds(const LogHint& hint, EpochSeconds resume_stamp, dos::File& log) {
  // The tests that need no reading come first; a changed stamp rules the hint out without touching
  // the log.
  if (!hint.Set || hint.Stamp != resume_stamp) return false;
  const uint64_t size = dos::file_size(log);
  // A log of exactly Offset bytes passes, with nothing appended; a shorter one cannot be the same
  // log grown.
  if (io::io_result() != 0 || size < hint.Offset) return false;
  uint64_t sum = 0;
  return PrefixChecksum(log, hint.Offset, &sum) && sum == hint.Prefix;
}
