// Host paths taken apart and put together: the host's own separator and root,
// so that the code above never splits a host path by hand. Paths are absolute
// host paths such as the host layer gives (to_host_path, canonical).
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// The components of an absolute host path below its root: {"d", "FILES"} for
// "/d/FILES", none for "/". On a host with drive letters the drive comes
// first: {"C:", "d"} for "C:\d".
std::vector<std::string> split_host_path(std::string_view path);
// The path of the first n of parts (split_host_path's inverse): "/" or
// nothing for n == 0.
std::string join_host_path(const std::vector<std::string>& parts, size_t n);
// True for a path that starts at a root, not at the current directory.
bool is_absolute_host_path(std::string_view path);
// An absolute path of plain names: no empty, "." or ".." component and no NUL
// byte, so that it means what it says without being resolved.
bool is_plain_host_path(std::string_view path);
// True when a path typed on the command line is a host path, not a DOS path:
// on a POSIX host one that begins with "/"; a host with drive letters has no
// such form.
bool is_typed_host_path(std::string_view path);
// The root of the host's own drive letter ("C:\" for 'C'), or empty where the
// host has no drive letters.
std::string native_drive_root(char letter);
// The root of the host's tree that holds path: "/", or its drive's root.
std::string host_root_of(std::string_view path);

}  // namespace host
