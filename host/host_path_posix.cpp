// Host paths on a POSIX host: components are separated by '/', the root is "/".
#include "host/host_path.h"

namespace host {

std::string_view parent_dir(std::string_view path) {
  const size_t cut = path.rfind('/');
  return cut == 0 || cut == std::string_view::npos ? std::string_view("/") : path.substr(0, cut);
}

std::string_view file_name(std::string_view path) {
  return path.substr(path.rfind('/') + 1);
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string path(dir == "/" ? std::string_view() : dir);
  path += '/';
  path += name;
  return path;
}

bool lies_under(std::string_view dir, std::string_view root) {
  if (root == "/") return true;
  return dir.substr(0, root.size()) == root &&
         (dir.size() == root.size() || dir[root.size()] == '/');
}

}  // namespace host
