// The directory tallies of a run and their report: the downloads of the
// download list grouped by the host directory that holds their FILES.BBS.
#pragma once

#include <string>
#include <vector>

#include "host/dos.h"
#include "tordlc/file_list.h"

// The downloads of one host directory, which the logs may spell in several
// ways (D:\FILES\ and \FILES\ while D is the current drive): its FILES.BBS is
// rewritten once with all of them.
struct DirectoryGroup {
  std::string Directory;  // the first spelling in the list's order
  dos::Resolved List;     // its FILES.BBS, resolved once for the whole run
  DirectoryTally Tally;
};

// Groups the directories of the download list, which is empty afterwards. False, with the directory
// that could not be told in failed_directory (pending code cleared), when the
// host cannot tell where a directory's list is: two spellings of one
// directory must never be taken for two, and a list that cannot be looked up
// is never taken for none.
bool GroupDirectories(DownloadList& downloads, std::vector<DirectoryGroup>* groups,
                      std::string* failed_directory);

// Shows the tally of a directory after its heading: each entry takes 20
// characters (more for a count of five digits or more), so that the 80-column
// screen shows four entries in a row. A name that found no line in the list
// (or that has no list) is shown in dark grey, the others in magenta.
void ShowTally(const DirectoryTally& tally, const ListCopy& copy);
