// The FileSpecs of the request list's records, kept for the prefix search of
// ReqEnlist. The search asks for directories (texts ending in a backslash), so
// every part of a FileSpec up to one of its backslashes, and the whole
// FileSpec, goes into one flat hash table over a single block of text: a list
// of 100,000 records costs neither a node nor a string of its own per record,
// and a search one look into the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reqtools {

class ListedPaths {
 public:
  void clear();
  // Adds one record's FileSpec.
  void add(std::string_view file_spec);
  // True when a FileSpec added so far begins with prefix, byte for byte.
  // Prefixes that neither end in a backslash nor are at least as long as the
  // longest FileSpec are answered by going through all of them.
  bool any_begins_with(std::string_view prefix) const;
  size_t size() const { return file_specs_.size(); }

 private:
  struct Text {
    uint64_t offset;  // in text_
    uint32_t size;
  };
  // 16 bytes: the text and the upper half of its hash; size_plus_one 0 marks
  // a free slot.
  struct Slot {
    uint64_t offset;
    uint32_t hash_high;
    uint32_t size_plus_one;
  };
  std::string_view text_of(Text t) const {
    return std::string_view(text_.data() + t.offset, t.size);
  }
  std::string_view text_of(const Slot& s) const {
    return std::string_view(text_.data() + s.offset, s.size_plus_one - 1);
  }
  void insert(Text t, uint64_t hash);
  bool contains(std::string_view s, uint64_t hash) const;
  void grow();

  std::string text_;              // the FileSpecs back to back
  std::vector<Text> file_specs_;  // each FileSpec in text_
  size_t longest_ = 0;
  std::vector<Slot> table_;  // a power of two in size, at most half full
  size_t filled_ = 0;
};

}  // namespace reqtools
