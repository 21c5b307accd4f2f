// What a journal may name. A journal found at the start of a run makes the
// program rename and remove files, so it is acted on only when every file it
// names is one that a run of this program could have made: a working name
// beside a FILES.BBS (FILES.DLC), beside the notepad (TORDLC.NEW) or beside
// the hint file (TORDLC.NHT), with a number behind it when that name was
// taken, in a directory inside a mapped drive (the notepad and the hint file:
// the current directory) that is reached through no link.
// When the FILES.BBS or notepad is itself a symbolic link, its working name
// lies beside the file that the link leads to, where the run made it.
// Anyone who can write the BBS's directory can write a journal; these rules
// keep such a journal from moving any other file.
#pragma once

#include <string>

#include "tordlc/journal_format.h"

// The form in which the journal names a host path: its directory in canonical
// form (links resolved), so that the names can be checked for links later; a
// directory that is not there as it is. False when the directory cannot be
// looked at.
bool JournalPath(const std::string& host_path, std::string* out);

// True when f is a new file that this program could have made, as above.
bool OwnNewFile(const NamedFile& f);
