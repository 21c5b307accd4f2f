#include "tordlc/file_list.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>
#include <string>
#include <system_error>

#include "common/io_error.h"
#include "common/strings.h"
#include "host/console.h"
#include "host/cpus.h"
#include "host/dos.h"
#include "tordlc/counter_field.h"
#include "tordlc/list_stream.h"
#include "tordlc/worker_threads.h"

namespace {

// A list that must stay as it is (read-only, or with further names that a
// rename would part from it) is told before any new file is made for it.
RewriteResult KeptList(const dos::Resolved& list) {
  std::string target;
  host::FileStatus status;
  if (!dos::find_replace_target(list, &target, &status)) return RewriteResult::kFailed;
  switch (dos::kept_as_is(status)) {
    case dos::KeptAsIs::kReadOnly:
      return RewriteResult::kReadOnly;
    case dos::KeptAsIs::kLinked:
      return RewriteResult::kLinked;
    case dos::KeptAsIs::kNo:
      break;
  }
  return RewriteResult::kPrepared;
}

void ShowLeftAlone(const std::string& message) {
  console::set_text_colour(12);
  console::write_line(message);
  console::set_text_colour(3);
}

}  // namespace

void BeginRewrite(std::string_view directory, const dos::Resolved& list,
                  const DirectoryTally& tally, const ConfigRecord& settings,
                  const dos::TempNote& note, ListRewrite* w) {
  w->Directory = std::string(directory);
  w->Copy = ListCopy{};
  w->Copy.Tally = &tally;
  w->Copy.Settings = &settings;
  if (list.host_path.empty()) {  // on a drive without a mapping
    w->Result = RewriteResult::kNoList;
    return;
  }
  if (!dos::open_file(w->OldList, list, dos::kReadOnly)) {
    io::io_result();
    dos::tell_if_not_regular(w->Directory + "FILES.BBS");
    // A list that is there but cannot be read is a failure like a failed
    // write: going on would lose this run's downloads of the directory.
    // So is a list that the host cannot tell about.
    host::FileStatus st;
    host::Err err = host::Err::kOk;
    const bool told = dos::file_status(list.host_path, &st, &err);
    const bool exists = !told || st.type == host::FileType::kFile;
    w->Result = exists ? RewriteResult::kFailed : RewriteResult::kNoList;
    return;
  }
  w->Result = KeptList(list);
  if (w->Result != RewriteResult::kPrepared) {
    dos::close_file(w->OldList);
    io::io_result();
    return;
  }
  if (!w->New.begin(list, "FILES.DLC", note)) {
    dos::close_file(w->OldList);
    io::io_result();
    w->New.abandon();
    io::io_result();
    w->Result = RewriteResult::kFailed;
    return;
  }
  w->Copy.From = w->OldList;
  w->Copy.To = w->New.file();
  w->Result = RewriteResult::kPrepared;
}

void RewriteFileList(ListCopy& copy) {
  using list_copy::Ending, list_copy::kCrLf, list_copy::kNoEnding;
  const list_copy::TallyNames names(*copy.Tally);
  const ConfigRecord& settings = *copy.Settings;
  list_copy::ListStream list(copy);
  std::string_view line;
  Ending ending = kNoEnding, last_ending = kCrLf;
  std::string changed;
  while (list.Next(&line, &ending)) {
    const bool own_ending = ending != kNoEnding;
    if (!own_ending) ending = last_ending;
    last_ending = ending;
    if (IsFileLine(line)) {
      const list_copy::TallyNames::Entry* found = names.Find(LineFileName(line));
      if (found != nullptr) {
        changed.assign(line);
        RaiseCounter(settings, changed, found->Count);
        copy.Listed.insert(*found->Name);
        list.Put(changed, ending);
        continue;
      }
      // Most lines of a list counted before are in the normal form already.
      if (settings.CounterForAllFiles && !InNormalForm(settings, line)) {
        changed.assign(line);
        RebuildFileLine(settings, changed);
        list.Put(changed, ending);
        continue;
      }
    }
    if (own_ending) {
      list.Keep(line, ending);
    } else {
      list.Put(line, ending);
    }
  }
  list.Finish();
}

RewriteResult EndRewrite(ListRewrite& w, PreparedList* list) {
  if (w.Copy.OutOfMemory) {
    AbandonRewrite(w);
    throw std::bad_alloc();
  }
  w.Ended = true;
  if (w.Result == RewriteResult::kNoList) ShowLeftAlone("No FILES.BBS found in " + w.Directory);
  if (w.Result == RewriteResult::kReadOnly) {
    ShowLeftAlone("Read-only FILES.BBS left unchanged in " + w.Directory);
  }
  if (w.Result == RewriteResult::kLinked) {
    ShowLeftAlone("FILES.BBS with further links left unchanged in " + w.Directory);
  }
  if (w.Result != RewriteResult::kPrepared) return w.Result;
  bool ok = w.Copy.Error == host::Err::kOk;
  if (!ok) io::set_io_error(host::dos_code(w.Copy.Error));
  // The new lists of a run reach the disk together, before any of them takes
  // its place (CommitUpdates).
  ok = ok && w.New.seal();
  dos::close_file(w.OldList);  // a read-only file: nothing can be lost in closing it
  io::io_result();
  if (!ok) {
    w.New.abandon();
    io::io_result();
    return w.Result = RewriteResult::kFailed;
  }
  *list = PreparedList{w.Directory, w.New.target_host(), w.New.temp_host(),
                       w.New.target_status().file_system};
  return RewriteResult::kPrepared;
}

void AbandonRewrite(ListRewrite& w) {
  if (w.Ended || w.Result != RewriteResult::kPrepared) return;
  dos::close_file(w.OldList);
  io::io_result();
  w.New.abandon();
  io::io_result();
  w.Result = RewriteResult::kFailed;
}

namespace {

// Makes a copy taken from the queue, with the lock released meanwhile, and
// wakes the run's thread when it waits for that copy.
void MakeCopy(ListCopier* copier, std::unique_lock<std::mutex>& lock) {
  ListCopy* copy = copier->Queue.front();
  copier->Queue.pop_front();
  lock.unlock();
  try {
    RewriteFileList(*copy);
  } catch (const std::bad_alloc&) {
    copy->OutOfMemory = true;  // the run's own thread reports it
  }
  lock.lock();
  copy->Done = true;
  if (copier->Awaited == copy) copier->CopyDone.notify_one();
}

// A worker sleeps only while there is no copy to make, and wakes the run's
// thread only for the copy that it waits for.
void CopyLists(ListCopier* copier) {
  std::unique_lock<std::mutex> lock(copier->Lock);
  for (;;) {
    if (copier->Queue.empty() && !copier->Stop) {
      ++copier->Idle;
      copier->WorkCame.wait(lock, [&] { return copier->Stop || !copier->Queue.empty(); });
      --copier->Idle;
    }
    if (copier->Queue.empty()) return;
    MakeCopy(copier, lock);
  }
}

}  // namespace

size_t ListCopyWorkers(int chosen) {
  if (chosen >= 0) return static_cast<size_t>(chosen);
  if (!dos::shared_by_threads()) return 0;
  // The run's thread makes copies too while it waits for one (AwaitCopy), so
  // a worker pays on two processors already.
  return std::max<size_t>(SpareWorkerThreads(), host::usable_processors() >= 2 ? 1 : 0);
}

size_t RenameWorkers(int chosen) {
  constexpr size_t kRenameThreads = 8;
  if (chosen >= 0) return static_cast<size_t>(chosen);
  return dos::shared_by_threads() ? kRenameThreads : 0;
}

void StartCopier(ListCopier& copier, size_t workers) {
  try {
    for (size_t i = 0; i < workers; ++i) copier.Threads.emplace_back(CopyLists, &copier);
  } catch (const std::system_error&) {
    // Fewer threads, or none: the copies are then made by the caller.
  }
}

void SubmitCopy(ListCopier& copier, ListCopy& copy) {
  if (copier.Threads.empty()) {
    RewriteFileList(copy);
    copy.Done = true;
    return;
  }
  std::lock_guard<std::mutex> lock(copier.Lock);
  copier.Queue.push_back(&copy);
  if (copier.Idle > 0) copier.WorkCame.notify_one();
}

void AwaitCopy(ListCopier& copier, ListCopy& copy) {
  std::unique_lock<std::mutex> lock(copier.Lock);
  copier.Awaited = &copy;
  // Rather than wait, the run's thread makes the copies still queued, the
  // awaited one first when no worker has taken it yet.
  while (!copy.Done) {
    if (copier.Queue.empty()) {
      copier.CopyDone.wait(lock, [&] { return copy.Done; });
    } else {
      MakeCopy(&copier, lock);
    }
  }
  copier.Awaited = nullptr;
}

ListCopier::~ListCopier() {
  StopCopier(*this);
}

void StopCopier(ListCopier& copier) {
  {
    std::lock_guard<std::mutex> lock(copier.Lock);
    copier.Stop = true;
    copier.WorkCame.notify_all();
  }
  for (std::thread& t : copier.Threads) t.join();
  copier.Threads.clear();
}
