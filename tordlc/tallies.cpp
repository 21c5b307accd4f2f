#include "tordlc/tallies.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "common/io_error.h"
#include "common/strings.h"
#include "host/console.h"
#include "host/filesystem.h"
#include "tordlc/download_list.h"
#include "tordlc/file_list.h"
#include "tordlc/journal.h"

namespace {

// The lists that ProcessDownloads wrote and CommitRun puts in place.
std::vector<PreparedList> Prepared;
// Set when a failure after the commit left the update to the next run.
bool UpdateLeftForNextRun = false;

// The downloads of one host directory, which the logs may spell in several
// ways (D:\FILES\ and \FILES\ while D is the current drive): its FILES.BBS is
// rewritten once with all of them.
struct DirectoryGroup {
  std::string Directory;  // the first spelling in the list's order
  dos::Resolved List;     // its FILES.BBS, resolved once for the whole run
  DirectoryTally Tally;
};

// Resolves the directory's FILES.BBS into list (an empty host path on a drive
// without a mapping) and finds the key of the list: the identity of the file,
// or its host path when there is none. False, with the pending code set, when
// the host cannot tell: two spellings of one directory must never be taken
// for two, and a list that cannot be looked up is never taken for none.
bool HostKey(const std::string& directory, dos::Resolved* list, std::string* key) {
  std::string& host_path = list->host_path;
  if (!dos::host_path_of(directory + "FILES.BBS", &host_path)) {
    const int code = io::io_result();
    if (code != io::kPathNotFound) {
      io::set_io_error(code, io::failure_reason());
      return false;
    }
    host_path.clear();
    *key = "?" + directory;  // no such drive: no list
    return true;
  }
  host::FileStatus st;
  host::Err err = host::Err::kOk;
  if (!host::filesystem().status(host_path, &st, &err)) {
    io::set_io_error(host::dos_code(err));
    return false;
  }
  *key = st.type == host::FileType::kNone ? "path " + host_path : "file " + st.identity;
  return true;
}

// The host path of a DOS path, for naming its new file in the journal ahead;
// "" when it cannot be found (making the file then fails the same way).
std::string NamedHost(const std::string& dos_path) {
  std::string host_path;
  if (dos::host_path_of(dos_path, &host_path)) return host_path;
  io::io_result();
  return "";
}

void AddToTally(DirectoryTally& tally, const std::vector<DownloadedFile>& files) {
  if (tally.empty()) {
    tally = files;
    return;
  }
  std::unordered_map<std::string, size_t> slot;
  for (size_t i = 0; i < tally.size(); ++i) slot.emplace(tally[i].FileName, i);
  for (const DownloadedFile& f : files) {
    const auto [it, added] = slot.emplace(f.FileName, tally.size());
    if (added) {
      tally.push_back(f);
    } else {
      tally[it->second].Count += f.Count;
    }
  }
}

// False, with the directory that could not be told in failed_directory, when
// a directory's key cannot be found.
bool GroupDirectories(std::vector<DirectoryGroup>* groups, std::string* failed_directory) {
  groups->clear();
  std::unordered_map<std::string, size_t> by_host;
  for (const DirectoryDownloads* d : DownloadedDirectories()) {
    std::string key;
    dos::Resolved list;
    if (!HostKey(d->Directory, &list, &key)) {
      *failed_directory = d->Directory;
      return false;
    }
    const auto [it, added] = by_host.emplace(key, groups->size());
    if (added) groups->push_back(DirectoryGroup{d->Directory, std::move(list), {}});
    AddToTally((*groups)[it->second].Tally, d->Files);
  }
  return true;
}

// Each entry takes 20 characters (more for a count of five digits or more),
// so that the 80-column screen shows four entries in a row. A name that found
// no line in the list (or that has no list) is shown in dark grey, the others
// in magenta.
void ShowTally(const DirectoryTally& tally, const ListCopy& copy) {
  // One write for each run of entries in one colour: on a terminal every
  // write is flushed.
  std::string entries;
  int colour = 0;
  for (const DownloadedFile& f : tally) {
    const int wanted = copy.Listed.count(text::upper_case(f.FileName)) != 0 ? 5 : 8;
    if (wanted != colour) {
      if (!entries.empty()) console::write(entries);
      entries.clear();
      console::set_text_colour(colour = wanted);
    }
    entries +=
        "  " + text::pad_right(f.FileName, 13) + text::pad_left(std::to_string(f.Count), 4) + " ";
  }
  console::write(entries);
  console::set_text_colour(3);
  console::write_line();
  console::write_line();
}

void DiscardAllFrom(size_t first) {
  for (size_t i = first; i < Prepared.size(); ++i) DiscardPreparedList(Prepared[i]);
  Prepared.clear();
}

[[noreturn]] void AbortRun(const std::string& failed_file) {
  console::write_line("Can't write " + failed_file + " - Program aborted!");
  if (UpdateLeftForNextRun) {
    console::write_line("The next run completes this run's update before it counts anything.");
  }
  console::restore_normal_colour();
  console::exit_program(0);
}

// Ends the workers; after a failure removes everything the run made.
void EndPreparing(ListCopier& copier, std::vector<ListRewrite>& rewrites, bool ok) {
  StopCopier(copier);
  if (ok) return;
  for (ListRewrite& w : rewrites) AbandonRewrite(w);
  DiscardAllFrom(0);
  EndJournal();
}

// Gives the new notepad the old one's owner, group and mode and closes it;
// then checks that the old one can be replaced by a rename (a directory in
// its place could not), while nothing of the update has taken effect yet.
bool CompleteNewNotepad(dos::Replacement& notepad) {
  if (!dos::keep_owner_and_mode(notepad) || !dos::close_file(notepad.file)) return false;
  host::FileStatus st;
  host::Err err = host::Err::kOk;
  if (!host::filesystem().status(notepad.target_host, &st, &err)) {
    io::set_io_error(host::dos_code(err));
    return false;
  }
  if (st.type == host::FileType::kFile || st.type == host::FileType::kNone) return true;
  io::set_io_error(io::kAccessDenied);
  return false;
}

}  // namespace

bool PrepareFileLists(std::string* failed_file) {
  DiscardAllFrom(0);
  EndJournal();
  if (NoDownloads()) {
    console::set_text_colour(7);
    console::write_line("No new downloads found");
    console::write_line();
    return true;
  }
  std::vector<DirectoryGroup> groups;
  std::string failed_directory;
  if (!GroupDirectories(&groups, &failed_directory)) {
    io::io_result();
    *failed_file = failed_directory + "FILES.BBS";
    return false;
  }
  if (!BeginJournal()) {
    io::io_result();
    EndJournal();
    *failed_file = kJournalName;
    return false;
  }
  // Every new file of the run is named in the journal, and the journal is on
  // disk, before the first of them is made.
  bool named = true;
  for (size_t i = 0; i < groups.size() && named; ++i) {
    named = ReserveNewFile(groups[i].List.host_path, "FILES.DLC");
  }
  if (!named || !ReserveNewFile(NamedHost("TORDLC.DAT"), "TORDLC.NEW") || !FlushJournal()) {
    io::io_result();
    EndJournal();
    *failed_file = kJournalName;
    return false;
  }
  // The copies of the next directories' lists are made by worker threads
  // while this one's is ended and its tally shown; messages and results
  // still come in the order of the directories.
  std::vector<ListRewrite> rewrites(groups.size());
  ListCopier copier;
  StartCopier(copier, ListCopyWorkers());
  const size_t ahead = copier.Threads.empty() ? 1 : 4 * copier.Threads.size();
  size_t begun = 0;
  bool ok = true;
  try {
    for (size_t i = 0; i < groups.size() && ok; ++i) {
      for (; begun < groups.size() && begun < i + ahead; ++begun) {
        BeginRewrite(groups[begun].Directory, groups[begun].List, groups[begun].Tally,
                     &rewrites[begun]);
        if (rewrites[begun].Result == RewriteResult::kPrepared) {
          SubmitCopy(copier, rewrites[begun].Copy);
        }
      }
      console::set_text_colour(6);
      console::write_line("Processing FILES.BBS in: " + groups[i].Directory);
      if (rewrites[i].Result == RewriteResult::kPrepared) AwaitCopy(copier, rewrites[i].Copy);
      PreparedList list;
      const RewriteResult result = EndRewrite(rewrites[i], &list);
      if (result == RewriteResult::kFailed) {
        *failed_file = JournalFailed() ? kJournalName : groups[i].Directory + "FILES.BBS";
        ok = false;
        break;
      }
      if (result == RewriteResult::kPrepared) Prepared.push_back(std::move(list));
      ShowTally(groups[i].Tally, rewrites[i].Copy);
    }
  } catch (...) {
    ok = false;  // memory ran out: nothing of this run stays, and the failure goes on up
    EndPreparing(copier, rewrites, ok);
    throw;
  }
  EndPreparing(copier, rewrites, ok);
  return ok;
}

// Nothing takes effect before the journal is committed, and everything it
// names does after that: a failure before the commit removes this run's new
// files; a failure after it leaves the rest to the next run, which puts the
// remaining new files in place from the journal before it counts anything.
bool CommitUpdates(NotepadPreparer prepare_notepad, std::string* failed_file) {
  UpdateLeftForNextRun = false;
  dos::Replacement notepad;
  if (!JournalOpen()) {
    // No list was rewritten: the notepad alone is replaced in one step.
    if (prepare_notepad(notepad, {}) && dos::commit_replace(notepad)) return true;
    io::io_result();
    *failed_file = "TORDLC.DAT";
    return false;
  }
  auto fail_before_commit = [&](const std::string& file) {
    io::io_result();
    dos::abandon_replace(notepad);
    DiscardAllFrom(0);
    EndJournal();
    *failed_file = file;
    return false;
  };
  if (!prepare_notepad(notepad, JournalNote())) {
    return fail_before_commit(JournalFailed() ? kJournalName : "TORDLC.DAT");
  }
  if (!CompleteNewNotepad(notepad)) return fail_before_commit("TORDLC.DAT");
  // All new files reach the disk in one flush per file system (the journal
  // and the new notepad share a directory) before the commit is written.
  std::vector<std::string> paths;
  paths.reserve(Prepared.size() + 1);
  for (const PreparedList& list : Prepared) paths.push_back(list.TempHost);
  paths.push_back(notepad.temp_host);
  if (!dos::flush_file_systems(paths)) {
    return fail_before_commit(Prepared.empty() ? "TORDLC.DAT"
                                               : Prepared.front().Directory + "FILES.BBS");
  }
  if (!CommitJournal()) return fail_before_commit(kJournalName);

  host::FileSystem& fs = host::filesystem();
  host::Err err = host::Err::kOk;
  std::vector<std::string> placed;
  placed.reserve(Prepared.size() + 1);
  for (const PreparedList& list : Prepared) {
    host::entry_changed(list.TempHost);
    if (!fs.rename(list.TempHost, list.TargetHost, &err)) {
      *failed_file = list.Directory + "FILES.BBS";
      break;
    }
    placed.push_back(list.TargetHost);
  }
  if (placed.size() == Prepared.size()) {
    host::entry_changed(notepad.temp_host);
    host::entry_changed(notepad.target_host);
    if (fs.rename(notepad.temp_host, notepad.target_host, &err)) {
      placed.push_back(notepad.target_host);
    } else {
      *failed_file = "TORDLC.DAT";
    }
  }
  const bool complete = placed.size() == Prepared.size() + 1;
  Prepared.clear();
  // The renames reach the disk before the journal that could redo them goes.
  if (complete && dos::flush_file_systems(placed)) {
    EndJournal();
  } else {
    io::io_result();
    CloseJournal();
  }
  UpdateLeftForNextRun = !complete;
  return complete;
}

void ProcessDownloads() {
  std::string failed_file;
  if (!PrepareFileLists(&failed_file)) AbortRun(failed_file);
}

void CommitRun(NotepadPreparer prepare_notepad) {
  std::string failed_file;
  if (!CommitUpdates(prepare_notepad, &failed_file)) AbortRun(failed_file);
}
