#include "tordlc/journal_format.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/le.h"

namespace {

constexpr char kMagic[] = "TORDLC JOURNAL\x1A";  // with its NUL: 16 bytes
constexpr size_t kMagicSize = sizeof kMagic;
static_assert(kMagicSize == 16);
constexpr uint8_t kTake = 'T', kFree = 'F', kCommit = 'C';
constexpr size_t kCommitSize = 1 + 4 + 8;

void PutPath(JournalBytes& entry, const std::string& path) {
  const size_t at = entry.size();
  entry.resize(at + 2);
  le::put_u16(entry.data(), at, static_cast<uint16_t>(path.size()));
  entry.insert(entry.end(), path.begin(), path.end());
}

// A path field at *at of the journal's bytes; false when the journal ends
// inside it.
bool ReadPath(std::string_view bytes, size_t* at, std::string* out) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() - *at < 2) return false;
  const size_t n = le::get_u16(data, *at);
  if (bytes.size() - *at - 2 < n) return false;
  out->assign(bytes.substr(*at + 2, n));
  *at += 2 + n;
  return true;
}

// The commit entry at at: it must end the journal, count the 'T' entries and
// hash every byte in front of it.
bool Commits(std::string_view bytes, size_t at, uint32_t taken, uint64_t hash) {
  if (bytes.size() - at != kCommitSize) return false;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint64_t stored = static_cast<uint64_t>(le::get_u32(data, at + 5)) |
                          static_cast<uint64_t>(le::get_u32(data, at + 9)) << 32;
  return le::get_u32(data, at + 1) == taken && stored == hash;
}

// Drops the file that a 'F' entry gives up: the last one named so.
void GiveUp(std::vector<NamedFile>& files, const std::string& temp) {
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    if (it->Temp == temp) {
      files.erase(std::next(it).base());
      return;
    }
  }
}

}  // namespace

uint64_t JournalHash(uint64_t hash, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  return hash;
}

JournalBytes JournalHead() {
  return JournalBytes(kMagic, kMagic + kMagicSize);
}

JournalBytes TakeEntry(const std::string& target_host, const std::string& temp_host) {
  JournalBytes entry{kTake};
  PutPath(entry, target_host);
  PutPath(entry, temp_host);
  return entry;
}

JournalBytes FreeEntry(const std::string& temp_host) {
  JournalBytes entry{kFree};
  PutPath(entry, temp_host);
  return entry;
}

JournalBytes CommitEntry(uint32_t taken, uint64_t hash) {
  JournalBytes entry(kCommitSize);
  entry[0] = kCommit;
  le::put_u32(entry.data(), 1, taken);
  le::put_u32(entry.data(), 5, static_cast<uint32_t>(hash));
  le::put_u32(entry.data(), 9, static_cast<uint32_t>(hash >> 32));
  return entry;
}

bool ParseJournal(std::string_view bytes, JournalContent* content) {
  *content = JournalContent{};
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  // A journal cut off inside its head (killed right after it was made) is
  // one without entries; so is a head that a power failure left as zeros.
  const size_t head = std::min(bytes.size(), kMagicSize);
  const bool zeros = std::all_of(data, data + head, [](uint8_t b) { return b == 0; });
  if (head > 0 && !zeros && std::memcmp(data, kMagic, head) != 0) return false;
  uint64_t hash = JournalHash(kJournalHashStart, data, head);
  uint32_t taken = 0;
  for (size_t at = head; at < bytes.size();) {
    size_t p = at + 1;
    const uint8_t kind = data[at];
    if (kind == kTake) {
      NamedFile f;
      if (!ReadPath(bytes, &p, &f.Target) || !ReadPath(bytes, &p, &f.Temp)) break;
      content->Files.push_back(std::move(f));
      ++taken;
    } else if (kind == kFree) {
      std::string temp;
      if (!ReadPath(bytes, &p, &temp)) break;
      GiveUp(content->Files, temp);
    } else if (kind == kCommit) {
      content->Committed = Commits(bytes, at, taken, hash);
      break;
    } else if (kind != 0) {
      break;
    }
    hash = JournalHash(hash, data + at, p - at);
    at = p;
  }
  return true;
}
