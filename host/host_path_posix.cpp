// Host paths on a POSIX host: components are separated by '/', the root is "/".
#include <algorithm>

#include "host/host_path.h"

namespace host {

// A path without any separator also gives "/": npos is tested together with 0, since either leaves
// no directory text to cut out.
std::string_view parent_dir(std::string_view path) {
  const size_t cut = path.rfind('/');
  return cut == 0 || cut == std::string_view::npos ? std::string_view("/") : path.substr(0, cut);
}

std::string_view file_name(std::string_view path) {
  // When nothing is found, npos + 1 wraps to 0 and the whole path is the name.
  return path.substr(path.rfind('/') + 1);
}

std::string join_path(std::string_view dir, std::string_view name) {
  // The root is dropped here because its own separator is added below; otherwise the result would
  // begin with "//".
  std::string path(dir == "/" ? std::string_view() : dir);
  path += '/';
  path += name;
  return path;
}

bool lies_under(std::string_view dir, std::string_view root) {
  if (root == "/") return true;
  // substr clamps, so a dir shorter than root just compares unequal. The byte after the match must
  // end a component: "/d/FILES2" has '2' there and fails.
  return dir.substr(0, root.size()) == root &&
         (dir.size() == root.size() || dir[root.size()] == '/');
}

std::vector<std::string> split_host_path(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    const size_t start = i;
    while (i < path.size() && path[i] != '/') ++i;
    if (i > start) parts.emplace_back(path.substr(start, i - start));
  }
  return parts;
}

std::string join_host_path(const std::vector<std::string>& parts, size_t n) {
  if (n == 0) return "/";
  std::string out;
  for (size_t i = 0; i < n; ++i) out += "/" + parts[i];
  return out;
}

bool is_absolute_host_path(std::string_view path) {
  return !path.empty() && path[0] == '/';
}

bool is_plain_host_path(std::string_view path) {
  if (path.size() < 2 || path[0] != '/' || path.find('\0') != std::string_view::npos) {
    return false;
  }
  // The bound is <= so that a trailing separator counts as an empty last component: "/d/" comes
  // back with at == 3 == size and is refused, while "/d" ends the loop with at == 3.
  for (size_t at = 1; at <= path.size();) {
    const size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = end + 1;
  }
  return true;
}

bool is_typed_host_path(std::string_view path) {
  return is_absolute_host_path(path);
}

std::string native_drive_root(char) {
  return {};
}

std::string host_root_of(std::string_view) {
  return "/";
}

}  // namespace host
