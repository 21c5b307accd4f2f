// The download lines of the activity logs: an Opus or Maximus "DL-" line, or
// a Torvel "Sent-" line, and the directory and file they name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tordlc/text_words.h"

// A download named by a log line.
struct LoggedDownload {
  std::string_view Directory;  // up to and including the last '\' or ':', at most 67 characters
  char FileName[12];           // name (at most 8) and extension from its dot (at most 4)
  size_t FileNameLength = 0;
};

// The download that a new log line names, if any: an Opus or Maximus "DL-"
// line, or a Torvel "Sent-" line whose directory does not lie under
// excluded_path (an empty excluded_path excludes nothing).
bool FindDownload(std::string_view line, std::string_view excluded_path, LoggedDownload* out);

namespace download_line {

// What a line must hold to be a download line of one form: its marker, its
// tag with the blank behind it, and at the start of its message the keyword
// (or a character that trim would drop).
struct Form {
  uint64_t Tag = 1, TagMask = 0;  // the first form matches no line
  uint64_t Keyword = 0, KeywordMask = 0;
  char Marker = 0;
  uint8_t MessageAt = 0;
};

constexpr Form kForms[4] = {
    {},
    {TextWord("OPUS "), LowBytes(5), TextWord("DL-"), LowBytes(3), '=', 23},
    {TextWord("MAX "), LowBytes(4), TextWord("DL-"), LowBytes(3), '=', 22},
    {TextWord("TORVEL "), LowBytes(7), TextWord("Sent-"), LowBytes(5), '+', 25},
};

// The form that a line may have by the first character of its tag.
constexpr std::array<uint8_t, 256> kFormOfTag = [] {
  std::array<uint8_t, 256> forms{};
  forms['O'] = 1;
  forms['M'] = 2;
  forms['T'] = 3;
  return forms;
}();

}  // namespace download_line

// False when the dated line at p cannot be a download line. Looks at up to
// 33 bytes from p, behind the line too: the byte behind the line must be its
// CR or LF, which stops every comparison that would reach it. Without a branch
// on the line's bytes, which follow no pattern.
inline bool MayBeDownload(const char* p) {
  using download_line::kForms, download_line::kFormOfTag;
  const download_line::Form& f = kForms[kFormOfTag[static_cast<unsigned char>(p[18])]];
  const uint64_t tag = LoadTextWord(p + 18);
  const uint64_t message = LoadTextWord(p + f.MessageAt);
  const bool starts = ((message & f.KeywordMask) == f.Keyword) | ((message & 0xFF) <= 32);
  return ((tag & f.TagMask) == f.Tag) & (p[0] == f.Marker) & starts;
}
