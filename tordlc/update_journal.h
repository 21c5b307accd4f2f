// The journal of a run's update (update.h tells the protocol): the entries
// that name the new files, the commit entry, and the recovery at the start of
// the next run.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "host/dos.h"
#include "host/dos_replacement.h"
#include "tordlc/journal_format.h"

constexpr char kJournalName[] = "TORDLC.JNL";

// The open journal of a run: what it has named so far.
struct JournalFile {
  dos::File File;
  std::string Host;
  uint64_t Size = 0;
  uint64_t Hash = kJournalHashStart;
  uint32_t Taken = 0;
  bool Failed = false;
  std::unordered_set<std::string> Named;     // new files named, while not committed
  std::unordered_set<std::string> Reserved;  // named ahead, not yet made
};

// Creates the journal of this run. False, with the pending code set, when it
// cannot be created.
bool BeginJournal(JournalFile& journal);
// True while this run's journal is open.
bool JournalOpen(const JournalFile& journal);
// Names ahead, in the journal, the new file that will be made beside target
// (or the file it leads to, when it is a symbolic link) under temp_name or
// the first free variant of it; what target's lookup learnt (resolve_path)
// saves looking at it again. False, with the pending code set, when the
// journal cannot be written.
bool ReserveNewFile(JournalFile& journal, const dos::Resolved& target,
                    const std::string& temp_name);
// Flushes the journal to disk, so that every name in it is there before any of
// the files is made, even if the power fails. False, with the pending code
// set, when that failed.
bool FlushJournal(JournalFile& journal);
// A note for dos::Replacement::begin that names the new file in the journal (a
// name reserved ahead needs no new entry); it does nothing while no journal
// is open.
dos::TempNote JournalNote(JournalFile& journal);
// Adds the commit entry and flushes the journal to disk. False, with the
// pending code set, when that failed; the update is then not committed.
bool CommitJournal(JournalFile& journal);
// Closes and removes the journal: the update is complete, or was undone.
void EndJournal(JournalFile& journal);
// Closes the journal and leaves it for the next run to complete the update.
void CloseJournal(JournalFile& journal);
// True when the last failure of the run was the journal's own.
bool JournalFailed(const JournalFile& journal);
