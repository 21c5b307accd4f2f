// The notepad TORDLC.DAT: the start of the last complete run and one resume
// stamp per log slot, loaded at the start of a run and saved at its end.
#pragma once

#include <array>
#include <cstdint>

#include "host/dos.h"
#include "host/dos_replacement.h"
#include "tordlc/task_config.h"
#include "tordlc/timestamps.h"

constexpr char kNotepadName[] = "TORDLC.DAT";

// The notepad: one record of 1024 bytes.
constexpr size_t kNotepadSize = 1024;
struct NotepadRecord {
  EpochSeconds LastRunStamp = 0;                       // start of the last complete run
  std::array<EpochSeconds, kLogSlots> ResumeStamps{};  // slot 1 at index 0
  std::array<uint8_t, kNotepadSize> Raw{};             // the record as read: its reserved bytes
};

// Offset of the resume stamp of slot n (1 to 10) in the record.
constexpr size_t ResumeStampOffset(int slot) {
  return 84 * static_cast<size_t>(slot);
}

// Decodes a record of kNotepadSize bytes; the bytes are kept as its Raw.
NotepadRecord DecodeNotepad(const std::array<uint8_t, kNotepadSize>& raw);
// The record's bytes: Raw with the stamps written over it.
std::array<uint8_t, kNotepadSize> EncodeNotepad(const NotepadRecord& notepad);

// How long a run waits for another run of the same BBS to end.
constexpr int kBbsLockWaitMs = 2000;
// Takes the lock of the notepad's directory into lock, to be held for the rest
// of the run, so that two runs in one BBS never overlap (the BBS itself takes
// no lock). Waits up to kBbsLockWaitMs for a run that holds it. When the lock
// cannot be had, shows why ("Program aborted!" and the line on standard
// error) and returns false: the run ends with exit code 1 before anything is
// changed.
bool LockBbs(dos::Lock& lock);
// Fills notepad from TORDLC.DAT, or with zeros when there is none. A shorter
// file is taken as far as it reaches ("Error reading notepadfile"). False,
// showing nothing, when the notepad is there but cannot be read: a first run
// would count every log again from its start, so the run must stop.
bool LoadNotepad(NotepadRecord& notepad);
// Shows the start of the last run (or "First run") and stamps the start of
// this one into notepad.
void ShowLastRun(NotepadRecord& notepad);
// Writes notepad into a new file that will replace TORDLC.DAT, without
// replacing it yet (r.commit() does). The note, when given, names the new
// file before it is made (dos::Replacement::begin). On failure the
// new file is removed, the pending I/O error code is set and false is returned.
bool PrepareNotepad(const NotepadRecord& notepad, dos::Replacement& r,
                    const dos::TempNote& note = {});
