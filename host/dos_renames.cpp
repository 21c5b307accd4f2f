// Many renames at once (dos::rename_host_files).
#include <atomic>
#include <functional>
#include <system_error>
#include <thread>

#include "host/dos.h"
#include "host/paths.h"

namespace dos {
namespace {

struct Renaming {
  const std::vector<HostRename>& Renames;
  std::vector<unsigned char>& Done;
  std::vector<host::Err> Errors;
  std::atomic<size_t> Next{0};
  std::atomic<bool> Failed{false};
};

// Takes the next rename until none is left or one has failed. Touches only
// the file system and its own slots, so that several threads can run it.
void RenameNext(Renaming& r) {
  host::FileSystem& fs = host::filesystem();
  while (!r.Failed.load()) {
    const size_t i = r.Next.fetch_add(1);
    if (i >= r.Renames.size()) return;
    if (fs.rename(r.Renames[i].first, r.Renames[i].second, &r.Errors[i])) {
      r.Done[i] = 1;
      continue;
    }
    if (r.Errors[i] == host::Err::kOk) r.Errors[i] = host::Err::kIo;
    r.Failed = true;
  }
}

}  // namespace

size_t rename_host_files(const std::vector<HostRename>& renames, size_t threads,
                         std::vector<unsigned char>* done, host::Err* err) {
  done->assign(renames.size(), 0);
  Renaming r{renames, *done, std::vector<host::Err>(renames.size(), host::Err::kOk)};
  std::vector<std::thread> helpers;
  try {
    for (size_t t = 0; t < threads && t + 1 < renames.size(); ++t) {
      helpers.emplace_back(RenameNext, std::ref(r));
    }
  } catch (const std::system_error&) {
    // Fewer threads, or none: this one renames the rest.
  }
  RenameNext(r);
  for (std::thread& t : helpers) t.join();
  // The listings of the paths' directories belong to this thread.
  for (const HostRename& names : renames) {
    host::entry_changed(names.first);
    host::entry_changed(names.second);
  }
  for (size_t i = 0; i < renames.size(); ++i) {
    if (r.Errors[i] != host::Err::kOk) {
      *err = r.Errors[i];
      return i;
    }
  }
  return renames.size();
}

}  // namespace dos
