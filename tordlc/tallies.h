// The directory tallies and the report, and the end of a run that makes the
// new FILES.BBS lists and the new notepad take effect together.
//
// A run's downloads are counted exactly once: ProcessDownloads only writes
// each directory's new list beside the old one; CommitRun then puts all lists
// in place and saves the notepad as its last step. When anything fails before
// that last step, every list that was put in place gets its old list back, so
// that the lists and the notepad on disk are both those of the previous run and
// a rerun counts the same downloads once.
#pragma once

#include <string>

#include "host/dos.h"

// Writes the new notepad into a replacement of TORDLC.DAT (the notepad's own
// routine); false when that failed.
using NotepadPreparer = bool (*)(dos::Replacement& r);

// For each directory of the download list (spellings of one host directory
// taken together): shows its heading, writes its new FILES.BBS and shows its
// tally; or says that no new downloads were found. A list that cannot be
// written ends the run with "Can't write ... - Program aborted!".
void ProcessDownloads();
// Puts the lists written by ProcessDownloads in place and saves the notepad
// (prepared by prepare_notepad). A failure restores the old lists and ends the
// run with "Can't write ... - Program aborted!".
void CommitRun(NotepadPreparer prepare_notepad);

// The two steps without ending the run: on failure everything they made is
// undone, the abort message has not been written yet, and failed_file names
// the file that could not be written (tests use these directly).
bool PrepareFileLists(std::string* failed_file);
bool CommitUpdates(NotepadPreparer prepare_notepad, std::string* failed_file);
