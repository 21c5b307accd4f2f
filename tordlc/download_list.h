// The download list: every download accepted in this run, grouped by
// directory. Directories come out in ascending byte order; the files of a
// directory in the order of their first download, each with its number of
// downloads. Memory grows with the distinct directory and file pairs, not with
// the downloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct DownloadedFile {
  std::string FileName;  // upper case, at most 12 characters
  uint64_t Count = 0;    // downloads of this file in this run
};

struct DirectoryDownloads {
  std::string Directory;              // upper case, at most 79 characters
  std::vector<DownloadedFile> Files;  // in the order of their first download
};

// The tables behind a download list (download_list.cpp).
struct DownloadListState;

// The download list of a run: made empty, moved but never copied.
struct DownloadList {
  DownloadList();
  ~DownloadList();
  DownloadList(DownloadList&&) noexcept;
  DownloadList& operator=(DownloadList&&) noexcept;

  std::unique_ptr<DownloadListState> State;
  // Memory guard for tests: with a limit above 0, AddDownload fails like an
  // allocation that cannot be had once that many distinct (directory, file)
  // pairs are held.
  size_t PairLimit = 0;
};

// Makes the list empty.
void ClearDownloads(DownloadList& downloads);
// Adds one download (both texts upper-cased and cut to 79 and 12 characters).
// Returns false, adding nothing, when memory for it cannot be had.
bool AddDownload(DownloadList& downloads, std::string_view directory, std::string_view file_name);
// Downloads of many pairs at once, for AddDownloads: the directories, and the
// pairs in the order of their first download, each naming its directory by
// its index in Directories.
struct DownloadBatch {
  struct Pair {
    uint32_t Directory = 0;
    std::string_view FileName;
    uint64_t Count = 0;
  };
  std::vector<std::string_view> Directories;
  std::vector<Pair> Pairs;
};
// Adds the downloads of a batch as AddDownload of each download in turn
// would: all of them, or, when memory for the batch's new pairs cannot be had,
// none (false).
bool AddDownloads(DownloadList& downloads, const DownloadBatch& batch);
// True while no download was added.
bool NoDownloads(const DownloadList& downloads);
// The directories in ascending byte order of Directory. The pointers stay
// valid until the list is changed.
std::vector<const DirectoryDownloads*> DownloadedDirectories(DownloadList& downloads);
// The same directories moved out, so that their files are held only once;
// the list is empty afterwards.
std::vector<DirectoryDownloads> TakeDownloadedDirectories(DownloadList& downloads);
