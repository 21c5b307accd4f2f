#include "host/paths.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "common/strings.h"
#include "host/filesystem.h"

namespace host {
namespace {

std::optional<DriveTable> g_table;

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

std::vector<std::string> split_host(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    const size_t start = i;
    while (i < path.size() && path[i] != '/') ++i;
    if (i > start) parts.push_back(path.substr(start, i - start));
  }
  return parts;
}

std::string join_host(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out;
}

// True when dir (canonical) is root or lies below it.
bool lies_under(const std::string& dir, const std::string& root) {
  if (root == "/") return true;
  return dir.compare(0, root.size(), root) == 0 &&
         (dir.size() == root.size() || dir[root.size()] == '/');
}

// The entry of dir that names component: exact spelling first, else the first
// name in byte order whose upper-case form matches.
std::optional<std::string> find_component(const std::string& dir, const std::string& component) {
  FileSystem& fs = filesystem();
  const std::string exact = (dir == "/" ? "/" : dir + "/") + component;
  if (fs.type(exact) != FileType::kNone || fs.is_link(exact)) return component;
  std::vector<DirEntry> entries;
  Err err = Err::kOk;
  if (!fs.list(dir, &entries, &err)) return std::nullopt;
  const std::string wanted = text::upper_case(component);
  std::optional<std::string> best;
  for (const DirEntry& e : entries) {
    if (text::upper_case(e.name) == wanted && (!best || e.name < *best)) best = e.name;
  }
  return best;
}

}  // namespace

DriveTable drive_table_from_environment() {
  DriveTable table;
  for (int i = 0; i < 26; ++i) {
    const std::string name = std::string("DOSDRIVE_") + static_cast<char>('A' + i);
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || *value == '\0') continue;
    std::string root = value;
    if (root[0] != '/') root = filesystem().current_dir() + "/" + root;
    table.roots[i] = filesystem().canonical(root);
  }
  return table;
}

const DriveTable& drive_table() {
  if (!g_table) g_table = drive_table_from_environment();
  return *g_table;
}

void set_drive_table(const DriveTable& table) {
  g_table = table;
}

char current_drive() {
  // Programs look up many paths in one directory: the answer is kept for the
  // current directory, the file system and the table it was found for.
  static std::string last_cwd;
  static FileSystem* last_fs = nullptr;
  static DriveTable last_table;
  static char last_drive = 0;
  const std::string dir = filesystem().current_dir();
  if (last_fs == &filesystem() && dir == last_cwd && last_table.roots == drive_table().roots) {
    return last_drive;
  }
  const std::string cwd = filesystem().canonical(dir);
  char best = 0;
  size_t best_len = 0;
  for (int i = 0; i < 26; ++i) {
    const std::string& root = drive_table().roots[i];
    if (root.empty() || !lies_under(cwd, root)) continue;
    if (best == 0 || root.size() > best_len) {
      best = static_cast<char>('A' + i);
      best_len = root.size();
    }
  }
  last_cwd = dir;
  last_fs = &filesystem();
  last_table = drive_table();
  last_drive = best;
  return best;
}

bool to_host_path(std::string_view dos_path, std::string* host_path) {
  FileSystem& fs = filesystem();
  std::string base;   // host directory the rest is relative to
  std::string floor;  // host directory that ".." does not leave
  std::string_view rest = dos_path;
  const auto root_of = [](char drive) { return drive_table().roots[drive - 'A']; };

  if (!rest.empty() && rest[0] == '/') {
    base = floor = "/";
  } else if (rest.size() >= 2 && rest[1] == ':' &&
             std::isalpha(static_cast<unsigned char>(rest[0]))) {
    const char drive = text::upper_case_char(rest[0]);
    if (root_of(drive).empty()) return false;
    rest.remove_prefix(2);
    floor = root_of(drive);
    if (!rest.empty() && is_separator(rest[0])) {
      base = floor;
    } else {
      base = drive == current_drive() ? fs.current_dir() : floor;
    }
  } else if (!rest.empty() && rest[0] == '\\') {
    const char current = current_drive();
    base = floor = current != 0 ? root_of(current) : "/";
  } else {
    const char current = current_drive();
    base = fs.current_dir();
    floor = current != 0 ? root_of(current) : "/";
  }

  std::vector<std::string> parts = split_host(base);
  const size_t floor_depth = lies_under(base, floor) ? split_host(floor).size() : 0;
  bool looking = true;  // the directory built so far exists on the host
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && is_separator(rest[i])) ++i;
    const size_t start = i;
    while (i < rest.size() && !is_separator(rest[i])) ++i;
    const std::string component(rest.substr(start, i - start));
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (parts.size() > floor_depth) parts.pop_back();
      looking = fs.type(join_host(parts)) == FileType::kDirectory;
      continue;
    }
    if (looking) {
      const std::optional<std::string> found = find_component(join_host(parts), component);
      if (found) {
        parts.push_back(*found);
        continue;
      }
      looking = false;
    }
    parts.push_back(component);
  }
  *host_path = join_host(parts);
  return true;
}

}  // namespace host
