#include "tordlc/download_line.h"

#include <algorithm>
#include <cstring>

#include "common/strings.h"

namespace {

template <size_t N>
bool StartsWith(std::string_view s, const char (&prefix)[N]) {
  return s.size() >= N - 1 && std::memcmp(s.data(), prefix, N - 1) == 0;
}

// Splits a logged path into directory and file name.
void SplitPath(std::string_view path, LoggedDownload* out) {
  size_t dir_len = path.size();
  while (dir_len > 0 && path[dir_len - 1] != '\\' && path[dir_len - 1] != ':') --dir_len;
  out->Directory = path.substr(0, std::min<size_t>(dir_len, 67));
  const std::string_view file = path.substr(dir_len);
  const size_t dot = file.find('.');
  const std::string_view name = file.substr(0, std::min<size_t>(dot, 8));
  const std::string_view ext = dot == std::string_view::npos ? "" : file.substr(dot, 4);
  std::memcpy(out->FileName, name.data(), name.size());
  std::memcpy(out->FileName + name.size(), ext.data(), ext.size());
  out->FileNameLength = name.size() + ext.size();
}

// True when the directory lies under excluded_path (compared as stored, with
// the directory upper-cased and followed by one more backslash).
bool Excluded(std::string_view directory, std::string_view excluded_path) {
  if (excluded_path.empty() || excluded_path.size() > directory.size() + 1) return false;
  for (size_t i = 0; i < excluded_path.size(); ++i) {
    const char c = i < directory.size() ? text::upper_case_char(directory[i]) : '\\';
    if (c != excluded_path[i]) return false;
  }
  return true;
}

// The message of a line whose tag (from position 19 up to the next blank) is
// tag: the rest behind that blank, trimmed.
template <size_t N>
bool TagIs(std::string_view line, const char (&tag)[N], std::string_view* message) {
  constexpr size_t kLen = N - 1;
  if (line.size() <= 18 + kLen || line[18 + kLen] != ' ') return false;
  if (std::memcmp(line.data() + 18, tag, kLen) != 0) return false;
  *message = text::trim_view(line.substr(18 + kLen + 1));
  return true;
}

}  // namespace

bool FindDownload(std::string_view line, std::string_view excluded_path, LoggedDownload* out) {
  // Only "=" and "+" lines can be downloads: most lines go no further.
  const char marker = line.empty() ? 0 : line[0];
  std::string_view message;
  if (marker == '=' && (TagIs(line, "OPUS", &message) || TagIs(line, "MAX", &message)) &&
      StartsWith(message, "DL-")) {
    SplitPath(message.substr(std::min<size_t>(message.size(), 5)), out);
  } else if (marker == '+' && TagIs(line, "TORVEL", &message) && StartsWith(message, "Sent-")) {
    const size_t sp = message.find(' ');
    SplitPath(sp == std::string_view::npos ? message : message.substr(sp + 1), out);
    if (Excluded(out->Directory, excluded_path)) return false;
  } else {
    return false;
  }
  return out->FileNameLength > 0;  // a path without a file names no download
}
