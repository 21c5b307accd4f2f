#include "host/dir_listings.h"

#include <vector>

#include "common/strings.h"
#include "host/host_path.h"

namespace host {

bool DirListings::find(FileSystem& fs, const std::string& dir, const std::string& upper_name,
                       Match* found, Err* err) {
  auto it = dirs_.find(dir);
  if (it == dirs_.end()) {
    std::vector<DirEntry> entries;
    if (!fs.list(dir, &entries, err)) return false;
    Names names;
    names.reserve(entries.size());
    for (DirEntry& e : entries) {
      Match& m = names[text::upper_case(e.name)];
      if (m.name.empty() || e.name < m.name) m = Match{std::move(e.name), e.type};
    }
    it = dirs_.emplace(dir, std::move(names)).first;
  }
  const auto match = it->second.find(upper_name);
  *found = match == it->second.end() ? Match{} : match->second;
  return true;
}

void DirListings::forget(const std::string& host_path) {
  dirs_.erase(std::string(parent_dir(host_path)));
  dirs_.erase(host_path);
}

}  // namespace host
