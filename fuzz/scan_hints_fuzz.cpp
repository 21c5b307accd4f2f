// A hint file TORDLC.HNT of any bytes, decoded by DecodeHints as it is and
// with its hashes made to fit (so that the entries themselves are reached),
// loaded by LoadScanHints through the in-memory file system and checked
// against a log by HintHolds.
//
// Properties: a refused file leaves every hint unset; an accepted one is
// exactly 352 bytes that EncodeHints gives back from the decoded hints, and
// it is refused for another notepad, one byte shorter or one byte longer.
// With its hashes fitting, bytes of the size are accepted exactly when they
// begin with the file's head and every entry's flag is 0 or 1. LoadScanHints
// gives what DecodeHints gives for the file's bytes, and leaves no open file
// and no pending I/O code. A decoded hint never holds for a log shorter than
// its offset; with its checksum taken of the log, it holds for a log at least
// that long.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/io_error.h"
#include "common/le.h"
#include "fuzz/fuzz_host.h"
#include "tordlc/journal_format.h"
#include "tordlc/scan_hints.h"

namespace {

constexpr std::string_view kHead("TORDLC HINTS 1\x1A\0", 16);
constexpr size_t kNotepadHashAt = 16, kEntriesAt = 24, kEntrySize = 32;
constexpr size_t kOwnHashAt = kHintsSize - 8;

bool SameHint(const LogHint& a, const LogHint& b) {
  return a.Set == b.Set && a.Stamp == b.Stamp && a.Offset == b.Offset && a.Lines == b.Lines &&
         a.LastDatedLine == b.LastDatedLine && a.Prefix == b.Prefix;
}

bool SameHints(const ScanHints& a, const ScanHints& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameHint(a[i], b[i])) return false;
  }
  return true;
}

bool Unset(const ScanHints& hints) {
  return SameHints(hints, ScanHints{});
}

const uint8_t* Bytes(std::string_view s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// The notepad hash stored in bytes, or 0 when they are too short to hold one.
uint64_t StoredNotepadHash(std::string_view bytes) {
  return bytes.size() < kEntriesAt ? 0 : le::get_u64(Bytes(bytes), kNotepadHashAt);
}

// Decodes bytes for the notepad hash; checks what holds for any bytes and
// returns whether they were accepted.
bool CheckDecode(std::string_view bytes, uint64_t notepad_hash, ScanHints* hints) {
  const bool accepted = DecodeHints(bytes, notepad_hash, hints);
  if (!accepted) {
    FUZZ_CHECK(Unset(*hints));
    return false;
  }
  FUZZ_CHECK(bytes.size() == kHintsSize);
  const std::vector<uint8_t> again = EncodeHints(*hints, notepad_hash);
  FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(again.data()), again.size()) == bytes);
  ScanHints other;
  FUZZ_CHECK(!DecodeHints(bytes, notepad_hash ^ 1, &other) && Unset(other));
  FUZZ_CHECK(!DecodeHints(bytes.substr(0, bytes.size() - 1), notepad_hash, &other));
  FUZZ_CHECK(!DecodeHints(std::string(bytes) + '\0', notepad_hash, &other));
  return true;
}

// True when the entries of bytes of the size, whatever their hashes, are what
// a hint file may hold: each flag 0 or 1.
bool FlagsFit(std::string_view bytes) {
  for (size_t i = 0; i < kLogSlots; ++i) {
    if (le::get_u32(Bytes(bytes), kEntriesAt + i * kEntrySize) > 1) return false;
  }
  return true;
}

// bytes with the notepad hash put in and the file's own hash made to fit, as
// far as bytes reach.
std::string WithHashes(std::string_view bytes, uint64_t notepad_hash) {
  std::string fitted(bytes);
  auto* p = reinterpret_cast<uint8_t*>(fitted.data());
  if (fitted.size() >= kEntriesAt) le::put_u64(p, kNotepadHashAt, notepad_hash);
  if (fitted.size() >= kHintsSize) {
    le::put_u64(p, kOwnHashAt, JournalHash(kJournalHashStart, p, kOwnHashAt));
  }
  return fitted;
}

// The hints decoded from the file's bytes as the program loads them.
void CheckLoad(const std::string& file, const std::array<uint8_t, kNotepadSize>& notepad,
               const ScanHints& decoded) {
  fuzzing::FakeHost host;
  host.fs.add_file("/bbs/TORDLC.HNT", file);
  FUZZ_CHECK(SameHints(LoadScanHints(notepad), decoded));
  FUZZ_CHECK(host.fs.open_handles() == 0);
  FUZZ_CHECK(!io::io_pending());
}

// Each set hint against a log: the log of the input's own bytes.
void CheckHolds(const ScanHints& hints, const std::string& log_bytes) {
  fuzzing::FakeHost host;
  host.fs.add_file("/bbs/TORVEL.LOG", log_bytes);
  dos::File log;
  FUZZ_CHECK(dos::open_file(log, "TORVEL.LOG", dos::kReadOnly) && io::io_result() == 0);
  for (const LogHint& h : hints) {
    if (!h.Set) continue;
    if (h.Offset > log_bytes.size()) {
      FUZZ_CHECK(!HintHolds(h, h.Stamp, log));
    } else {
      LogHint fitted = h;
      FUZZ_CHECK(PrefixChecksum(log, h.Offset, &fitted.Prefix));
      FUZZ_CHECK(HintHolds(fitted, fitted.Stamp, log));
      FUZZ_CHECK(!HintHolds(fitted, fitted.Stamp + 1, log));
    }
    FUZZ_CHECK(!io::io_pending());
  }
  dos::close_file(log);
  FUZZ_CHECK(io::io_result() == 0 && host.fs.open_handles() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ScanHints hints;
  CheckDecode(bytes, StoredNotepadHash(bytes), &hints);

  // The same bytes tied to a notepad made of them, with their own hash fitting.
  std::array<uint8_t, kNotepadSize> notepad{};
  std::memcpy(notepad.data(), data, std::min(size, notepad.size()));
  const std::string fitted = WithHashes(bytes, NotepadHash(notepad));
  const bool accepted = CheckDecode(fitted, NotepadHash(notepad), &hints);
  const bool whole = fitted.size() == kHintsSize;
  FUZZ_CHECK(accepted ==
             (whole && fitted.compare(0, kHead.size(), kHead) == 0 && FlagsFit(fitted)));
  CheckLoad(fitted, notepad, hints);
  CheckHolds(hints, std::string(bytes));
  return 0;
}
