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
// length as two words, and the directory's number. The count is kept here, in
// the slot that the lookup has just touched, and copied to the directory's
// Files when the list is read.
struct PairSlot {
  uint64_t Words[2] = {0, 0};
  uint32_t DirectoryPlusOne = 0;  // 0: a free slot
  uint32_t File = 0;              // index in the directory's Files
  uint64_t Count = 0;
};

// A spelling of a directory as the logs gave it.
struct SpellingSlot {
  uint64_t Hash = 0;
  uint32_t SpellingPlusOne = 0;  // 0: a free slot; else index in Spellings + 1
};

struct State {
  // The directories by number; the downloads stay where they are when more come.
  std::vector<std::unique_ptr<DirectoryDownloads>> DirectoryList;
  // Upper-case directory to its number.
  std::map<std::string, uint32_t, std::less<>> ByDirectory;
  // Spellings seen in the logs and the directory number of each.
  std::vector<std::pair<std::string, uint32_t>> Spellings;
  std::vector<SpellingSlot> SpellingTable = std::vector<SpellingSlot>(64);
  std::vector<PairSlot> PairTable = std::vector<PairSlot>(1024);
  size_t PairCount = 0;
  // The directory of the last download: a log often names one many times in a row.
  std::string LastSpelling;
  uint32_t LastDirectory = UINT32_MAX;
};

State& S() {
  static State s;
  return s;
}

size_t PairLimit = 0;

// upper_case_char of every character, taken when the list is emptied (the
// country table is set up before).
std::array<char, 256> UpperTable;
bool UpperTableReady = false;

void PrepareUpperTable() {
  for (int c = 0; c < 256; ++c) UpperTable[c] = text::upper_case_char(static_cast<char>(c));
  UpperTableReady = true;
}

// Upper-cases text cut to Capacity characters into out.
template <size_t Capacity>
std::string_view UpperCut(std::string_view text, char (&out)[Capacity]) {
  if (!UpperTableReady) PrepareUpperTable();
  const size_t n = std::min(text.size(), Capacity);
  for (size_t i = 0; i < n; ++i) out[i] = UpperTable[static_cast<unsigned char>(text[i])];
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

// The number of the directory that the logs spell this way, made when new.
uint32_t DirectoryOf(std::string_view spelling) {
  State& s = S();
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
    it = s.ByDirectory.emplace(std::string(upper),
                               static_cast<uint32_t>(s.DirectoryList.size() - 1)).first;
  }
  s.Spellings.emplace_back(std::string(spelling), it->second);
  s.SpellingTable[i] = SpellingSlot{hash, static_cast<uint32_t>(s.Spellings.size())};
  if (s.Spellings.size() * 2 > s.SpellingTable.size()) {
    Grow(s.SpellingTable, [](const SpellingSlot& x) { return x.SpellingPlusOne != 0; },
         [](const SpellingSlot& x) { return x.Hash; });
  }
  s.LastSpelling.assign(spelling);
  return s.LastDirectory = it->second;
}

}  // namespace

void ClearDownloads() {
  S() = State{};
  PrepareUpperTable();
}

bool AddDownload(std::string_view directory, std::string_view file_name) {
  char name_buf[kNameCapacity];
  const std::string_view name = UpperCut(file_name, name_buf);
  // The name's bytes, then its length in the last byte: a name that ends in
  // NUL bytes (a damaged log) is not the name without them.
  char key[16] = {};
  std::memcpy(key, name.data(), name.size());
  key[15] = static_cast<char>(name.size());
  uint64_t words[2];
  std::memcpy(words, key, sizeof key);
  try {
    State& s = S();
    const uint32_t dir = DirectoryOf(directory);
    const size_t mask = s.PairTable.size() - 1;
    size_t i = PairHash(words, dir) & mask;
    while (s.PairTable[i].DirectoryPlusOne != 0) {
      const PairSlot& slot = s.PairTable[i];
      if (slot.DirectoryPlusOne == dir + 1 && slot.Words[0] == words[0] &&
          slot.Words[1] == words[1]) {
        ++s.PairTable[i].Count;
        return true;
      }
      i = (i + 1) & mask;
    }
    if (PairLimit != 0 && s.PairCount >= PairLimit) return false;
    std::vector<DownloadedFile>& files = s.DirectoryList[dir]->Files;
    files.push_back(DownloadedFile{std::string(name), 1});
    PairSlot& slot = s.PairTable[i];
    slot.Words[0] = words[0];
    slot.Words[1] = words[1];
    slot.DirectoryPlusOne = dir + 1;
    slot.File = static_cast<uint32_t>(files.size() - 1);
    slot.Count = 1;
    ++s.PairCount;
    if (s.PairCount * 2 > s.PairTable.size()) {
      Grow(s.PairTable, [](const PairSlot& x) { return x.DirectoryPlusOne != 0; },
           [](const PairSlot& x) { return PairHash(x.Words, x.DirectoryPlusOne - 1); });
    }
    return true;
  } catch (const std::bad_alloc&) {
    // The pair is in the table only when everything for it could be had; a
    // table that could not grow stays as it was, still usable.
    return false;
  }
}

bool NoDownloads() {
  return S().PairCount == 0;
}

std::vector<const DirectoryDownloads*> DownloadedDirectories() {
  for (const PairSlot& slot : S().PairTable) {
    if (slot.DirectoryPlusOne != 0)
      S().DirectoryList[slot.DirectoryPlusOne - 1]->Files[slot.File].Count = slot.Count;
  }
  std::vector<const DirectoryDownloads*> out;
  out.reserve(S().ByDirectory.size());
  for (const auto& [name, number] : S().ByDirectory) {
    const DirectoryDownloads* d = S().DirectoryList[number].get();
    if (!d->Files.empty()) out.push_back(d);
  }
  return out;
}

void LimitDownloadPairs(size_t pairs) {
  PairLimit = pairs;
}
