#include "tordlc/update.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/io_error.h"
#include "host/console.h"
#include "host/host_path.h"
#include "tordlc/download_list.h"
#include "tordlc/file_list.h"
#include "tordlc/tallies.h"
#include "tordlc/update_journal.h"

namespace {

// A DOS path resolved, for naming its new file in the journal ahead; an empty
// host path when it cannot be found (making the file then fails the same way).
dos::Resolved NamedHost(const std::string& dos_path) {
  dos::Resolved resolved;
  if (!dos::resolve_path(dos_path, &resolved)) io::io_result();
  return resolved;
}

// Host paths to flush (dos::flush_file_systems), with the file system of each
// where the run knows it already, so that it is not looked up once a path.
struct FlushList {
  std::vector<std::string> Paths;
  std::vector<uint64_t> FileSystems;
  void Add(const std::string& path, uint64_t file_system = 0) {
    Paths.push_back(path);
    FileSystems.push_back(file_system);
  }
  bool Flush() const { return dos::flush_file_systems(Paths, FileSystems); }
};

// Removes a prepared list that has not been put in place.
void DiscardPreparedList(PreparedList& list) {
  if (list.TempHost.empty()) return;
  host::Err err = host::Err::kOk;
  dos::remove_host_file(list.TempHost, &err);
  list.TempHost.clear();
}

void DiscardAll(RunUpdate& update) {
  for (PreparedList& list : update.Prepared) DiscardPreparedList(list);
  update.Prepared.clear();
}

// Step 1's start: every new file of the run is named in the journal, and the
// journal is on disk, before the first of them is made.
bool NameNewFiles(JournalFile& journal, const std::vector<DirectoryGroup>& groups) {
  if (!BeginJournal(journal)) return false;
  for (const DirectoryGroup& group : groups) {
    if (!ReserveNewFile(journal, group.List, "FILES.DLC")) return false;
  }
  return ReserveNewFile(journal, NamedHost(kHintsName), kNewHintsName) &&
         ReserveNewFile(journal, NamedHost("TORDLC.DAT"), "TORDLC.NEW") && FlushJournal(journal);
}

// Ends the workers; after a failure removes everything the run made.
void EndPreparing(RunUpdate& update, ListCopier& copier, std::vector<ListRewrite>& rewrites,
                  bool ok) {
  StopCopier(copier);
  if (ok) return;
  for (ListRewrite& w : rewrites) AbandonRewrite(w);
  DiscardAll(update);
  EndJournal(update.Journal);
}

// Writes the new lists of the groups. The copies of the next directories'
// lists are made by worker threads while this one's is ended and its tally
// shown; messages and results still come in the order of the directories.
// Each group's tally is emptied once its list is done.
bool WriteNewLists(RunUpdate& update, std::vector<DirectoryGroup>& groups,
                   const ConfigRecord& settings, std::string* failed_file) {
  std::vector<ListRewrite> rewrites(groups.size());
  ListCopier copier;
  StartCopier(copier, ListCopyWorkers(update.CopyWorkers));
  const size_t ahead = copier.Threads.empty() ? 1 : 4 * copier.Threads.size();
  size_t begun = 0;
  bool ok = true;
  try {
    for (size_t i = 0; i < groups.size() && ok; ++i) {
      for (; begun < groups.size() && begun < i + ahead; ++begun) {
        BeginRewrite(groups[begun].Directory, groups[begun].List, groups[begun].Tally, settings,
                     JournalNote(update.Journal), &rewrites[begun]);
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
        *failed_file =
            JournalFailed(update.Journal) ? kJournalName : groups[i].Directory + "FILES.BBS";
        ok = false;
        break;
      }
      if (result == RewriteResult::kPrepared) update.Prepared.push_back(std::move(list));
      ShowTally(groups[i].Tally, rewrites[i].Copy);
      // Done with: a run over many distinct files holds the names of the
      // directories in progress only.
      DirectoryTally().swap(groups[i].Tally);
      std::unordered_set<std::string>().swap(rewrites[i].Copy.Listed);
    }
  } catch (...) {
    ok = false;  // memory ran out: nothing of this run stays, and the failure goes on up
    EndPreparing(update, copier, rewrites, ok);
    throw;
  }
  EndPreparing(update, copier, rewrites, ok);
  return ok;
}

// Seals the new notepad (or hint file); then checks that the old one can be
// replaced by a rename, while nothing of the update has taken effect yet: a
// directory in its place could not be, nor a file that another program holds
// open without sharing it (on Windows), which cannot be opened for writing.
bool CompleteNewNotepad(dos::Replacement& notepad) {
  if (!notepad.seal()) return false;
  host::FileStatus st;
  host::Err err = host::Err::kOk;
  if (!dos::file_status(notepad.target_host(), &st, &err)) return dos::set_pending(err);
  if (st.type == host::FileType::kNone) return true;
  if (st.type != host::FileType::kFile) {
    io::set_io_error(io::kAccessDenied);
    return false;
  }
  dos::File old;
  if (!dos::open_host_file(old, notepad.target_host(), true, &err)) return dos::set_pending(err);
  return dos::close_file(old, &err) || dos::set_pending(err);
}

// The new notepad and hint file of a commit.
struct OwnFiles {
  dos::Replacement Notepad, Hints;
  void Abandon() {
    Hints.abandon();
    Notepad.abandon();
  }
};

// Flushes a new file of the run's own, and the directory that holds it, to
// disk: for an update without lists, whose two small files would not be worth
// a flush of the whole file system (with whatever else it holds unwritten).
bool FlushOwnFile(const dos::Replacement& r) {
  host::Err err = host::Err::kOk;
  return dos::flush_file(r.file(), &err) || dos::set_pending(err);
}

// Flushes the directories that hold the new notepad and hint file (targets:
// the files they replace), each once: they are one directory unless one of
// the two is a link into another.
bool FlushOwnDirectories(const OwnFiles& own, bool targets) {
  std::vector<std::string> done;
  for (const dos::Replacement* r : {&own.Hints, &own.Notepad}) {
    const std::string& path = targets ? r->target_host() : r->temp_host();
    if (path.empty()) continue;
    const std::string dir(host::parent_dir(path));
    if (std::find(done.begin(), done.end(), dir) != done.end()) continue;
    host::Err err = host::Err::kOk;
    if (!dos::flush_directory(dir, &err)) return dos::set_pending(err);
    done.push_back(dir);
  }
  return true;
}

// Writes the new hint file (when hints are given) and the new notepad, each
// completed; without lists each is flushed too. "" when that succeeded, else
// the file that failed.
std::string PrepareOwnFiles(RunUpdate& update, const NotepadRecord& record, const ScanHints* hints,
                            OwnFiles& own) {
  const dos::TempNote note = JournalNote(update.Journal);
  const auto failed = [&](const char* name) {
    return JournalFailed(update.Journal) ? std::string(kJournalName) : std::string(name);
  };
  const bool alone = update.Prepared.empty();
  if (hints != nullptr) {
    if (!PrepareScanHints(own.Hints, *hints, EncodeNotepad(record), note))
      return failed(kHintsName);
    if ((alone && !FlushOwnFile(own.Hints)) || !CompleteNewNotepad(own.Hints)) return kHintsName;
  }
  if (!PrepareNotepad(record, own.Notepad, note)) return failed(kNotepadName);
  if (alone && !FlushOwnFile(own.Notepad)) return kNotepadName;
  return CompleteNewNotepad(own.Notepad) ? "" : kNotepadName;
}

// Flushes the renames of an update to disk: the directories of the notepad and
// the hint file alone when there were no lists, else the file systems.
bool FlushRenames(const RunUpdate& update, const OwnFiles& own, const FlushList& placed) {
  return update.Prepared.empty() ? FlushOwnDirectories(own, true) : placed.Flush();
}

// Step 2 up to the commit entry: the new hint file and notepad, and every new
// file on disk in one flush per file system (the journal, the new notepad and
// the new hint file share a directory). "" when the update is committed, else
// the file that failed.
std::string CommitNewFiles(RunUpdate& update, const NotepadRecord& record, const ScanHints* hints,
                           OwnFiles& own) {
  const std::string failed = PrepareOwnFiles(update, record, hints, own);
  if (!failed.empty()) return failed;
  if (update.Prepared.empty()) {
    if (!FlushOwnDirectories(own, false)) return kNotepadName;
    return CommitJournal(update.Journal) ? "" : kJournalName;
  }
  FlushList paths;
  for (const PreparedList& list : update.Prepared) paths.Add(list.TempHost, list.FileSystem);
  if (hints != nullptr) paths.Add(own.Hints.temp_host());
  paths.Add(own.Notepad.temp_host());
  if (!paths.Flush()) {
    return update.Prepared.empty() ? "TORDLC.DAT" : update.Prepared.front().Directory + "FILES.BBS";
  }
  if (!CommitJournal(update.Journal)) return kJournalName;
  return "";
}

// Puts a new file of the run's own in its place; its path goes to placed.
bool PutOwnFileInPlace(dos::Replacement& r, const char* name, FlushList* placed,
                       std::string* failed_file) {
  if (!r.put_in_place()) {
    *failed_file = name;
    return false;
  }
  placed->Add(r.target_host());
  return true;
}

// Step 3: the renames of the lists (in several threads where the file system
// takes them: the journal makes their order irrelevant), then the hint file,
// the notepad last; the paths put in place go to placed. False, with the file
// concerned in failed_file, when one failed.
bool PutInPlace(const RunUpdate& update, OwnFiles& own, FlushList* placed,
                std::string* failed_file) {
  std::vector<dos::HostRename> renames;
  renames.reserve(update.Prepared.size());
  for (const PreparedList& list : update.Prepared)
    renames.emplace_back(list.TempHost, list.TargetHost);
  std::vector<unsigned char> renamed;
  host::Err err = host::Err::kOk;
  const size_t failed =
      dos::rename_host_files(renames, RenameWorkers(update.CopyWorkers), &renamed, &err);
  for (size_t i = 0; i < renames.size(); ++i) {
    if (renamed[i]) placed->Add(renames[i].second, update.Prepared[i].FileSystem);
  }
  if (failed < renames.size()) {
    dos::set_pending(err);
    *failed_file = update.Prepared[failed].Directory + "FILES.BBS";
    return false;
  }
  if (!own.Hints.temp_host().empty() &&
      !PutOwnFileInPlace(own.Hints, kHintsName, placed, failed_file)) {
    return false;
  }
  return PutOwnFileInPlace(own.Notepad, kNotepadName, placed, failed_file);
}

}  // namespace

bool PrepareFileLists(RunUpdate& update, DownloadList& downloads, const ConfigRecord& settings,
                      std::string* failed_file) {
  DiscardAll(update);
  EndJournal(update.Journal);
  if (NoDownloads(downloads)) {
    console::set_text_colour(7);
    console::write_line("No new downloads found");
    console::write_line();
    return true;
  }
  std::vector<DirectoryGroup> groups;
  std::string failed_directory;
  if (!GroupDirectories(downloads, &groups, &failed_directory)) {
    *failed_file = failed_directory + "FILES.BBS";
    return false;
  }
  if (!NameNewFiles(update.Journal, groups)) {
    io::io_result();
    EndJournal(update.Journal);
    *failed_file = kJournalName;
    return false;
  }
  return WriteNewLists(update, groups, settings, failed_file);
}

// Nothing takes effect before the journal is committed, and everything it
// names does after that: a failure before the commit removes this run's new
// files; a failure after it leaves the rest to the next run, which puts the
// remaining new files in place from the journal before it counts anything.
bool CommitUpdates(RunUpdate& update, const NotepadRecord& record, std::string* failed_file,
                   const ScanHints* hints) {
  update.LeftForNextRun = false;
  OwnFiles own;
  if (!JournalOpen(update.Journal) && hints == nullptr) {
    // No list was rewritten: the notepad alone is replaced in one step.
    if (PrepareNotepad(record, own.Notepad) && own.Notepad.commit()) return true;
    io::io_result();
    *failed_file = "TORDLC.DAT";
    return false;
  }
  // The notepad and the hint file take effect together, lists or not.
  if (!JournalOpen(update.Journal) && !NameNewFiles(update.Journal, {})) {
    io::io_result();
    EndJournal(update.Journal);
    *failed_file = kJournalName;
    return false;
  }
  const std::string failed_before_commit = CommitNewFiles(update, record, hints, own);
  if (!failed_before_commit.empty()) {
    io::io_result();
    own.Abandon();
    DiscardAll(update);
    EndJournal(update.Journal);
    *failed_file = failed_before_commit;
    return false;
  }
  FlushList placed;
  const bool complete = PutInPlace(update, own, &placed, failed_file);
  // The renames reach the disk before the journal that could redo them goes.
  // When they cannot be flushed, the journal stays, the next run puts the
  // files in place again, and the run fails as when a rename failed.
  const bool flushed = complete && FlushRenames(update, own, placed);
  if (complete && !flushed) {
    *failed_file =
        update.Prepared.empty() ? kNotepadName : update.Prepared.front().Directory + "FILES.BBS";
  }
  update.Prepared.clear();
  if (flushed) {
    EndJournal(update.Journal);
  } else {
    io::io_result();
    CloseJournal(update.Journal);
  }
  update.LeftForNextRun = !flushed;
  return flushed;
}
