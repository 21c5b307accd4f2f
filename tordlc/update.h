// The update of a run: its new FILES.BBS lists and its new notepad take
// effect together, exactly once, even when the program is killed or the power
// fails part-way. The journal TORDLC.JNL, beside the notepad, records it.
//
//   1. PrepareFileLists names every new file (FILES.DLC beside each list,
//      TORDLC.NEW beside the notepad, TORDLC.NHT beside the hint file) in a
//      new journal and flushes it, then writes the new lists. On disk: the old
//      files, the journal, new files.
//   2. CommitUpdates writes the new hint file and notepad, flushes every new
//      file, then adds the commit entry to the journal and flushes it.
//   3. It renames the new lists and the hint file over the old ones, the
//      notepad last, flushes the renames and removes the journal.
// A failure in 1 or 2 removes the new files and the journal: the old files
// stand. A kill in 1 or 2 leaves a journal without its commit entry: the next
// run's RecoverInterruptedRun removes the new files it names and the old files
// stand. A failure or kill in 3 leaves a committed journal: the next run puts
// the remaining new files in place before it reads the notepad. A journal is
// acted on only when it names nothing but this program's own new files
// (journal_check.h); its bytes are laid out in journal_format.h.
#pragma once

#include <string>
#include <vector>

#include "host/dos.h"
#include "tordlc/file_list.h"
#include "tordlc/notepad.h"
#include "tordlc/scan_hints.h"
#include "tordlc/update_journal.h"

// The update of one run, from PrepareFileLists to the end of CommitUpdates.
struct RunUpdate {
  std::vector<PreparedList> Prepared;  // the new lists, not yet in place
  JournalFile Journal;
  bool LeftForNextRun = false;  // a failure after the commit left the rest to the next run
  // Threads that copy the lists (ListCopyWorkers) and put them in place
  // (RenameWorkers); -1: their own choice.
  int CopyWorkers = -1;
};

// Step 1. For each directory of the download list (spellings of one host
// directory taken together): shows its heading, writes its new FILES.BBS
// under the settings and shows its tally; or says that no new downloads were
// found. The download list is empty afterwards. False, with the file that
// could not be written in failed_file, when it failed (nothing of the run is
// left then).
bool PrepareFileLists(RunUpdate& update, DownloadList& downloads, const ConfigRecord& settings,
                      std::string* failed_file);
// Steps 2 and 3, with notepad as the new TORDLC.DAT and, when given, hints as
// the new TORDLC.HNT that belongs to it: the two are replaced together, through
// the journal also when no list was rewritten. False, with the file concerned
// in failed_file, when it failed.
bool CommitUpdates(RunUpdate& update, const NotepadRecord& notepad, std::string* failed_file,
                   const ScanHints* hints = nullptr);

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
