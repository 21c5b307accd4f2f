#include "tordlc/piece_downloads.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "common/strings.h"

namespace {

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

// Upper-cases n bytes of from into to and returns their hash, from h on.
uint64_t UpperCopy(const char* from, size_t n, char* to, uint64_t h) {
  const std::array<char, 256>& upper = text::upper_case_table();
  for (size_t i = 0; i < n; ++i) {
    to[i] = upper[static_cast<unsigned char>(from[i])];
    h = (h ^ static_cast<unsigned char>(to[i])) * 0x100000001B3ull;
  }
  return Mix(h ^ n);
}

// Doubles an open-addressing table of numbers plus one when it is half full;
// hash_of gives the hash of a number.
template <typename HashOf>
void GrowIfFull(std::vector<uint32_t>& table, size_t held, HashOf hash_of) {
  if ((held + 1) * 2 <= table.size()) return;
  std::vector<uint32_t> bigger(std::max<size_t>(table.size() * 2, 256), 0);
  const size_t mask = bigger.size() - 1;
  for (size_t e = 0; e < held; ++e) {
    size_t i = hash_of(e) & mask;
    while (bigger[i] != 0) i = (i + 1) & mask;
    bigger[i] = static_cast<uint32_t>(e + 1);
  }
  table.swap(bigger);
}

constexpr uint64_t kSeed = 0xCBF29CE484222325ull;

}  // namespace

void PieceDownloads::Clear() {
  directories_.clear();
  std::fill(directory_table_.begin(), directory_table_.end(), 0);
  entries_.clear();
  std::fill(table_.begin(), table_.end(), 0);
  last_directory_ = UINT32_MAX;
}

uint32_t PieceDownloads::DirectoryOf(std::string_view directory) {
  Directory key;
  key.Length = static_cast<uint8_t>(directory.size());
  key.Hash = UpperCopy(directory.data(), directory.size(), key.Text, kSeed);
  if (last_directory_ != UINT32_MAX) {
    const Directory& d = directories_[last_directory_];
    if (d.Hash == key.Hash && d.Length == key.Length &&
        std::memcmp(d.Text, key.Text, key.Length) == 0) {
      return last_directory_;
    }
  }
  GrowIfFull(directory_table_, directories_.size(),
             [this](size_t e) { return directories_[e].Hash; });
  const size_t mask = directory_table_.size() - 1;
  size_t i = key.Hash & mask;
  for (; directory_table_[i] != 0; i = (i + 1) & mask) {
    const uint32_t n = directory_table_[i] - 1;
    const Directory& d = directories_[n];
    if (d.Hash == key.Hash && d.Length == key.Length &&
        std::memcmp(d.Text, key.Text, key.Length) == 0) {
      return last_directory_ = n;
    }
  }
  directories_.push_back(key);
  directory_table_[i] = static_cast<uint32_t>(directories_.size());
  return last_directory_ = static_cast<uint32_t>(directories_.size() - 1);
}

void PieceDownloads::Add(const LoggedDownload& d) {
  Entry key;
  key.Directory = DirectoryOf(d.Directory);
  key.FileNameLength = static_cast<uint8_t>(d.FileNameLength);
  key.Hash = UpperCopy(d.FileName, d.FileNameLength, key.FileName, kSeed ^ key.Directory);
  GrowIfFull(table_, entries_.size(), [this](size_t e) { return entries_[e].Hash; });
  const size_t mask = table_.size() - 1;
  size_t i = key.Hash & mask;
  for (; table_[i] != 0; i = (i + 1) & mask) {
    Entry& e = entries_[table_[i] - 1];
    if (e.Hash == key.Hash && e.Directory == key.Directory &&
        e.FileNameLength == key.FileNameLength &&
        std::memcmp(e.FileName, key.FileName, key.FileNameLength) == 0) {
      ++e.Count;
      return;
    }
  }
  key.Count = 1;
  entries_.push_back(key);
  table_[i] = static_cast<uint32_t>(entries_.size());
}

const DownloadBatch& PieceDownloads::Batch() {
  batch_.Directories.clear();
  batch_.Pairs.clear();
  for (const Directory& d : directories_) batch_.Directories.emplace_back(d.Text, d.Length);
  for (const Entry& e : entries_) {
    batch_.Pairs.push_back(
        DownloadBatch::Pair{e.Directory, std::string_view(e.FileName, e.FileNameLength), e.Count});
  }
  return batch_;
}
