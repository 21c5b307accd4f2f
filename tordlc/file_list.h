// Rewriting a directory's FILES.BBS with raised download counters. The new
// list is written beside the old one first and only later put in its place,
// so that the lists of all directories and the notepad of a run can take
// effect together (see tallies.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tordlc/download_list.h"

// The new downloads of one directory: file names (upper case) with counts.
using DirectoryTally = std::vector<DownloadedFile>;

// A directory's new FILES.BBS, written completely under a temporary name
// beside the old list (FlushPreparedLists puts it on disk).
struct PreparedList {
  std::string Directory;   // the DOS directory, as the messages show it
  std::string TargetHost;  // host path of FILES.BBS
  std::string TempHost;    // host path of the new list
  std::string BackupHost;  // a second name of the old list while it is replaced
};

enum class RewriteResult {
  kPrepared,  // list holds the new FILES.BBS
  kNoList,    // no FILES.BBS: reported in light red, nothing made
  kFailed,    // opening, reading or writing failed; nothing is left behind
};

// Copies directory + "FILES.BBS" line by line into a new file, raising the
// counter of every file line whose name (without regard to case) is in the
// tally, and normalising the other file lines when CounterForAllFiles is set.
// Lines of any length are copied whole; each keeps its own line end (CR LF,
// CR or LF), a last line without one gets that of the line before it (CR LF
// when there is none), and a Ctrl-Z ends the list.
RewriteResult RewriteFileList(std::string_view directory, const DirectoryTally& tally,
                              PreparedList* list);

// Flushes the file systems that hold the new lists to disk (each once, a
// single flush instead of one per list). False when that failed.
bool FlushPreparedLists(const std::vector<PreparedList>& lists);
// Puts a prepared list in place in one rename, keeping a second name of the
// old list (BackupHost) so that RestoreOldList can undo it. False, with the
// old list in place, when that fails.
bool PutListInPlace(PreparedList& list);
// Undoes PutListInPlace: the old list takes its place again.
bool RestoreOldList(PreparedList& list);
// Removes the old list's second name once the run is complete.
void DropBackup(PreparedList& list);
// Removes a prepared list that has not been put in place.
void DiscardPreparedList(PreparedList& list);
