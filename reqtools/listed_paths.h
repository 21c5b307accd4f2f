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
  void Clear();
  // Makes room for file_specs more FileSpecs of chars bytes in all, so that
  // a list read at once is not copied while it grows.
  void Reserve(size_t file_specs, size_t chars);
  // Adds one record's FileSpec.
  void Add(std::string_view file_spec);
  // True when a FileSpec added so far begins with prefix, byte for byte.
  // Prefixes that neither end in a backslash nor are at least as long as the
  // longest FileSpec are answered by going through all of them.
  bool AnyBeginsWith(std::string_view prefix) const;
  size_t Size() const { return FileSpecs.size(); }

 private:
  struct Text {
    uint64_t Offset;  // in Chars
    uint32_t Size;
  };
  // 16 bytes: the text and the upper half of its hash; SizePlusOne 0 marks
  // a free slot.
  struct Slot {
    uint64_t Offset;
    uint32_t HashHigh;
    uint32_t SizePlusOne;
  };
  std::string_view TextOf(Text t) const {
    return std::string_view(Chars.data() + t.Offset, t.Size);
  }
  std::string_view TextOf(const Slot& s) const {
    return std::string_view(Chars.data() + s.Offset, s.SizePlusOne - 1);
  }
  // A part of a FileSpec up to a backslash that went into the table lately:
  // most FileSpecs begin with parts of others (the drive, the area's path),
  // and these are found here without a look into the large table.
  struct RecentPart {
    uint64_t Hash = 0;
    uint32_t Size = 0;
    char Chars[80];
  };
  void InsertPart(Text t, uint64_t hash);
  void Insert(Text t, uint64_t hash);
  bool Contains(std::string_view s, uint64_t hash) const;
  void Grow(size_t slots);  // to that many slots, a power of two

  std::string Chars;            // the FileSpecs back to back
  std::vector<Text> FileSpecs;  // each FileSpec in Chars
  size_t Longest = 0;
  std::vector<Slot> Table;  // a power of two in size, at most half full
  size_t Filled = 0;
  std::vector<RecentPart> Recent;  // by the hash's low bits
};

}  // namespace reqtools
