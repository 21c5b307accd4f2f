/*
 * Counts downloads in fixed-size records, with every text held inline. Add turns a directory into
 * a number through two hash tables, first by its spelling, then by its upper-case form, and looks
 * up that number with the upper-cased file name in a third. The tables hold record numbers, not
 * pointers, so the vectors may reallocate while they grow and still keep the order of first sight
 * that FillBatch hands on.
 */
#include "tordlc/piece_downloads.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "common/strings.h"
#include "tordlc/text_words.h"

namespace {

// Both steps are reversible, so different inputs keep different results; the last shift brings
// high bits down to the low ones that the table masks use.
uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

// The hash of n bytes at p (n at most 67), eight at a time.
uint64_t HashBytes(const char* p, size_t n) {
  // The length in the seed keeps apart texts that differ only in trailing NULs, whose zero-padded
  // tails are equal.
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) h = Mix(h ^ LoadTextWord(p + i)) * 0xC2B2AE3D27D4EB4Full;
  uint64_t tail = 0;
  // Byte by byte, so that nothing behind p + n is read: a 12-byte name is one word and 4 tail
  // bytes.
  for (size_t k = 0; i + k < n; ++k)
    tail |= uint64_t{static_cast<unsigned char>(p[i + k])} << (8 * k);
  return Mix(h ^ tail);
}

// Upper-cases n bytes of from into to.
void UpperCopy(const char* from, size_t n, char* to) {
  const std::array<char, 256>& upper = text::upper_case_table();
  for (size_t i = 0; i < n; ++i) to[i] = upper[static_cast<unsigned char>(from[i])];
}

// Doubles an open-addressing table of numbers plus one when it is half full;
// hash_of gives the hash of a number.
template <typename HashOf>
void GrowIfFull(std::vector<uint32_t>& table, size_t held, HashOf hash_of) {
  // With 256 slots, the 128th record still fits and the 129th doubles the table. Sizes stay powers
  // of two, as the masks need, and a free slot always remains to end a probe.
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

// The slot of the entry for which same(entry number) holds, or of the free
// slot where it belongs.
template <typename Same>
size_t Probe(const std::vector<uint32_t>& table, uint64_t hash, Same same) {
  // GrowIfFull must run first: an empty table has no valid mask, and growth moves slots.
  const size_t mask = table.size() - 1;
  size_t i = hash & mask;
  while (table[i] != 0 && !same(table[i] - 1)) i = (i + 1) & mask;
  return i;
}

}  // namespace

void PieceDownloads::Clear() {
  Spellings.clear();
  std::fill(SpellingTable.begin(), SpellingTable.end(), 0);
  Directories.clear();
  std::fill(DirectoryTable.begin(), DirectoryTable.end(), 0);
  Entries.clear();
  std::fill(Table.begin(), Table.end(), 0);
}

uint32_t PieceDownloads::UpperDirectoryOf(std::string_view spelling) {
  Directory key;
  key.Length = static_cast<uint8_t>(spelling.size());
  UpperCopy(spelling.data(), spelling.size(), key.Text);
  key.Hash = HashBytes(key.Text, key.Length);
  GrowIfFull(DirectoryTable, Directories.size(), [this](size_t e) { return Directories[e].Hash; });
  const size_t i = Probe(DirectoryTable, key.Hash, [&](uint32_t n) {
    const Directory& d = Directories[n];
    // Length is compared before the text because the bytes of Text behind it are never set.
    return d.Hash == key.Hash && d.Length == key.Length &&
           std::memcmp(d.Text, key.Text, key.Length) == 0;
  });
  if (DirectoryTable[i] != 0) return DirectoryTable[i] - 1;
  // The record goes in before its slot is set, so a failed allocation leaves no slot naming a
  // missing record.
  Directories.push_back(key);
  DirectoryTable[i] = static_cast<uint32_t>(Directories.size());
  return static_cast<uint32_t>(Directories.size() - 1);
}

uint32_t PieceDownloads::DirectoryOf(std::string_view spelling) {
  // Spellings as the log gives them first: most come again and again.
  const uint64_t hash = HashBytes(spelling.data(), spelling.size());
  GrowIfFull(SpellingTable, Spellings.size(), [this](size_t e) { return Spellings[e].Hash; });
  const size_t i = Probe(SpellingTable, hash, [&](uint32_t n) {
    const Directory& d = Spellings[n];
    return d.Hash == hash && d.Length == spelling.size() &&
           std::memcmp(d.Text, spelling.data(), spelling.size()) == 0;
  });
  if (SpellingTable[i] != 0) return Spellings[SpellingTable[i] - 1].Upper;
  Directory known;
  known.Length = static_cast<uint8_t>(spelling.size());
  std::memcpy(known.Text, spelling.data(), spelling.size());
  known.Hash = hash;
  // This touches only the upper-case table, so slot i stays valid. "c:\a" and "C:\A" become two
  // spellings with one directory number.
  known.Upper = UpperDirectoryOf(spelling);
  Spellings.push_back(known);
  SpellingTable[i] = static_cast<uint32_t>(Spellings.size());
  return known.Upper;
}

void PieceDownloads::Add(const LoggedDownload& d) {
  Entry key;
  key.Directory = DirectoryOf(d.Directory);
  key.FileNameLength = static_cast<uint8_t>(d.FileNameLength);
  UpperCopy(d.FileName, d.FileNameLength, key.FileName);
  // Mixing in the directory number gives the same file name a different hash in each directory.
  key.Hash = Mix(HashBytes(key.FileName, key.FileNameLength) ^ key.Directory);
  GrowIfFull(Table, Entries.size(), [this](size_t e) { return Entries[e].Hash; });
  const size_t i = Probe(Table, key.Hash, [&](uint32_t n) {
    const Entry& e = Entries[n];
    return e.Hash == key.Hash && e.Directory == key.Directory &&
           e.FileNameLength == key.FileNameLength &&
           std::memcmp(e.FileName, key.FileName, key.FileNameLength) == 0;
  });
  if (Table[i] != 0) {
    ++Entries[Table[i] - 1].Count;
    return;
  }
  key.Count = 1;
  Entries.push_back(key);
  Table[i] = static_cast<uint32_t>(Entries.size());
}

void PieceDownloads::FillBatch(DownloadBatch& out) const {
  out.Directories.clear();
  out.Pairs.clear();
  // Copied in number order, so that each pair's directory number is also its index in
  // out.Directories.
  for (const Directory& d : Directories) out.Directories.emplace_back(d.Text, d.Length);
  for (const Entry& e : Entries) {
    out.Pairs.push_back(
        DownloadBatch::Pair{e.Directory, std::string_view(e.FileName, e.FileNameLength), e.Count});
  }
}
