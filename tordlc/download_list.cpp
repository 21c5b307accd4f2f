#include "tordlc/download_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>

#include "common/counted_string.h"
#include "common/strings.h"

namespace {

constexpr size_t kDirectoryCapacity = CountedString<79>::kCapacity;
constexpr size_t kNameCapacity = CountedString<12>::kCapacity;

// The downloads of a run are looked up once per download line, so a log of
// millions of downloads must not pay for node-based containers: both lookups
// below are flat open-addressing tables that hold indices.

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

uint64_t HashBytes(std::string_view s) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = Mix(h ^ w) * 0xC2B2AE3D27D4EB4Full;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, s.data() + i, s.size() - i);
  return Mix(h ^ tail);
}

// A (directory, file name) pair: the name (at most 12 characters) and its
// length as two words, the directory's number and the count. Pairs are kept
// in the order of their first download, in chunks that never move; the
// lookup table holds their numbers only. 32 bytes per pair, and 8 to 24 bytes
// of table (more while it grows).
struct Pair {
  uint64_t Words[2];
  uint32_t Directory;
  uint64_t Count;
};

constexpr size_t kChunkShift = 14;
constexpr size_t kChunkPairs = size_t{1} << kChunkShift;

// A spelling of a directory as the logs gave it.
struct SpellingSlot {
  uint64_t Hash = 0;
  uint32_t SpellingPlusOne = 0;  // 0: a free slot; else index in Spellings + 1
};

}  // namespace

struct DownloadListState {
  // The directories by number; the downloads stay where they are when more come.
  std::vector<std::unique_ptr<DirectoryDownloads>> DirectoryList;
  // Upper-case directory to its number.
  std::map<std::string, uint32_t, std::less<>> ByDirectory;
  // Spellings seen in the logs and the directory number of each.
  std::vector<std::pair<std::string, uint32_t>> Spellings;
  std::vector<SpellingSlot> SpellingTable = std::vector<SpellingSlot>(64);
  // While downloads are added: the pairs, and the table of their numbers
  // plus one (0: a free slot). Once the list has been read the pairs are in
  // the directories' Files instead (Listed), and come back from there when
  // more downloads are added.
  std::vector<std::unique_ptr<Pair[]>> Chunks;
  std::vector<uint32_t> PairTable = std::vector<uint32_t>(1024);
  size_t PairCount = 0;
  bool Listed = false;
  // The directory of the last download: a log often names one many times in a row.
  std::string LastSpelling;
  uint32_t LastDirectory = UINT32_MAX;
};

namespace {

using State = DownloadListState;

// Upper-cases text cut to Capacity characters into out.
template <size_t Capacity>
std::string_view UpperCut(std::string_view text, char (&out)[Capacity]) {
  const std::array<char, 256>& upper = text::upper_case_table();
  const size_t n = std::min(text.size(), Capacity);
  for (size_t i = 0; i < n; ++i) out[i] = upper[static_cast<unsigned char>(text[i])];
  return std::string_view(out, n);
}

uint64_t PairHash(const uint64_t (&words)[2], uint32_t directory) {
  return Mix(words[0] * 0x9E3779B97F4A7C15ull ^ Mix(words[1] ^ (uint64_t{directory} << 32)));
}

// Doubles a table of slots; used is the predicate of a filled slot and hash
// gives a filled slot's hash.
template <typename Slot, typename Used, typename Hash>
void Grow(std::vector<Slot>& table, Used used, Hash hash) {
  std::vector<Slot> bigger(table.size() * 2);
  const size_t mask = bigger.size() - 1;
  for (const Slot& s : table) {
    if (!used(s)) continue;
    size_t i = hash(s) & mask;
    while (used(bigger[i])) i = (i + 1) & mask;
    bigger[i] = s;
  }
  table.swap(bigger);
}

Pair& PairAt(State& s, size_t number) {
  return s.Chunks[number >> kChunkShift][number & (kChunkPairs - 1)];
}

uint64_t HashOfPair(State& s, uint32_t slot) {
  const Pair& p = PairAt(s, slot - 1);
  return PairHash(p.Words, p.Directory);
}

// The table slot of the pair whose PairHash is hash, or of the free slot
// where it belongs.
size_t FindHashedPair(State& s, const uint64_t (&words)[2], uint32_t dir, uint64_t hash) {
  const size_t mask = s.PairTable.size() - 1;
  size_t i = hash & mask;
  while (s.PairTable[i] != 0) {
    const Pair& p = PairAt(s, s.PairTable[i] - 1);
    if (p.Directory == dir && p.Words[0] == words[0] && p.Words[1] == words[1]) return i;
    i = (i + 1) & mask;
  }
  return i;
}

size_t FindPair(State& s, const uint64_t (&words)[2], uint32_t dir) {
  return FindHashedPair(s, words, dir, PairHash(words, dir));
}

// Adds a pair that is not in the table. Everything it needs is had before
// anything changes, so that a failed allocation leaves the list as it was.
void InsertPair(State& s, const uint64_t (&words)[2], uint32_t dir, uint64_t count) {
  if ((s.PairCount + 1) * 2 > s.PairTable.size()) {
    Grow(
        s.PairTable, [](uint32_t x) { return x != 0; },
        [&s](uint32_t x) { return HashOfPair(s, x); });
  }
  if ((s.PairCount >> kChunkShift) == s.Chunks.size()) {
    auto chunk = std::make_unique<Pair[]>(kChunkPairs);
    s.Chunks.push_back(std::move(chunk));
  }
  const size_t slot = FindPair(s, words, dir);
  Pair& p = PairAt(s, s.PairCount);
  p.Words[0] = words[0];
  p.Words[1] = words[1];
  p.Directory = dir;
  p.Count = count;
  s.PairTable[slot] = static_cast<uint32_t>(++s.PairCount);
}

// The name's bytes, then its length in the last byte: a name that ends in
// NUL bytes (a damaged log) is not the name without them.
void KeyOf(std::string_view name, uint64_t (&words)[2]) {
  char key[16] = {};
  std::memcpy(key, name.data(), name.size());
  key[15] = static_cast<char>(name.size());
  std::memcpy(words, key, sizeof key);
}

// After the list was read: the pairs back from the directories' Files, each
// directory's files in their order. The Files go only once all pairs are
// back; when memory runs out before, the list stays read as it was.
void Unlist(State& s) {
  const size_t pairs = s.PairCount;
  try {
    s.PairTable.assign(1024, 0);
    s.PairCount = 0;
    for (uint32_t dir = 0; dir < s.DirectoryList.size(); ++dir) {
      for (const DownloadedFile& f : s.DirectoryList[dir]->Files) {
        uint64_t words[2];
        KeyOf(f.FileName, words);
        InsertPair(s, words, dir, f.Count);
      }
    }
  } catch (const std::bad_alloc&) {
    s.Chunks.clear();
    std::vector<uint32_t>().swap(s.PairTable);
    s.PairCount = pairs;
    throw;
  }
  for (const auto& d : s.DirectoryList) std::vector<DownloadedFile>().swap(d->Files);
  s.Listed = false;
}

// Moves the pairs into the directories' Files, chunk by chunk, so that they
// are held only once.
void List(State& s) {
  std::vector<uint32_t> files_of(s.DirectoryList.size(), 0);
  for (size_t n = 0; n < s.PairCount; ++n) ++files_of[PairAt(s, n).Directory];
  for (size_t d = 0; d < files_of.size(); ++d) s.DirectoryList[d]->Files.reserve(files_of[d]);
  std::vector<uint32_t>().swap(s.PairTable);
  for (size_t n = 0; n < s.PairCount; ++n) {
    const Pair& p = PairAt(s, n);
    char key[16];
    std::memcpy(key, p.Words, sizeof key);
    s.DirectoryList[p.Directory]->Files.push_back(
        DownloadedFile{std::string(key, static_cast<unsigned char>(key[15])), p.Count});
    if ((n + 1) % kChunkPairs == 0) s.Chunks[n >> kChunkShift].reset();
  }
  s.Chunks.clear();
  s.Listed = true;
}

// The number of the directory that the logs spell this way, made when new.
uint32_t DirectoryOf(State& s, std::string_view spelling) {
  spelling = spelling.substr(0, std::min(spelling.size(), kDirectoryCapacity));
  if (s.LastDirectory != UINT32_MAX && s.LastSpelling == spelling) return s.LastDirectory;
  const uint64_t hash = HashBytes(spelling);
  const size_t mask = s.SpellingTable.size() - 1;
  size_t i = hash & mask;
  while (s.SpellingTable[i].SpellingPlusOne != 0) {
    const SpellingSlot& slot = s.SpellingTable[i];
    const auto& known = s.Spellings[slot.SpellingPlusOne - 1];
    if (slot.Hash == hash && known.first == spelling) {
      s.LastSpelling.assign(spelling);
      return s.LastDirectory = known.second;
    }
    i = (i + 1) & mask;
  }
  // A new spelling: find or make its directory.
  char buf[kDirectoryCapacity];
  const std::string_view upper = UpperCut(spelling, buf);
  auto it = s.ByDirectory.find(upper);
  if (it == s.ByDirectory.end()) {
    auto d = std::make_unique<DirectoryDownloads>();
    d->Directory.assign(upper);
    s.DirectoryList.push_back(std::move(d));
    it =
        s.ByDirectory.emplace(std::string(upper), static_cast<uint32_t>(s.DirectoryList.size() - 1))
            .first;
  }
  s.Spellings.emplace_back(std::string(spelling), it->second);
  s.SpellingTable[i] = SpellingSlot{hash, static_cast<uint32_t>(s.Spellings.size())};
  if (s.Spellings.size() * 2 > s.SpellingTable.size()) {
    Grow(
        s.SpellingTable, [](const SpellingSlot& x) { return x.SpellingPlusOne != 0; },
        [](const SpellingSlot& x) { return x.Hash; });
  }
  s.LastSpelling.assign(spelling);
  return s.LastDirectory = it->second;
}

}  // namespace

DownloadList::DownloadList() : State(std::make_unique<DownloadListState>()) {}
DownloadList::~DownloadList() = default;
DownloadList::DownloadList(DownloadList&&) noexcept = default;
DownloadList& DownloadList::operator=(DownloadList&&) noexcept = default;

void ClearDownloads(DownloadList& downloads) {
  *downloads.State = State{};
}

bool AddDownload(DownloadList& downloads, std::string_view directory, std::string_view file_name) {
  char name_buf[kNameCapacity];
  const std::string_view name = UpperCut(file_name, name_buf);
  uint64_t words[2];
  KeyOf(name, words);
  try {
    State& s = *downloads.State;
    if (s.Listed) Unlist(s);
    const uint32_t dir = DirectoryOf(s, directory);
    const size_t slot = FindPair(s, words, dir);
    if (s.PairTable[slot] != 0) {
      ++PairAt(s, s.PairTable[slot] - 1).Count;
      return true;
    }
    if (downloads.PairLimit != 0 && s.PairCount >= downloads.PairLimit) return false;
    InsertPair(s, words, dir, 1);
    return true;
  } catch (const std::bad_alloc&) {
    // The pair is in the list only when everything for it could be had; a
    // table that could not grow stays as it was, still usable.
    return false;
  }
}

namespace {

// Makes room for fresh more pairs, so that inserting them needs no memory.
void ReservePairs(State& s, size_t fresh) {
  while ((s.PairCount + fresh) * 2 > s.PairTable.size()) {
    Grow(
        s.PairTable, [](uint32_t x) { return x != 0; },
        [&s](uint32_t x) { return HashOfPair(s, x); });
  }
  while (s.PairCount + fresh > s.Chunks.size() * kChunkPairs) {
    s.Chunks.push_back(std::make_unique<Pair[]>(kChunkPairs));
  }
}

// A pair of a batch, ready to be looked up.
struct Probe {
  uint64_t Words[2];
  uint64_t Hash;
  uint32_t Directory;
  uint32_t Number;  // of the pair in the list; UINT32_MAX: not in it
};

// Looks the probes' pairs up and returns how many are not in the list. The
// table slots and pairs of the probes ahead are fetched while one is looked up.
size_t CountFresh(State& s, std::vector<Probe>& probes) {
  constexpr size_t kAhead = 8;
  const size_t mask = s.PairTable.size() - 1;
  size_t fresh = 0;
  for (size_t i = 0; i < probes.size(); ++i) {
    if (i + 2 * kAhead < probes.size()) {
      __builtin_prefetch(&s.PairTable[probes[i + 2 * kAhead].Hash & mask]);
    }
    if (i + kAhead < probes.size()) {
      const uint32_t x = s.PairTable[probes[i + kAhead].Hash & mask];
      if (x != 0) __builtin_prefetch(&PairAt(s, x - 1));
    }
    Probe& p = probes[i];
    p.Number = s.PairTable[FindHashedPair(s, p.Words, p.Directory, p.Hash)] - 1;
    fresh += p.Number == UINT32_MAX;
  }
  return fresh;
}

}  // namespace

bool AddDownloads(DownloadList& downloads, const DownloadBatch& batch) {
  try {
    State& s = *downloads.State;
    if (s.Listed) Unlist(s);
    // First the directories (one without files is never listed) and the
    // number of new pairs, changing no pair; then the counts, which need no
    // more memory.
    std::vector<uint32_t> dirs(batch.Directories.size());
    for (size_t d = 0; d < dirs.size(); ++d) dirs[d] = DirectoryOf(s, batch.Directories[d]);
    std::vector<Probe> probes(batch.Pairs.size());
    for (size_t i = 0; i < probes.size(); ++i) {
      char name_buf[kNameCapacity];
      KeyOf(UpperCut(batch.Pairs[i].FileName, name_buf), probes[i].Words);
      probes[i].Directory = dirs[batch.Pairs[i].Directory];
      probes[i].Hash = PairHash(probes[i].Words, probes[i].Directory);
    }
    const size_t fresh = CountFresh(s, probes);
    if (downloads.PairLimit != 0 && s.PairCount + fresh > downloads.PairLimit) return false;
    ReservePairs(s, fresh);
    for (size_t i = 0; i < probes.size(); ++i) {
      const Probe& p = probes[i];
      uint32_t number = p.Number;
      if (number == UINT32_MAX) {
        // New, unless the batch named the pair before.
        number = s.PairTable[FindHashedPair(s, p.Words, p.Directory, p.Hash)] - 1;
      }
      if (number != UINT32_MAX) {
        PairAt(s, number).Count += batch.Pairs[i].Count;
      } else {
        InsertPair(s, p.Words, p.Directory, batch.Pairs[i].Count);
      }
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool NoDownloads(const DownloadList& downloads) {
  return downloads.State->PairCount == 0;
}

std::vector<const DirectoryDownloads*> DownloadedDirectories(DownloadList& downloads) {
  State& s = *downloads.State;
  if (!s.Listed) List(s);
  std::vector<const DirectoryDownloads*> out;
  out.reserve(s.ByDirectory.size());
  for (const auto& [name, number] : s.ByDirectory) {
    const DirectoryDownloads* d = s.DirectoryList[number].get();
    if (!d->Files.empty()) out.push_back(d);
  }
  return out;
}

std::vector<DirectoryDownloads> TakeDownloadedDirectories(DownloadList& downloads) {
  State& s = *downloads.State;
  if (!s.Listed) List(s);
  std::vector<DirectoryDownloads> out;
  for (const auto& [name, number] : s.ByDirectory) {
    DirectoryDownloads& d = *s.DirectoryList[number];
    if (!d.Files.empty()) out.push_back(std::move(d));
  }
  s = State{};
  return out;
}
