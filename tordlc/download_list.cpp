#include "tordlc/download_list.h"

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <unordered_map>

#include "common/counted_string.h"
#include "common/strings.h"

namespace {

struct DirectoryIndex {
  DirectoryDownloads Downloads;
  std::unordered_map<std::string, size_t> FileSlot;  // name -> index in Downloads.Files
};

// Keyed by the upper-case directory; std::string compares bytes as unsigned,
// and a text that begins another sorts first, which is the list's order.
std::map<std::string, DirectoryIndex, std::less<>> Directories;
// The directory of the last download: a log mostly names one directory many
// times in a row.
DirectoryIndex* LastDirectory = nullptr;
size_t PairCount = 0;
size_t PairLimit = 0;

// Upper-cases text cut to Capacity characters into out.
template <size_t Capacity>
std::string_view UpperCut(std::string_view text, char (&out)[Capacity]) {
  const size_t n = std::min(text.size(), Capacity);
  for (size_t i = 0; i < n; ++i) out[i] = text::upper_case_char(text[i]);
  return std::string_view(out, n);
}

DirectoryIndex& FindOrAddDirectory(std::string_view directory) {
  if (LastDirectory && LastDirectory->Downloads.Directory == directory) return *LastDirectory;
  auto it = Directories.find(directory);
  if (it == Directories.end()) {
    it = Directories.emplace(std::string(directory), DirectoryIndex{}).first;
    it->second.Downloads.Directory = it->first;
  }
  LastDirectory = &it->second;
  return it->second;
}

}  // namespace

void ClearDownloads() {
  Directories.clear();
  LastDirectory = nullptr;
  PairCount = 0;
}

bool AddDownload(std::string_view directory, std::string_view file_name) {
  char dir_buf[CountedString<79>::kCapacity];
  char name_buf[CountedString<12>::kCapacity];
  const std::string_view dir = UpperCut(directory, dir_buf);
  const std::string_view name = UpperCut(file_name, name_buf);
  try {
    DirectoryIndex& index = FindOrAddDirectory(dir);
    std::vector<DownloadedFile>& files = index.Downloads.Files;
    const std::string key(name);  // at most 12 characters: no allocation
    const auto found = index.FileSlot.find(key);
    if (found != index.FileSlot.end()) {
      ++files[found->second].Count;
      return true;
    }
    if (PairLimit != 0 && PairCount >= PairLimit) return false;
    files.push_back(DownloadedFile{key, 1});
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
