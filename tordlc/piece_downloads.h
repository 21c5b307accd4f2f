// The downloads that a worker of the parallel scan finds in its piece of a
// log: the distinct directories, and the distinct directory and file pairs in
// the order of their first download, each with its count, both upper-cased as
// the download list keeps them. Memory grows with the piece, not with the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tordlc/download_line.h"
#include "tordlc/download_list.h"

class PieceDownloads {
 public:
  // Makes the table empty, keeping its memory.
  void Clear();
  // Counts a download; std::bad_alloc when memory for a new pair cannot be had.
  void Add(const LoggedDownload& d);
  // The downloads for AddDownloads into out; they point into this table.
  void FillBatch(DownloadBatch& out) const;

 private:
  // A directory as the log spells it (Upper: its upper-case directory), or
  // upper-cased.
  struct Directory {
    char Text[67];
    uint8_t Length = 0;
    uint32_t Upper = 0;
    uint64_t Hash = 0;
  };
  struct Entry {
    uint64_t Hash = 0;
    uint32_t Directory = 0;
    uint32_t Count = 0;
    uint8_t FileNameLength = 0;
    char FileName[12];
  };
  uint32_t DirectoryOf(std::string_view spelling);
  uint32_t UpperDirectoryOf(std::string_view spelling);

  std::vector<Directory> Spellings;
  std::vector<uint32_t> SpellingTable;  // spelling numbers plus one; 0: a free slot
  std::vector<Directory> Directories;
  std::vector<uint32_t> DirectoryTable;  // directory numbers plus one; 0: a free slot
  std::vector<Entry> Entries;
  std::vector<uint32_t> Table;  // entry numbers plus one; 0: a free slot
};
