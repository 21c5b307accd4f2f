#include "reqtools/listed_paths.h"

#include <cstring>

namespace reqtools {
namespace {

constexpr size_t kRecentParts = 256;  // a power of two

constexpr uint64_t kHashStart = 0xCBF29CE484222325ull;

uint64_t Mix(uint64_t h, uint64_t word) {
  h = (h ^ word) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 32);
}

// The hashes of the prefixes of one text, asked for in growing lengths: the
// text's 8-byte words are taken once, and each prefix adds its last part
// word and its length.
class PrefixHashes {
 public:
  explicit PrefixHashes(std::string_view text) : Text(text) {}
  uint64_t Of(size_t size) {
    for (; Folded + 8 <= size; Folded += 8) {
      uint64_t word;
      std::memcpy(&word, Text.data() + Folded, 8);
      Words = Mix(Words, word);
    }
    uint64_t rest = static_cast<uint64_t>(size) << 56;
    for (size_t i = Folded; i < size; ++i)
      rest ^= static_cast<uint64_t>(static_cast<unsigned char>(Text[i])) << (8 * (i - Folded));
    return Mix(Words, rest);
  }

 private:
  std::string_view Text;
  uint64_t Words = kHashStart;  // over the first Folded bytes
  size_t Folded = 0;
};

// The part of the hash that a slot keeps, spread over the bits that index
// the table.
uint32_t HighOf(uint64_t hash) {
  return static_cast<uint32_t>(hash >> 32);
}
size_t SlotOf(uint32_t high, size_t mask) {
  uint64_t h = high * 0xBF58476D1CE4E5B9ull;
  return static_cast<size_t>(h ^ (h >> 29)) & mask;
}

}  // namespace

void ListedPaths::Clear() {
  Chars.clear();
  FileSpecs.clear();
  Longest = 0;
  Table.clear();
  Filled = 0;
  Recent.clear();
}

void ListedPaths::Reserve(size_t file_specs, size_t chars) {
  FileSpecs.reserve(FileSpecs.size() + file_specs);
  Chars.reserve(Chars.size() + chars);
  // Each FileSpec and some of its parts, at most half full.
  size_t slots = Table.empty() ? 1024 : Table.size();
  while (slots < (Filled + file_specs) * 2) slots *= 2;
  if (slots > Table.size()) Grow(slots);
}

void ListedPaths::Add(std::string_view file_spec) {
  // The parts that the last FileSpec shares (the drive and the area's path,
  // as a rule) are in the table already.
  const std::string_view last = FileSpecs.empty() ? std::string_view() : TextOf(FileSpecs.back());
  size_t shared = 0;
  while (shared < last.size() && shared < file_spec.size() && last[shared] == file_spec[shared])
    ++shared;
  const Text whole{Chars.size(), static_cast<uint32_t>(file_spec.size())};
  Chars.append(file_spec);
  FileSpecs.push_back(whole);
  if (file_spec.size() > Longest) Longest = file_spec.size();
  PrefixHashes hashes(file_spec);
  for (size_t i = shared; i + 1 < file_spec.size(); ++i) {
    if (file_spec[i] == '\\')
      InsertPart(Text{whole.Offset, static_cast<uint32_t>(i + 1)}, hashes.Of(i + 1));
  }
  Insert(whole, hashes.Of(file_spec.size()));
}

void ListedPaths::InsertPart(Text t, uint64_t hash) {
  if (t.Size > sizeof(RecentPart::Chars)) return Insert(t, hash);
  if (Recent.empty()) Recent.resize(kRecentParts);
  RecentPart& recent = Recent[hash & (kRecentParts - 1)];
  const char* text = Chars.data() + t.Offset;
  if (recent.Hash == hash && recent.Size == t.Size && std::memcmp(recent.Chars, text, t.Size) == 0)
    return;
  Insert(t, hash);
  recent.Hash = hash;
  recent.Size = t.Size;
  std::memcpy(recent.Chars, text, t.Size);
}

void ListedPaths::Insert(Text t, uint64_t hash) {
  if ((Filled + 1) * 2 > Table.size()) Grow(Table.empty() ? 1024 : Table.size() * 2);
  const size_t mask = Table.size() - 1;
  const std::string_view s = TextOf(t);
  const uint32_t high = HighOf(hash);
  for (size_t i = SlotOf(high, mask);; i = (i + 1) & mask) {
    Slot& slot = Table[i];
    if (slot.SizePlusOne == 0) {
      slot = Slot{t.Offset, high, t.Size + 1};
      ++Filled;
      return;
    }
    if (slot.HashHigh == high && TextOf(slot) == s) return;
  }
}

void ListedPaths::Grow(size_t slots) {
  std::vector<Slot> bigger(slots);
  const size_t mask = bigger.size() - 1;
  for (const Slot& slot : Table) {
    if (slot.SizePlusOne == 0) continue;
    size_t i = SlotOf(slot.HashHigh, mask);
    while (bigger[i].SizePlusOne != 0) i = (i + 1) & mask;
    bigger[i] = slot;
  }
  Table.swap(bigger);
}

bool ListedPaths::Contains(std::string_view s, uint64_t hash) const {
  if (Table.empty()) return false;
  const size_t mask = Table.size() - 1;
  const uint32_t high = HighOf(hash);
  for (size_t i = SlotOf(high, mask); Table[i].SizePlusOne != 0; i = (i + 1) & mask) {
    if (Table[i].HashHigh == high && TextOf(Table[i]) == s) return true;
  }
  return false;
}

// A FileSpec begins with a prefix that ends in a backslash exactly when that
// prefix is one of its parts up to a backslash (or the FileSpec itself); a
// prefix as long as the longest FileSpec only when it is a FileSpec.
bool ListedPaths::AnyBeginsWith(std::string_view prefix) const {
  if (prefix.empty()) return !FileSpecs.empty();
  if (prefix.back() == '\\' || prefix.size() >= Longest) {
    return Contains(prefix, PrefixHashes(prefix).Of(prefix.size()));
  }
  for (const Text t : FileSpecs) {
    if (TextOf(t).substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

}  // namespace reqtools
