// Host paths on Windows: a drive letter and its root ("C:\"), components
// separated by '\' (a '/' is taken as one too).
#include <cctype>

#include "host/host_path.h"

namespace host {
namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool has_drive(std::string_view path) {
  // isalpha is undefined for negative values, which a plain char above 0x7F may have, hence the
  // cast.
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

size_t last_separator(std::string_view path) {
  return path.find_last_of("\\/");
}

}  // namespace

std::string_view parent_dir(std::string_view path) {
  const size_t cut = last_separator(path);
  // "C:NAME" gives "C:", the drive without a root; a bare name has no directory to cut off and
  // comes back unchanged.
  if (cut == std::string_view::npos) return has_drive(path) ? path.substr(0, 2) : path;
  // The parent of a name in a drive's root is the root itself, separator kept.
  if (cut == 2 && has_drive(path)) return path.substr(0, 3);
  return path.substr(0, cut);
}

std::string_view file_name(std::string_view path) {
  const size_t cut = last_separator(path);
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string path(dir);
  // "C:\" already ends in a separator and gets no second one; an empty dir gives the bare name.
  if (!path.empty() && !is_separator(path.back())) path += '\\';
  path += name;
  return path;
}

bool lies_under(std::string_view dir, std::string_view root) {
  if (dir.substr(0, root.size()) != root) return false;
  // A root such as "C:\" ends at a component boundary by itself. The size test stands first so
  // that dir[root.size()] is read only when dir is longer.
  return dir.size() == root.size() || is_separator(root.back()) || is_separator(dir[root.size()]);
}

std::vector<std::string> split_host_path(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && is_separator(path[i])) ++i;
    const size_t start = i;
    while (i < path.size() && !is_separator(path[i])) ++i;
    if (i > start) parts.emplace_back(path.substr(start, i - start));
  }
  return parts;
}

std::string join_host_path(const std::vector<std::string>& parts, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += '\\';
    out += parts[i];
  }
  // "C:" alone would mean the current directory of that drive, so a lone drive gets its separator
  // back. With n == 0 the result is empty.
  if (n == 1 && has_drive(out)) out += '\\';  // a drive's root
  return out;
}

bool is_absolute_host_path(std::string_view path) {
  // "C:BBS" depends on the drive's current directory and "\BBS" on the current drive, so neither
  // is absolute.
  return path.size() >= 3 && has_drive(path) && is_separator(path[2]);
}

bool is_plain_host_path(std::string_view path) {
  if (!is_absolute_host_path(path) || path.find('\0') != std::string_view::npos) return false;
  const std::string_view rest = path.substr(3);
  // A bare drive root has no component and does not count as plain.
  if (rest.empty()) return false;
  size_t at = 0;
  // With <=, a trailing separator leads to one more round with an empty part: "C:\BBS\" is
  // refused.
  while (at <= rest.size()) {
    size_t end = rest.find_first_of("\\/", at);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view part = rest.substr(at, end - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = end + 1;
  }
  return true;
}

bool is_typed_host_path(std::string_view) {
  return false;  // a drive letter is a DOS path and a host path alike
}

std::string native_drive_root(char letter) {
  return std::string(1, letter) + ":\\";
}

std::string host_root_of(std::string_view path) {
  // The separator is written anew, so "D:/FILES" and "D:FILES" both give "D:\"; a path without a
  // drive gives nothing.
  return has_drive(path) ? std::string(path.substr(0, 2)) + "\\" : std::string();
}

}  // namespace host
