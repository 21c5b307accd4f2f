// The notepad TORDLC.DAT: the start of the last complete run and one resume
// stamp per log slot, loaded at the start of a run and saved at its end.
#pragma once

#include <array>
#include <cstdint>

#include "host/dos.h"
#include "tordlc/globals.h"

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
// Takes the lock of the notepad's directory for the rest of the run, so that
// two runs in one BBS never overlap (the BBS itself takes no lock). Waits up
// to kBbsLockWaitMs for a run that holds it; when the lock cannot be had, the
// run ends with exit code 1 before anything is changed.
void LockBbs();
// Fills Notepad from TORDLC.DAT, or with zeros when it cannot be opened. A
// shorter file is taken as far as it reaches ("Error reading notepadfile").
void LoadNotepad();
// Shows the start of the last run (or "First run") and stamps the start of
// this one.
void ShowLastRun();
// Writes Notepad into a new file that will replace TORDLC.DAT, without
// replacing it yet; commit with dos::commit_replace. The note, when given,
// names the new file before it is made (dos::begin_replace). On failure the
// new file is removed, the pending I/O error code is set and false is returned.
bool PrepareNotepad(dos::Replacement& r, const dos::TempNote& note = {});
