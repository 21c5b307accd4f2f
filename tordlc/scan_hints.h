// The hint file TORDLC.HNT beside the notepad: where the scan of each log slot
// stopped, so that the next run reads only what was appended to the log since.
// It belongs to the notepad it was written with and is replaced together with
// it in the run's update (update.h); the notepad itself stays as it is.
//
// Layout, 352 bytes, little-endian:
//   0   16 bytes "TORDLC HINTS 1", Ctrl-Z, NUL
//   16  u64 hash of the 1024 bytes of the notepad written with it
//   24  10 entries of 32 bytes, slot 1 first:
//       +0 u32 1 when the entry is set, +4 u32 the slot's resume stamp,
//       +8 u64 offset of the first byte not read, +16 u32 lines before it,
//       +20 u32 number of the last dated line before it (0: none),
//       +24 u64 PrefixChecksum of the log's bytes before the offset
//   344 u64 hash of the 344 bytes in front of it
// Hashes are 64-bit FNV-1a (journal_format.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/dos.h"
#include "host/dos_replacement.h"
#include "tordlc/notepad.h"

constexpr char kHintsName[] = "TORDLC.HNT";
// The name of the new hint file until it replaces the old one.
constexpr char kNewHintsName[] = "TORDLC.NHT";
constexpr size_t kHintsSize = 352;

// Where the scan of one slot's log stopped.
struct LogHint {
  bool Set = false;
  EpochSeconds Stamp = 0;      // the slot's resume stamp that the scan left
  uint64_t Offset = 0;         // the start of the first line not read
  uint32_t Lines = 0;          // lines in front of Offset
  uint32_t LastDatedLine = 0;  // the number of the last of them with a date; 0: none
  uint64_t Prefix = 0;         // PrefixChecksum of the bytes in front of Offset
};
using ScanHints = std::array<LogHint, kLogSlots>;  // slot 1 at index 0

// The hash of a notepad's bytes that ties a hint file to it.
uint64_t NotepadHash(const std::array<uint8_t, kNotepadSize>& notepad);
std::vector<uint8_t> EncodeHints(const ScanHints& hints, uint64_t notepad_hash);
// False (and *out all unset) when bytes are no whole hint file, or one that
// was written with another notepad.
bool DecodeHints(std::string_view bytes, uint64_t notepad_hash, ScanHints* out);

// The hints of the notepad whose bytes are given, from TORDLC.HNT. A hint file
// that is missing, cannot be read, is damaged or belongs to another notepad
// gives no hints: every log is then scanned from its start. Leaves no pending
// I/O error code.
ScanHints LoadScanHints(const std::array<uint8_t, kNotepadSize>& notepad);
// Writes hints, tied to the notepad whose bytes are given, into a new file that
// will replace TORDLC.HNT, as PrepareNotepad does for the notepad.
bool PrepareScanHints(dos::Replacement& r, const ScanHints& hints,
                      const std::array<uint8_t, kNotepadSize>& notepad,
                      const dos::TempNote& note = {});

// A checksum of the first offset bytes of the open log: all of them up to
// 1 MiB, beyond that 64 windows of 4 KiB spread evenly from the first byte to
// the last, so that it costs the same for any size of log. False, with the
// pending code read and cleared, when a read fails or the log is shorter.
bool PrefixChecksum(dos::File& log, uint64_t offset, uint64_t* sum);
// True when the log open in log is the one that hint was made of, grown: it
// holds at least hint.Offset bytes, the bytes in front of it have the stored
// checksum, and resume_stamp is still the stamp stored with it.
bool HintHolds(const LogHint& hint, EpochSeconds resume_stamp, dos::File& log);
