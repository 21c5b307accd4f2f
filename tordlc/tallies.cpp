#include "tordlc/tallies.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "common/io_error.h"
#include "common/strings.h"
#include "host/console.h"
#include "host/dos.h"
#include "tordlc/download_list.h"

namespace {

// Resolves the directory's FILES.BBS into list (an empty host path on a drive
// without a mapping) and finds the key of the list: the identity of the file,
// or its host path when there is none. False, with the pending code set, when
// the host cannot tell.
bool HostKey(const std::string& directory, dos::Resolved* list, std::string* key) {
  if (!dos::resolve_path(directory + "FILES.BBS", list)) {
    const int code = io::io_result();
    if (code != io::kPathNotFound) {
      io::set_io_error(code, io::failure_reason());
      return false;
    }
    list->host_path.clear();
    *key = "?" + directory;  // no such drive: no list
    return true;
  }
  const std::string& host_path = list->host_path;
  // The lookup has looked at the list already when it stands under that spelling.
  host::FileStatus st = list->facts.status;
  host::Err err = host::Err::kOk;
  if (!list->facts.looked_at && !dos::file_status(host_path, &st, &err)) {
    io::set_io_error(host::dos_code(err));
    return false;
  }
  *key = st.type == host::FileType::kNone ? "path " + host_path : "file " + st.identity;
  return true;
}

void AddToTally(DirectoryTally& tally, std::vector<DownloadedFile>&& files) {
  if (tally.empty()) {
    tally = std::move(files);
    return;
  }
  std::unordered_map<std::string, size_t> slot;
  for (size_t i = 0; i < tally.size(); ++i) slot.emplace(tally[i].FileName, i);
  for (const DownloadedFile& f : files) {
    const auto [it, added] = slot.emplace(f.FileName, tally.size());
    if (added) {
      tally.push_back(f);
    } else {
      tally[it->second].Count += f.Count;
    }
  }
}

}  // namespace

bool GroupDirectories(DownloadList& downloads, std::vector<DirectoryGroup>* groups,
                      std::string* failed_directory) {
  groups->clear();
  std::unordered_map<std::string, size_t> by_host;
  // The files move into the tallies: a run of many distinct files holds them once.
  for (DirectoryDownloads& d : TakeDownloadedDirectories(downloads)) {
    std::string key;
    dos::Resolved list;
    if (!HostKey(d.Directory, &list, &key)) {
      io::io_result();
      *failed_directory = d.Directory;
      return false;
    }
    const auto [it, added] = by_host.emplace(key, groups->size());
    if (added) groups->push_back(DirectoryGroup{d.Directory, std::move(list), {}});
    AddToTally((*groups)[it->second].Tally, std::move(d.Files));
  }
  return true;
}

void ShowTally(const DirectoryTally& tally, const ListCopy& copy) {
  // One write for each run of entries in one colour: on a terminal every
  // write is flushed.
  std::string entries;
  int colour = 0;
  for (const DownloadedFile& f : tally) {
    const int wanted = copy.Listed.count(text::upper_case(f.FileName)) != 0 ? 5 : 8;
    if (wanted != colour) {
      if (!entries.empty()) console::write(entries);
      entries.clear();
      console::set_text_colour(colour = wanted);
    }
    entries +=
        "  " + text::pad_right(f.FileName, 13) + text::pad_left(std::to_string(f.Count), 4) + " ";
  }
  console::write(entries);
  console::set_text_colour(3);
  console::write_line();
  console::write_line();
}
