#include "tordlc/update_journal.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/io_error.h"
#include "host/console.h"
#include "host/host_path.h"
#include "host/paths.h"
#include "tordlc/journal_check.h"
#include "tordlc/journal_format.h"
#include "tordlc/update.h"

namespace {

bool Fail(JournalFile& journal, host::Err err) {
  journal.Failed = true;
  io::set_io_error(host::dos_code(err));
  return false;
}

// Appends an entry with one write, so that a kill leaves it whole or cut off
// at its end, where a reader stops.
bool Append(JournalFile& journal, const JournalBytes& entry) {
  if (!journal.File.is_open()) return true;
  if (io::io_pending()) return false;
  host::Err err = host::Err::kOk;
  if (!dos::write_at(journal.File, journal.Size, entry.data(), entry.size(), &err)) {
    return Fail(journal, err);
  }
  journal.Hash = JournalHash(journal.Hash, entry.data(), entry.size());
  journal.Size += entry.size();
  return true;
}

// The journal's host path. False, with the pending code set, when it cannot
// be found.
bool JournalHost(std::string* host_path) {
  return dos::host_path_of(kJournalName, host_path);
}

bool ReadWhole(const std::string& host_path, std::string* bytes) {
  host::Err err = host::Err::kOk;
  dos::File f;
  if (!dos::open_host_file(f, host_path, false, &err)) return false;
  bool ok = true;
  char buf[64 * 1024];
  for (;;) {
    const int64_t got = dos::read_at(f, bytes->size(), buf, sizeof buf, &err);
    if (got < 0) ok = false;
    if (got <= 0) break;
    bytes->append(buf, static_cast<size_t>(got));
  }
  dos::close_file(f, &err);
  return ok;
}

// What stands under a name: nothing (no file, directory or link), a file
// that is no link, something else, or kUnknown with *err set when the host
// cannot tell.
enum class Entry { kNothing, kFile, kOther, kUnknown };
Entry EntryAt(const std::string& host_path, host::Err* err) {
  host::FileStatus st;
  if (!dos::file_status(host_path, &st, err)) return Entry::kUnknown;
  if (st.is_link) return Entry::kOther;
  if (st.type == host::FileType::kNone) return Entry::kNothing;
  return st.type == host::FileType::kFile ? Entry::kFile : Entry::kOther;
}

// Whether the journal names only files that this program could have made
// (journal_check.h). Of a journal that was not committed, an entry that a
// power failure left with zeros in a path names no file and is passed over.
bool OnlyOwnFiles(JournalContent& content) {
  const auto torn = [](const std::string& path) {
    return path.empty() || path.find('\0') != std::string::npos;
  };
  if (!content.Committed) {
    std::erase_if(content.Files,
                  [&](const NamedFile& f) { return torn(f.Target) || torn(f.Temp); });
  }
  return std::all_of(content.Files.begin(), content.Files.end(), OwnNewFile);
}

}  // namespace

bool BeginJournal(JournalFile& journal) {
  EndJournal(journal);
  journal = JournalFile{};
  if (io::io_pending()) return false;
  if (!JournalHost(&journal.Host)) {
    journal.Failed = true;
    return false;
  }
  host::Err err = host::Err::kOk;
  if (!dos::create_new_file(journal.File, journal.Host, &err)) return Fail(journal, err);
  return Append(journal, JournalHead());
}

bool JournalOpen(const JournalFile& journal) {
  return journal.File.is_open();
}

namespace {

// canonical: both paths lie in a directory known to be its canonical form
// (PathFacts::canonical_dir), so they are named as they are.
bool Take(JournalFile& journal, const std::string& target_host, const std::string& temp_host,
          bool canonical = false) {
  std::string target = target_host, temp = temp_host;
  if (!canonical && (!JournalPath(target_host, &target) || !JournalPath(temp_host, &temp))) {
    return Fail(journal, host::Err::kIo);
  }
  if (!Append(journal, TakeEntry(target, temp))) return false;
  ++journal.Taken;
  journal.Named.insert(temp_host);
  return true;
}

bool Free(JournalFile& journal, const std::string& temp_host) {
  std::string temp;
  if (!JournalPath(temp_host, &temp)) return Fail(journal, host::Err::kIo);
  if (!Append(journal, FreeEntry(temp))) return false;
  journal.Named.erase(temp_host);
  return true;
}

}  // namespace

bool ReserveNewFile(JournalFile& journal, const dos::Resolved& target,
                    const std::string& temp_name) {
  const std::string& target_host = target.host_path;
  if (target_host.empty()) return true;  // no such drive: nothing will be made
  // The new file goes beside the file that a link leads to; a target that
  // cannot be looked at gets no new file (making it fails the same way). The
  // status that the lookup took tells whether it is a link.
  const bool no_link = target.facts.looked_at && !target.facts.status.is_link;
  std::string replaced = target_host;
  host::FileStatus status;
  host::Err err = host::Err::kOk;
  if (!no_link && !dos::replaced_file(target_host, &replaced, &status, &err)) return true;
  const bool canonical = no_link && target.facts.canonical_dir;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string temp = dos::working_path(replaced, temp_name, attempt);
    const Entry entry = EntryAt(temp, &err);
    if (entry == Entry::kUnknown) return Fail(journal, err);
    if (entry != Entry::kNothing) continue;
    if (!Take(journal, target_host, temp, canonical)) return false;
    journal.Reserved.insert(temp);
    return true;
  }
  return true;  // no free name: making the file fails and is told then
}

bool FlushJournal(JournalFile& journal) {
  if (!journal.File.is_open()) return true;
  // The journal's own data and its name in its directory: two small flushes
  // instead of one of the whole file system, which would also wait for every
  // other file written lately.
  host::Err err = host::Err::kOk;
  const std::string dir(host::parent_dir(journal.Host));
  return (dos::flush_file(journal.File, &err) && dos::flush_directory(dir, &err)) ||
         Fail(journal, err);
}

dos::TempNote JournalNote(JournalFile& journal) {
  return [&journal](const std::string& target_host, const std::string& temp_host, bool taking) {
    if (!journal.File.is_open()) return true;
    if (taking) {
      if (journal.Reserved.erase(temp_host) > 0) return true;  // found free when reserved
      // Another name, when the reserved one was taken meanwhile: named only
      // when nothing stands under it, so that the journal never names
      // another's file (making it then fails, and the next name is tried).
      host::Err err = host::Err::kOk;
      const Entry entry = EntryAt(temp_host, &err);
      if (entry == Entry::kUnknown) return Fail(journal, err);
      return entry != Entry::kNothing || Take(journal, target_host, temp_host);
    }
    journal.Reserved.erase(temp_host);
    return journal.Named.count(temp_host) == 0 || Free(journal, temp_host);
  };
}

bool CommitJournal(JournalFile& journal) {
  // Names taken ahead for files that were not made (a directory without a
  // list) are given up, so that the commit names only this run's own files.
  for (const std::string& temp : journal.Reserved) {
    if (!Free(journal, temp)) return false;
  }
  journal.Reserved.clear();
  if (!Append(journal, CommitEntry(journal.Taken, journal.Hash))) return false;
  host::Err err = host::Err::kOk;
  if (!dos::flush_file(journal.File, &err)) return Fail(journal, err);
  journal.Named.clear();
  return true;
}

void EndJournal(JournalFile& journal) {
  if (!journal.File.is_open()) return;
  // An undone update whose new files could not all be removed keeps its
  // journal: the next run removes them.
  host::Err unknown = host::Err::kOk;
  for (const std::string& temp : journal.Named) {
    if (EntryAt(temp, &unknown) != Entry::kNothing) return CloseJournal(journal);
  }
  host::Err ignored = host::Err::kOk;
  dos::close_file(journal.File, &ignored);
  dos::remove_host_file(journal.Host, &ignored);
}

void CloseJournal(JournalFile& journal) {
  host::Err ignored = host::Err::kOk;
  dos::close_file(journal.File, &ignored);
}

bool JournalFailed(const JournalFile& journal) {
  return journal.Failed;
}

namespace {

// Whether a file stands at path (*yes). False, with failed_file set, when the
// host cannot tell what stands under the name (the journal is named by its
// own name).
bool FileStandsAt(const std::string& path, const std::string& journal_host, bool* yes,
                  std::string* failed_file) {
  host::Err err = host::Err::kOk;
  const Entry entry = EntryAt(path, &err);
  *yes = entry == Entry::kFile;
  if (entry == Entry::kUnknown) *failed_file = path == journal_host ? kJournalName : path;
  return entry != Entry::kUnknown;
}

// A committed update: the new files that are still there are put in place,
// and the renames flushed. False, with failed_file set, when one fails.
bool CompleteCommitted(const JournalContent& content, const std::string& journal_host,
                       std::string* failed_file) {
  console::write_line("Completing the update of the interrupted last run");
  host::Err err = host::Err::kOk;
  std::vector<std::string> placed;
  for (const NamedFile& f : content.Files) {
    // A new file that is gone was put in place before the interruption.
    bool there = false;
    if (!FileStandsAt(f.Temp, journal_host, &there, failed_file)) return false;
    if (!there) continue;
    // A link stays: the new file takes the place of the file it leads to.
    std::string replaced;
    host::FileStatus status;
    if (!dos::replaced_file(f.Target, &replaced, &status, &err) ||
        !dos::rename_host_file(f.Temp, replaced, &err)) {
      *failed_file = f.Target;
      return false;
    }
    placed.push_back(replaced);
  }
  // The renames reach the disk before the journal that could redo them goes.
  placed.push_back(journal_host);
  dos::flush_file_systems(placed);
  if (io::io_result() != 0) {
    *failed_file = kJournalName;
    return false;
  }
  return true;
}

// An update that was not committed: its new files are removed, and the
// removals flushed. False, with failed_file set, when one fails.
bool RemoveUnfinished(const JournalContent& content, const std::string& journal_host,
                      std::string* failed_file) {
  console::write_line("Removing the unfinished files of the interrupted last run");
  host::Err err = host::Err::kOk;
  std::vector<std::string> cleared{journal_host};
  for (const NamedFile& f : content.Files) {
    bool there = false;
    if (!FileStandsAt(f.Temp, journal_host, &there, failed_file)) return false;
    if (there && !dos::remove_host_file(f.Temp, &err)) {
      *failed_file = f.Temp;
      return false;
    }
    if (!FileStandsAt(f.Target, journal_host, &there, failed_file)) return false;
    if (there) cleared.push_back(f.Target);
  }
  // The removals reach the disk before the journal that names the files goes.
  dos::flush_file_systems(cleared);
  io::io_result();
  return true;
}

}  // namespace

Recovery RecoverInterruptedRun(std::string* failed_file) {
  std::string host_path;
  if (!JournalHost(&host_path)) {
    io::io_result();
    *failed_file = kJournalName;
    return Recovery::kFailed;
  }
  bool found = false;
  if (!FileStandsAt(host_path, host_path, &found, failed_file)) return Recovery::kFailed;
  if (!found) return Recovery::kNothing;
  std::string bytes;
  JournalContent content;
  // A journal that names any other file is not acted on at all.
  if (!ReadWhole(host_path, &bytes) || !ParseJournal(bytes, &content) || !OnlyOwnFiles(content)) {
    *failed_file = kJournalName;
    return Recovery::kFailed;
  }
  console::set_text_colour(14);
  const bool done = content.Committed ? CompleteCommitted(content, host_path, failed_file)
                                      : RemoveUnfinished(content, host_path, failed_file);
  if (!done) return Recovery::kFailed;
  console::set_text_colour(3);
  host::Err err = host::Err::kOk;
  if (!dos::remove_host_file(host_path, &err)) {
    *failed_file = kJournalName;
    return Recovery::kFailed;
  }
  return content.Committed ? Recovery::kCompleted : Recovery::kUndone;
}
