#include "tordlc/tallies.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "common/console.h"
#include "common/io_error.h"
#include "common/strings.h"
#include "host/filesystem.h"
#include "tordlc/download_list.h"
#include "tordlc/file_list.h"

namespace {

// The lists that ProcessDownloads wrote and CommitRun puts in place.
std::vector<PreparedList> Prepared;

// The downloads of one host directory, which the logs may spell in several
// ways (D:\FILES\ and \FILES\ while D is the current drive): its FILES.BBS is
// rewritten once with all of them.
struct DirectoryGroup {
  std::string Directory;  // the first spelling in the list's order
  DirectoryTally Tally;
};

std::string HostKey(const std::string& directory) {
  const std::string host_path = dos::host_path_of(directory + "FILES.BBS");
  if (host_path.empty()) return "?" + directory;  // no such drive: the open will fail
  const std::string id = host::filesystem().identity(host_path);
  return id.empty() ? "path " + host_path : "file " + id;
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

std::vector<DirectoryGroup> GroupDirectories() {
  std::vector<DirectoryGroup> groups;
  std::unordered_map<std::string, size_t> by_host;
  for (const DirectoryDownloads* d : DownloadedDirectories()) {
    const auto [it, added] = by_host.emplace(HostKey(d->Directory), groups.size());
    if (added) groups.push_back(DirectoryGroup{d->Directory, {}});
    AddToTally(groups[it->second].Tally, d->Files);
  }
  return groups;
}

// Each entry takes 20 characters (more for a count of five digits or more),
// so that the 80-column screen shows four in a row.
void ShowTally(const DirectoryTally& tally) {
  console::set_text_colour(5);
  // One write for the whole tally: on a terminal every write is flushed.
  std::string entries;
  for (const DownloadedFile& f : tally) {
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
  console::restore_normal_colour();
  console::exit_program(0);
}

// Ends the workers; after a failure removes everything the run made.
void EndPreparing(ListCopier& copier, std::vector<ListRewrite>& rewrites, bool ok) {
  StopCopier(copier);
  if (ok) return;
  for (ListRewrite& w : rewrites) AbandonRewrite(w);
  DiscardAllFrom(0);
}

}  // namespace

bool PrepareFileLists(std::string* failed_file) {
  DiscardAllFrom(0);
  if (NoDownloads()) {
    console::set_text_colour(7);
    console::write_line("No new downloads found");
    console::write_line();
    return true;
  }
  // The copies of the next directories' lists are made by worker threads
  // while this one's is ended and its tally shown; messages and results
  // still come in the order of the directories.
  const std::vector<DirectoryGroup> groups = GroupDirectories();
  std::vector<ListRewrite> rewrites(groups.size());
  ListCopier copier;
  StartCopier(copier, ListCopyWorkers());
  const size_t ahead = copier.Threads.empty() ? 1 : 4 * copier.Threads.size();
  size_t begun = 0;
  bool ok = true;
  try {
    for (size_t i = 0; i < groups.size() && ok; ++i) {
      for (; begun < groups.size() && begun < i + ahead; ++begun) {
        BeginRewrite(groups[begun].Directory, groups[begun].Tally, &rewrites[begun]);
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
        *failed_file = groups[i].Directory + "FILES.BBS";
        ok = false;
        break;
      }
      if (result == RewriteResult::kPrepared) Prepared.push_back(std::move(list));
      ShowTally(groups[i].Tally);
    }
  } catch (...) {
    ok = false;  // memory ran out: nothing of this run stays, and the failure goes on up
    EndPreparing(copier, rewrites, ok);
    throw;
  }
  EndPreparing(copier, rewrites, ok);
  return ok;
}

// The lists go in place first and the notepad last: until the notepad is
// saved, the old lists can still be put back, and the next run would count
// this run's downloads again. Each list keeps a second name of its old
// version (a hard link) until the notepad is saved, so that undoing is one
// rename per list. Only a crash between the first list's rename and the
// notepad's rename can leave new lists beside the old notepad; that window
// holds no writing or flushing, only renames.
bool CommitUpdates(NotepadPreparer prepare_notepad, std::string* failed_file) {
  dos::Replacement notepad;
  if (!prepare_notepad(notepad)) {
    io::io_result();
    dos::abandon_replace(notepad);
    DiscardAllFrom(0);
    *failed_file = "TORDLC.DAT";
    return false;
  }
  if (!FlushPreparedLists(Prepared)) {
    dos::abandon_replace(notepad);
    *failed_file = Prepared.front().Directory + "FILES.BBS";
    DiscardAllFrom(0);
    return false;
  }
  size_t placed = 0;
  while (placed < Prepared.size() && PutListInPlace(Prepared[placed])) ++placed;
  const bool lists_placed = placed == Prepared.size();
  if (lists_placed && dos::commit_replace(notepad)) {
    for (PreparedList& list : Prepared) DropBackup(list);
    Prepared.clear();
    return true;
  }
  io::io_result();
  if (!lists_placed) dos::abandon_replace(notepad);
  *failed_file = lists_placed ? "TORDLC.DAT" : Prepared[placed].Directory + "FILES.BBS";
  for (size_t i = 0; i < placed; ++i) {
    if (!RestoreOldList(Prepared[i])) {
      console::write_line("Can't restore the old " + Prepared[i].Directory + "FILES.BBS");
    }
  }
  DiscardAllFrom(placed);
  return false;
}

void ProcessDownloads() {
  std::string failed_file;
  if (!PrepareFileLists(&failed_file)) AbortRun(failed_file);
}

void CommitRun(NotepadPreparer prepare_notepad) {
  std::string failed_file;
  if (!CommitUpdates(prepare_notepad, &failed_file)) AbortRun(failed_file);
}
