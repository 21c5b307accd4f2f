#include "tordlc/journal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/console.h"
#include "common/io_error.h"
#include "common/le.h"
#include "host/filesystem.h"

namespace {

constexpr char kMagic[] = "TORDLC JOURNAL\x1A";  // with its NUL: 16 bytes
constexpr size_t kMagicSize = sizeof kMagic;
static_assert(kMagicSize == 16);
constexpr uint8_t kTake = 'T', kFree = 'F', kCommit = 'C';
constexpr size_t kCommitSize = 1 + 4 + 8;

struct JournalFile {
  int Handle = -1;
  std::string Host;
  uint64_t Size = 0;
  uint64_t Hash = 14695981039346656037ull;
  uint32_t Taken = 0;
  bool Failed = false;
  std::unordered_set<std::string> Named;     // new files named, while not committed
  std::unordered_set<std::string> Reserved;  // named ahead, not yet made
};
JournalFile Journal;

void AddToHash(uint64_t& hash, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
}

bool Fail(host::Err err) {
  Journal.Failed = true;
  io::set_io_error(err == host::Err::kNoSpace ? io::kDiskWriteError : host::dos_code(err));
  return false;
}

// Appends an entry with one write, so that a kill leaves it whole or cut off
// at its end, where a reader stops.
bool Append(const std::vector<uint8_t>& entry) {
  if (Journal.Handle < 0) return true;
  if (io::io_pending()) return false;
  host::Err err = host::Err::kOk;
  if (!host::filesystem().write_at(Journal.Handle, Journal.Size, entry.data(), entry.size(),
                                   &err)) {
    return Fail(err);
  }
  AddToHash(Journal.Hash, entry.data(), entry.size());
  Journal.Size += entry.size();
  return true;
}

void PutPath(std::vector<uint8_t>& entry, const std::string& path) {
  const size_t at = entry.size();
  entry.resize(at + 2);
  le::put_u16(entry.data(), at, static_cast<uint16_t>(path.size()));
  entry.insert(entry.end(), path.begin(), path.end());
}

std::string JournalHost() {
  return dos::host_path_of(kJournalName);
}

// One new file named by a journal: where it goes and where it is.
struct NamedFile {
  std::string Target, Temp;
};

// What a journal holds: its new files (those that were made, in the order
// they were named) and whether the update was committed.
struct JournalContent {
  std::vector<NamedFile> Files;
  bool Committed = false;
};

// Reads the entries up to the end or to an entry that was cut off. False
// when the bytes are not a journal. After a power failure, writes that had
// not reached the disk leave zeros: those bytes are passed over (such a
// journal holds no valid commit entry).
bool ParseJournal(const std::vector<uint8_t>& bytes, JournalContent* content) {
  const size_t head = std::min(bytes.size(), kMagicSize);
  const bool zeros =
      std::all_of(bytes.begin(), bytes.begin() + head, [](uint8_t b) { return b == 0; });
  if (head > 0 && !zeros && std::memcmp(bytes.data(), kMagic, head) != 0) return false;
  uint64_t hash = 14695981039346656037ull;
  AddToHash(hash, bytes.data(), head);
  size_t at = head;
  uint32_t taken = 0;
  auto path = [&](size_t& p, std::string* out) {
    if (p + 2 > bytes.size()) return false;
    const size_t n = le::get_u16(bytes.data(), p);
    if (p + 2 + n > bytes.size()) return false;
    out->assign(reinterpret_cast<const char*>(bytes.data()) + p + 2, n);
    p += 2 + n;
    return true;
  };
  while (at < bytes.size()) {
    size_t p = at + 1;
    const uint8_t kind = bytes[at];
    if (kind == kTake) {
      NamedFile f;
      if (!path(p, &f.Target) || !path(p, &f.Temp)) break;
      content->Files.push_back(std::move(f));
      ++taken;
    } else if (kind == kFree) {
      std::string temp;
      if (!path(p, &temp)) break;
      for (auto it = content->Files.rbegin(); it != content->Files.rend(); ++it) {
        if (it->Temp == temp) {
          content->Files.erase(std::next(it).base());
          break;
        }
      }
    } else if (kind == kCommit) {
      if (at + kCommitSize != bytes.size()) break;  // the commit entry comes last
      content->Committed = le::get_u32(bytes.data(), p) == taken &&
                           (static_cast<uint64_t>(le::get_u32(bytes.data(), p + 4)) |
                            static_cast<uint64_t>(le::get_u32(bytes.data(), p + 8)) << 32) == hash;
      break;
    } else if (kind != 0) {
      break;
    }
    AddToHash(hash, bytes.data() + at, p - at);
    at = p;
  }
  return true;
}

bool ReadWhole(const std::string& host_path, std::vector<uint8_t>* bytes) {
  host::FileSystem& fs = host::filesystem();
  host::Err err = host::Err::kOk;
  const int h = fs.open(host_path, false, &err);
  if (h < 0) return false;
  bool ok = true;
  uint8_t buf[64 * 1024];
  for (;;) {
    const int64_t got = fs.read_at(h, bytes->size(), buf, sizeof buf, &err);
    if (got < 0) ok = false;
    if (got <= 0) break;
    bytes->insert(bytes->end(), buf, buf + got);
  }
  fs.close(h, &err);
  return ok;
}

// The new files of a run have one of the working names, FILES.DLC or
// TORDLC.NEW, with a number behind it when that name was taken.
bool IsWorkingName(const std::string& host_path) {
  const std::string name = host_path.substr(host_path.rfind('/') + 1);
  for (const std::string base : {"FILES.DLC", "TORDLC.NEW"}) {
    if (name.compare(0, base.size(), base) != 0) continue;
    if (name.size() == base.size()) return true;
    const std::string suffix = name.substr(base.size());
    return suffix.size() > 1 && suffix[0] == '.' &&
           suffix.find_first_not_of("0123456789", 1) == std::string::npos;
  }
  return false;
}

bool IsFile(const std::string& host_path) {
  host::FileSystem& fs = host::filesystem();
  return fs.type(host_path) == host::FileType::kFile && !fs.is_link(host_path);
}

// Nothing stands under the name: no file, directory or link.
bool NothingAt(const std::string& host_path) {
  host::FileSystem& fs = host::filesystem();
  return fs.type(host_path) == host::FileType::kNone && !fs.is_link(host_path);
}

}  // namespace

bool BeginJournal() {
  EndJournal();
  Journal = JournalFile{};
  if (io::io_pending()) return false;
  Journal.Host = JournalHost();
  host::Err err = host::Err::kPathNotFound;
  const int h = Journal.Host.empty() ? -1 : host::filesystem().create_new(Journal.Host, &err);
  if (h < 0) return Fail(err);
  Journal.Handle = h;
  return Append(std::vector<uint8_t>(kMagic, kMagic + kMagicSize));
}

bool JournalOpen() {
  return Journal.Handle >= 0;
}

namespace {

bool Take(const std::string& target_host, const std::string& temp_host) {
  std::vector<uint8_t> entry{kTake};
  PutPath(entry, target_host);
  PutPath(entry, temp_host);
  if (!Append(entry)) return false;
  ++Journal.Taken;
  Journal.Named.insert(temp_host);
  return true;
}

bool Free(const std::string& temp_host) {
  std::vector<uint8_t> entry{kFree};
  PutPath(entry, temp_host);
  if (!Append(entry)) return false;
  Journal.Named.erase(temp_host);
  return true;
}

}  // namespace

bool ReserveNewFile(const std::string& target_host, const std::string& temp_name) {
  if (target_host.empty()) return true;  // no such drive: nothing will be made
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string temp = dos::working_path(target_host, temp_name, attempt);
    if (!NothingAt(temp)) continue;
    if (!Take(target_host, temp)) return false;
    Journal.Reserved.insert(temp);
    return true;
  }
  return true;  // no free name: making the file fails and is told then
}

bool FlushJournal() {
  if (Journal.Handle < 0) return true;
  // The journal's own data and its name in its directory: two small flushes
  // instead of one of the whole file system, which would also wait for every
  // other file written lately.
  host::FileSystem& fs = host::filesystem();
  host::Err err = host::Err::kOk;
  const std::string dir = Journal.Host.substr(0, std::max<size_t>(Journal.Host.rfind('/'), 1));
  return (fs.sync(Journal.Handle, &err) && fs.sync_directory(dir, &err)) || Fail(err);
}

dos::TempNote JournalNote() {
  return [](const std::string& target_host, const std::string& temp_host, bool taking) {
    if (Journal.Handle < 0) return true;
    if (taking) {
      if (Journal.Reserved.erase(temp_host) > 0) return true;  // found free when reserved
      // Another name, when the reserved one was taken meanwhile: named only
      // when nothing stands under it, so that the journal never names
      // another's file (making it then fails, and the next name is tried).
      return !NothingAt(temp_host) || Take(target_host, temp_host);
    }
    Journal.Reserved.erase(temp_host);
    return Journal.Named.count(temp_host) == 0 || Free(temp_host);
  };
}

bool CommitJournal() {
  // Names taken ahead for files that were not made (a directory without a
  // list) are given up, so that the commit names only this run's own files.
  for (const std::string& temp : Journal.Reserved) {
    if (!Free(temp)) return false;
  }
  Journal.Reserved.clear();
  std::vector<uint8_t> entry(kCommitSize);
  entry[0] = kCommit;
  le::put_u32(entry.data(), 1, Journal.Taken);
  le::put_u32(entry.data(), 5, static_cast<uint32_t>(Journal.Hash));
  le::put_u32(entry.data(), 9, static_cast<uint32_t>(Journal.Hash >> 32));
  if (!Append(entry)) return false;
  host::Err err = host::Err::kOk;
  if (!host::filesystem().sync(Journal.Handle, &err)) return Fail(err);
  Journal.Named.clear();
  return true;
}

void EndJournal() {
  if (Journal.Handle < 0) return;
  // An undone update whose new files could not all be removed keeps its
  // journal: the next run removes them.
  for (const std::string& temp : Journal.Named) {
    if (IsFile(temp)) return CloseJournal();
  }
  host::FileSystem& fs = host::filesystem();
  host::Err ignored = host::Err::kOk;
  fs.close(Journal.Handle, &ignored);
  fs.remove(Journal.Host, &ignored);
  Journal.Handle = -1;
}

void CloseJournal() {
  if (Journal.Handle < 0) return;
  host::Err ignored = host::Err::kOk;
  host::filesystem().close(Journal.Handle, &ignored);
  Journal.Handle = -1;
}

bool JournalFailed() {
  return Journal.Failed;
}

Recovery RecoverInterruptedRun(std::string* failed_file) {
  const std::string host_path = JournalHost();
  if (host_path.empty() || !IsFile(host_path)) return Recovery::kNothing;
  std::vector<uint8_t> bytes;
  JournalContent content;
  if (!ReadWhole(host_path, &bytes) || !ParseJournal(bytes, &content)) {
    *failed_file = kJournalName;
    return Recovery::kFailed;
  }
  host::FileSystem& fs = host::filesystem();
  host::Err err = host::Err::kOk;
  console::set_text_colour(14);
  if (content.Committed) {
    console::write_line("Completing the update of the interrupted last run");
    std::vector<std::string> placed;
    for (const NamedFile& f : content.Files) {
      // A new file that is gone was put in place before the interruption.
      if (!IsFile(f.Temp)) continue;
      if (!fs.rename(f.Temp, f.Target, &err)) {
        *failed_file = f.Target;
        return Recovery::kFailed;
      }
      placed.push_back(f.Target);
    }
    // The renames reach the disk before the journal that could redo them goes.
    placed.push_back(host_path);
    dos::flush_file_systems(placed);
    if (io::io_result() != 0) {
      *failed_file = kJournalName;
      return Recovery::kFailed;
    }
  } else {
    console::write_line("Removing the unfinished files of the interrupted last run");
    std::vector<std::string> cleared{host_path};
    for (const NamedFile& f : content.Files) {
      // Only a file under a working name is removed: a journal that a power
      // failure left with holes cannot name another's file.
      if (IsWorkingName(f.Temp) && IsFile(f.Temp) && !fs.remove(f.Temp, &err)) {
        *failed_file = f.Temp;
        return Recovery::kFailed;
      }
      if (IsFile(f.Target)) cleared.push_back(f.Target);
    }
    // The removals reach the disk before the journal that names the files goes.
    dos::flush_file_systems(cleared);
    io::io_result();
  }
  console::set_text_colour(3);
  if (!fs.remove(host_path, &err)) {
    *failed_file = kJournalName;
    return Recovery::kFailed;
  }
  return content.Committed ? Recovery::kCompleted : Recovery::kUndone;
}
