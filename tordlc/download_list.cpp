#include "tordlc/download_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <unordered_map>

#include "common/counted_string.h"
#include "common/strings.h"

namespace {

constexpr size_t kDirectoryCapacity = CountedString<79>::kCapacity;
constexpr size_t kNameCapacity = CountedString<12>::kCapacity;

// A file name of at most 12 characters as a fixed-size key.
struct NameKey {
  uint64_t Words[2] = {0, 0};
  bool operator==(const NameKey& o) const {
    return Words[0] == o.Words[0] && Words[1] == o.Words[1];
  }
};

struct NameKeyHash {
  size_t operator()(const NameKey& k) const {
    const uint64_t h = (k.Words[0] * 0x9E3779B97F4A7C15ull) ^ (k.Words[1] * 0xC2B2AE3D27D4EB4Full);
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

struct DirectoryIndex {
  DirectoryDownloads Downloads;
  std::unordered_map<NameKey, size_t, NameKeyHash> FileSlot;  // name -> index in Files
};

// Keyed by the upper-case directory; std::string compares bytes as unsigned,
// and a text that begins another sorts first, which is the list's order.
std::map<std::string, DirectoryIndex, std::less<>> Directories;
// The directories by the spelling in which the logs gave them (cut to the
// capacity), so that a directory seen before needs no upper-casing and no
// search of the sorted map.
std::unordered_map<std::string, DirectoryIndex*> BySpelling;
// The directory of the last download: a log often names one many times in a row.
std::string LastSpelling;
DirectoryIndex* LastDirectory = nullptr;
size_t PairCount = 0;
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

DirectoryIndex& FindOrAddDirectory(std::string_view spelling) {
  spelling = spelling.substr(0, std::min(spelling.size(), kDirectoryCapacity));
  if (LastDirectory && LastSpelling == spelling) return *LastDirectory;
  LastSpelling.assign(spelling);
  LastDirectory = nullptr;  // until it is found: a failed allocation leaves no stale pointer
  auto known = BySpelling.find(LastSpelling);
  if (known == BySpelling.end()) {
    char buf[kDirectoryCapacity];
    const std::string_view upper = UpperCut(spelling, buf);
    auto it = Directories.find(upper);
    if (it == Directories.end()) {
      it = Directories.emplace(std::string(upper), DirectoryIndex{}).first;
      it->second.Downloads.Directory = it->first;
    }
    known = BySpelling.emplace(LastSpelling, &it->second).first;
  }
  LastDirectory = known->second;
  return *LastDirectory;
}

}  // namespace

void ClearDownloads() {
  Directories.clear();
  BySpelling.clear();
  LastSpelling.clear();
  LastDirectory = nullptr;
  PairCount = 0;
  PrepareUpperTable();
}

bool AddDownload(std::string_view directory, std::string_view file_name) {
  char name_buf[kNameCapacity];
  const std::string_view name = UpperCut(file_name, name_buf);
  NameKey key;
  std::memcpy(key.Words, name.data(), name.size());
  try {
    DirectoryIndex& index = FindOrAddDirectory(directory);
    std::vector<DownloadedFile>& files = index.Downloads.Files;
    const auto found = index.FileSlot.find(key);
    if (found != index.FileSlot.end()) {
      ++files[found->second].Count;
      return true;
    }
    if (PairLimit != 0 && PairCount >= PairLimit) return false;
    files.push_back(DownloadedFile{std::string(name), 1});
    try {
      index.FileSlot.emplace(key, files.size() - 1);
    } catch (const std::bad_alloc&) {
      files.pop_back();
      throw;
    }
    ++PairCount;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool NoDownloads() {
  return PairCount == 0;
}

std::vector<const DirectoryDownloads*> DownloadedDirectories() {
  std::vector<const DirectoryDownloads*> out;
  out.reserve(Directories.size());
  for (const auto& [name, index] : Directories) {
    if (!index.Downloads.Files.empty()) out.push_back(&index.Downloads);
  }
  return out;
}

void LimitDownloadPairs(size_t pairs) {
  PairLimit = pairs;
}
