#include "host/dir_listings.h"

#include <vector>

#include "common/strings.h"
#include "host/host_path.h"

namespace host {

bool DirListings::find(FileSystem& fs, const std::string& dir, const std::string& upper_name,
                       Match* found, Err* err) {
  auto it = dirs_.find(dir);
  Names fresh;
  const Names* names = it != dirs_.end() ? &it->second : &fresh;
  if (it == dirs_.end()) {
    std::vector<DirEntry> entries;
    if (!fs.list(dir, &entries, err)) return false;
    fresh.reserve(entries.size());
    bool whole = true;  // every entry looked at
    for (DirEntry& e : entries) {
      whole = whole && e.error == Err::kOk;
      Match& m = fresh[text::upper_case(e.name)];
      if (m.name.empty() || e.name < m.name) m = Match{std::move(e.name), e.type, e.error};
    }
    // A listing with an entry that could not be looked at answers this look
    // only; the next one lists the directory again.
    if (whole) names = &dirs_.emplace(dir, std::move(fresh)).first->second;
  }
  const auto match = names->find(upper_name);
  if (match != names->end() && match->second.error != Err::kOk) {
    *err = match->second.error;
    return false;
  }
  *found = match == names->end() ? Match{} : match->second;
  return true;
}

void DirListings::forget(const std::string& host_path) {
  dirs_.erase(std::string(parent_dir(host_path)));
  dirs_.erase(host_path);
}

}  // namespace host
