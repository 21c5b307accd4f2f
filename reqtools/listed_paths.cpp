#include "reqtools/listed_paths.h"

namespace reqtools {
namespace {

constexpr uint64_t kHashStart = 0xCBF29CE484222325ull;

// FNV-1a, one byte at a time, so that the hash of every prefix of a text
// comes out on the way through it.
uint64_t HashStep(uint64_t h, char c) {
  return (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
}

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

void ListedPaths::clear() {
  text_.clear();
  file_specs_.clear();
  longest_ = 0;
  table_.clear();
  filled_ = 0;
}

void ListedPaths::add(std::string_view file_spec) {
  // The parts that the last FileSpec shares (the drive and the area's path,
  // as a rule) are in the table already.
  const std::string_view last =
      file_specs_.empty() ? std::string_view() : text_of(file_specs_.back());
  size_t shared = 0;
  while (shared < last.size() && shared < file_spec.size() && last[shared] == file_spec[shared])
    ++shared;
  const Text whole{text_.size(), static_cast<uint32_t>(file_spec.size())};
  text_.append(file_spec);
  file_specs_.push_back(whole);
  if (file_spec.size() > longest_) longest_ = file_spec.size();
  uint64_t h = kHashStart;
  for (size_t i = 0; i < file_spec.size(); ++i) {
    h = HashStep(h, file_spec[i]);
    if (file_spec[i] == '\\' && i >= shared && i + 1 < file_spec.size())
      insert(Text{whole.offset, static_cast<uint32_t>(i + 1)}, h);
  }
  insert(whole, h);
}

void ListedPaths::insert(Text t, uint64_t hash) {
  if ((filled_ + 1) * 2 > table_.size()) grow();
  const size_t mask = table_.size() - 1;
  const std::string_view s = text_of(t);
  const uint32_t high = HighOf(hash);
  for (size_t i = SlotOf(high, mask);; i = (i + 1) & mask) {
    Slot& slot = table_[i];
    if (slot.size_plus_one == 0) {
      slot = Slot{t.offset, high, t.size + 1};
      ++filled_;
      return;
    }
    if (slot.hash_high == high && text_of(slot) == s) return;
  }
}

void ListedPaths::grow() {
  std::vector<Slot> bigger(table_.empty() ? 1024 : table_.size() * 2);
  const size_t mask = bigger.size() - 1;
  for (const Slot& slot : table_) {
    if (slot.size_plus_one == 0) continue;
    size_t i = SlotOf(slot.hash_high, mask);
    while (bigger[i].size_plus_one != 0) i = (i + 1) & mask;
    bigger[i] = slot;
  }
  table_.swap(bigger);
}

bool ListedPaths::contains(std::string_view s, uint64_t hash) const {
  if (table_.empty()) return false;
  const size_t mask = table_.size() - 1;
  const uint32_t high = HighOf(hash);
  for (size_t i = SlotOf(high, mask); table_[i].size_plus_one != 0; i = (i + 1) & mask) {
    if (table_[i].hash_high == high && text_of(table_[i]) == s) return true;
  }
  return false;
}

// A FileSpec begins with a prefix that ends in a backslash exactly when that
// prefix is one of its parts up to a backslash (or the FileSpec itself); a
// prefix as long as the longest FileSpec only when it is a FileSpec.
bool ListedPaths::any_begins_with(std::string_view prefix) const {
  if (prefix.empty()) return !file_specs_.empty();
  if (prefix.back() == '\\' || prefix.size() >= longest_) {
    uint64_t h = kHashStart;
    for (const char c : prefix) h = HashStep(h, c);
    return contains(prefix, h);
  }
  for (const Text t : file_specs_) {
    if (text_of(t).substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

}  // namespace reqtools
