// The directory tallies and the report, and the end of a run that makes the
// new FILES.BBS lists and the new notepad take effect together.
//
// A run's downloads are counted exactly once: ProcessDownloads only writes
// each directory's new list beside the old one, naming it in the run's journal
// (journal.h); CommitRun writes the new notepad the same way, puts everything
// on disk, commits the journal and then renames the new files over the old
// ones, the notepad last. A failure before the commit removes the new files,
// so that the lists and the notepad are both those of the previous run; after
// the commit, the next run's start completes the update from the journal.
#pragma once

#include <string>

#include "host/dos.h"

// Writes the new notepad into a replacement of TORDLC.DAT (the notepad's own
// routine), passing note on to dos::begin_replace; false when that failed.
using NotepadPreparer = bool (*)(dos::Replacement& r, const dos::TempNote& note);

// For each directory of the download list (spellings of one host directory
// taken together): shows its heading, writes its new FILES.BBS and shows its
// tally; or says that no new downloads were found. A list that cannot be
// written ends the run with "Can't write ... - Program aborted!".
void ProcessDownloads();
// Puts the lists written by ProcessDownloads in place and saves the notepad
// (prepared by prepare_notepad). A failure ends the run with "Can't write ...
// - Program aborted!"; before the commit it leaves the old lists and notepad,
// after it the journal for the next run to complete.
void CommitRun(NotepadPreparer prepare_notepad);

// The two steps without ending the run: on failure the abort message has not
// been written yet, and failed_file names the file that could not be written
// (tests use these directly).
bool PrepareFileLists(std::string* failed_file);
bool CommitUpdates(NotepadPreparer prepare_notepad, std::string* failed_file);
