// Rewriting a directory's FILES.BBS with raised download counters. The new
// list is written beside the old one first and only later put in its place,
// so that the lists of all directories and the notepad of a run can take
// effect together (see update.h).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "host/dos.h"
#include "host/dos_replacement.h"
#include "host/filesystem.h"
#include "tordlc/download_list.h"
#include "tordlc/task_config.h"

// The new downloads of one directory: file names (upper case) with counts.
using DirectoryTally = std::vector<DownloadedFile>;

// A directory's new FILES.BBS, written completely under a temporary name
// beside the old list and named in the run's journal.
struct PreparedList {
  std::string Directory;    // the DOS directory, as the messages show it
  std::string TargetHost;   // host path of FILES.BBS
  std::string TempHost;     // host path of the new list
  uint64_t FileSystem = 0;  // the file system that holds both (FileStatus::file_system)
};

enum class RewriteResult {
  kPrepared,  // list holds the new FILES.BBS
  kNoList,    // no FILES.BBS: reported in light red, nothing made
  kReadOnly,  // a read-only FILES.BBS: left as it is, reported in light red
  kLinked,    // a FILES.BBS with further hard links: the same
  kFailed,    // opening, reading or writing failed; nothing is left behind
};

// The copy of an old list into its new file. It touches nothing but the two
// open files (dos::read_at, dos::write_at) and the settings, so that
// several copies can be made at once by worker threads.
struct ListCopy {
  dos::File From, To;  // the old and the new list
  const DirectoryTally* Tally = nullptr;
  const ConfigRecord* Settings = nullptr;  // the run's settings
  // The names of the tally (upper case) that found their line in the list.
  std::unordered_set<std::string> Listed;
  host::Err Error = host::Err::kOk;  // the first failure, of a read or a write
  bool Done = false;                 // set when the copy is complete (ListCopier)
  bool OutOfMemory = false;          // a worker's copy ran out of memory
};

// The rewriting of one directory's FILES.BBS, in three steps: begin (open
// the old list, create the new one), copy, end (messages, permissions,
// close, or clean-up after a failure).
struct ListRewrite {
  std::string Directory;
  RewriteResult Result = RewriteResult::kFailed;
  bool Ended = false;  // EndRewrite has taken it
  dos::File OldList;
  dos::Replacement New;
  ListCopy Copy;
};

// Opens directory + "FILES.BBS" and creates the new list beside it. Shows
// nothing: EndRewrite gives the messages. Result is kPrepared when the copy
// is to be made, else kNoList, kReadOnly, kLinked or kFailed (nothing made
// and nothing left open).
// list is the directory's FILES.BBS as the run resolved it once (an empty
// host path for a drive without a mapping: no list). note is passed on to
// dos::Replacement::begin, to name the new list in the run's journal.
void BeginRewrite(std::string_view directory, const dos::Resolved& list,
                  const DirectoryTally& tally, const ConfigRecord& settings,
                  const dos::TempNote& note, ListRewrite* w);
// Copies the list line by line into the new file, raising the counter of
// every file line whose name (without regard to case) is in the tally, and
// normalising the other file lines when CounterForAllFiles is set. Lines of
// any length are copied whole; each keeps its own line end (CR LF, CR or LF),
// a last line without one gets that of the line before it (CR LF when there
// is none), and a Ctrl-Z ends the list.
void RewriteFileList(ListCopy& copy);
// After the copy: shows "No FILES.BBS found in" for a missing list (and a
// like line for a list kept as it is), gives the new list the old one's
// owner, group and mode and closes both; on any failure removes
// the new list. With kPrepared, list describes the new list. Throws
// std::bad_alloc, with nothing left open, when a worker's copy ran out of memory.
RewriteResult EndRewrite(ListRewrite& w, PreparedList* list);
// Closes and removes what BeginRewrite made, when the run stops before
// EndRewrite (the copy must be complete or not submitted).
void AbandonRewrite(ListRewrite& w);

// Worker threads that make list copies while the run goes on with the next
// directories. Without threads the copies are made at once by SubmitCopy.
struct ListCopier {
  ~ListCopier();  // StopCopier
  std::mutex Lock;
  std::condition_variable WorkCame;  // for the workers: a copy to make, or Stop
  std::condition_variable CopyDone;  // for the run's thread: the copy it awaits is done
  std::deque<ListCopy*> Queue;
  std::vector<std::thread> Threads;
  size_t Idle = 0;                    // workers waiting for a copy
  const ListCopy* Awaited = nullptr;  // the copy the run's thread waits for
  bool Stop = false;
};
// The number of workers to use: chosen when it is 0 or more; otherwise on the
// host's own file system as many as the processor has cores to spare (at
// least one with two cores, at most 6), none on another file system (the test
// doubles).
size_t ListCopyWorkers(int chosen = -1);
// The number of threads that put the new lists in place: renames wait on the
// disk rather than the processor, so chosen when it is 0 or more, otherwise on
// the host's own file system a fixed number whatever the cores, none on
// another file system.
size_t RenameWorkers(int chosen = -1);
void StartCopier(ListCopier& copier, size_t workers);
void SubmitCopy(ListCopier& copier, ListCopy& copy);
// Returns when the copy is done; meanwhile makes the copies still queued.
void AwaitCopy(ListCopier& copier, ListCopy& copy);
// Lets the workers finish the copies submitted and ends them.
void StopCopier(ListCopier& copier);
