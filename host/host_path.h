// Host paths taken apart and put together: the host's own separator and root,
// so that the code above never splits a host path by hand. Paths are absolute
// host paths such as the host layer gives (to_host_path, canonical).
#pragma once

#include <string>
#include <string_view>

namespace host {

// The directory that holds path: "/d/FILES" for "/d/FILES/FILES.BBS", the root
// for a name in the root.
std::string_view parent_dir(std::string_view path);
// The last component of path: "FILES.BBS" for "/d/FILES/FILES.BBS".
std::string_view file_name(std::string_view path);
// The path of name in dir: "/d/FILES/FILES.DLC", "/TORDLC.DAT" in the root.
std::string join_path(std::string_view dir, std::string_view name);
// True when dir is root or lies below it: "/d/FILES/NEW" and "/d/FILES" lie
// under "/d/FILES", "/d/FILES2" does not. Both are taken as they are written
// (links and ".." are not resolved).
bool lies_under(std::string_view dir, std::string_view root);

}  // namespace host
