#include "ticimport/tick_config.h"

#include <array>
#include <cstdint>

#include "common/strings.h"

namespace ticimport {
namespace {

constexpr std::string_view kKeyword = "AREA";
// The keyword and the character behind it are dropped from a definition line.
constexpr size_t kDefinitionStart = 5;

// The part of text in front of its first blank, or all of it without a blank.
std::string_view FirstWord(std::string_view text) {
  return text.substr(0, text.find(' '));
}

}  // namespace

bool IsAreaDefinition(std::string_view line) {
  if (line.size() < kKeyword.size()) return false;
  const std::array<char, 256>& upper = text::upper_case_table();
  for (size_t i = 0; i < kKeyword.size(); ++i) {
    if (upper[static_cast<uint8_t>(line[i])] != kKeyword[i]) return false;
  }
  return true;
}

TicAreaRecord BeginArea(std::string_view line) {
  const std::string_view definition =
      line.size() > kDefinitionStart ? line.substr(kDefinitionStart) : std::string_view{};
  // The directory is the first word; the tag is everything behind the first
  // blank. A definition without any blank is a directory without a tag.
  const std::string_view directory = FirstWord(definition);
  const std::string_view tag =
      directory.size() < definition.size() ? definition.substr(directory.size() + 1) : "";
  TicAreaRecord area;
  area.Directory =
      DirectoryField::cut(text::trim_view(text::add_backslash(text::upper_case(directory))));
  area.Tag = TagField::cut(text::trim_view(text::upper_case(tag)));
  return area;
}

bool IsContinuationLine(std::string_view line) {
  return !line.empty() && line[0] == ' ';
}

void AddLink(TicAreaRecord& area, std::string_view line) {
  // Links is never longer than its field: what goes beyond it is cut away.
  area.Links.append(FirstWord(text::trim_leading_view(line))).append(1, ' ');
  if (area.Links.size() > LinksField::kCapacity) area.Links.resize(LinksField::kCapacity);
}

bool ConvertTickConfig(const LineSource& next_line, const AreaHandlers& handlers) {
  std::string line;
  bool have_line = next_line(line);
  while (have_line) {
    if (!IsAreaDefinition(line)) {
      have_line = next_line(line);
      continue;
    }
    TicAreaRecord area = BeginArea(line);
    if (handlers.Started) handlers.Started(area);
    while ((have_line = next_line(line)) && IsContinuationLine(line)) AddLink(area, line);
    if (handlers.Finished && !handlers.Finished(area)) return false;
  }
  return true;
}

}  // namespace ticimport
