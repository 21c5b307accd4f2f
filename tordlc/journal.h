// The journal TORDLC.JNL: the record of a run's update of its FILES.BBS lists
// and its notepad, beside the notepad in the current directory. It makes the
// update take effect completely or not at all, even when the program is killed
// or the power fails part-way.
//
// A run names each new file in the journal, and flushes it, before it creates
// any of them (names taken later, when another file stood in the way, are
// added without a flush). When every
// new file is complete and on disk, a commit entry is added and flushed: from
// then on the update counts as done, and the new files are renamed over the
// old ones. The journal is removed when all of them are in place. A run that
// finds a journal at its start was interrupted: with the commit entry it puts
// the remaining new files in place (the lists first, the notepad last); without
// it, it removes the new files the journal names, and the old files stand.
//
// The journal's bytes are laid out in journal_format.h. A journal found at
// the start is acted on only when it names nothing but this program's own new
// files (journal_check.h).
#pragma once

#include <string>

#include "host/dos.h"

constexpr char kJournalName[] = "TORDLC.JNL";

// Creates the journal of this run. False, with the pending code set, when it
// cannot be created.
bool BeginJournal();
// True while this run's journal is open.
bool JournalOpen();
// Names ahead, in the journal, the new file that will be made beside
// target_host (or the file it leads to, when it is a symbolic link) under
// temp_name or the first free variant of it. False, with the pending code
// set, when the journal cannot be written.
bool ReserveNewFile(const std::string& target_host, const std::string& temp_name);
// Flushes the journal to disk, so that every name in it is there before any of
// the files is made, even if the power fails. False, with the pending code
// set, when that failed.
bool FlushJournal();
// A note for dos::begin_replace that names the new file in the journal (a
// name reserved ahead needs no new entry); it does nothing while no journal
// is open.
dos::TempNote JournalNote();
// Adds the commit entry and flushes the journal to disk. False, with the
// pending code set, when that failed; the update is then not committed.
bool CommitJournal();
// Closes and removes the journal: the update is complete, or was undone.
void EndJournal();
// Closes the journal and leaves it for the next run to complete the update.
void CloseJournal();
// True when the last failure of the run was the journal's own.
bool JournalFailed();

enum class Recovery {
  kNothing,    // no journal: the last run ended normally
  kCompleted,  // the interrupted update was committed and is now complete
  kUndone,     // the interrupted update was not committed: its files are removed
  kFailed,     // the journal could not be read or a file not be put in place
};
// Completes or undoes the update of an interrupted run, showing a line when
// it does either. On kFailed, failed_file names the file concerned and the
// journal stays for the next attempt.
Recovery RecoverInterruptedRun(std::string* failed_file);
