#include "tordlc/counter_field.h"

#include <cstring>

#include "common/strings.h"
#include "tordlc/globals.h"

namespace {

constexpr size_t kNameColumn = 13;

// A blank or a tab ends the name of a line (hand-written lists use both).
bool IsNameEnd(char c) { return c == ' ' || c == '\t'; }

size_t FindNameEnd(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsNameEnd(s[i])) return i;
  }
  return std::string_view::npos;
}

// Reads a counter number: blanks, an optional sign, then digits up to the end
// of the text. Anything else behind the digits, or a value beyond 32 bits,
// makes it no number.
bool ReadNumber(std::string_view s, int32_t* value) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    if (v > int64_t{INT32_MAX} + 1) return false;
  }
  v = negative ? -v : v;
  if (v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

// Where the normalised line holds its counter text, and the counter's value.
struct PlacedCounter {
  size_t At = 0;
  size_t Length = 0;
  int32_t Count = 0;
};

// Takes a counter off the front of rest when rest begins with the left
// bracket and holds a right bracket behind it; the right bracket is looked
// for from the second character on, so equal bracket characters still
// enclose the number. Text between brackets that is no number counts 0.
int32_t TakeCounter(std::string& rest) {
  int32_t count = 0;
  if (rest.empty() || rest[0] != Settings.CounterLeftChar) return count;
  const size_t close = rest.find(Settings.CounterRightChar, 1);
  if (close == std::string::npos) return count;
  if (!ReadNumber(std::string_view(rest).substr(1, close - 1), &count)) count = 0;
  rest = text::trim(std::string_view(rest).substr(close + 1));
  return count;
}

// Takes the flag word of list style 7 (a first word beginning with "/") off
// the front of rest; it is kept whole, with one blank behind it.
std::string TakeFlagWord(std::string& rest) {
  if (Settings.FileListStyle != 7 || rest.empty() || rest[0] != '/') return {};
  const size_t end = FindNameEnd(rest);
  std::string flag = rest.substr(0, end) + " ";
  rest = end == std::string::npos ? std::string() : text::trim(std::string_view(rest).substr(end));
  return flag;
}

// Normalises a file line (the caller has tested it) and says where the
// counter went.
PlacedCounter Normalise(std::string& line) {
  const size_t name_end = FindNameEnd(line);
  if (name_end == std::string::npos) {
    PlacedCounter placed{line.size() + 1, 0, 0};
    const std::string counter = FormatCounter(0);
    placed.Length = counter.size();
    line += ' ';
    line += counter;
    return placed;
  }
  std::string rest = text::trim(std::string_view(line).substr(name_end));
  std::string flag;
  int32_t count = 0;
  if (rest.size() >= 2) {
    flag = TakeFlagWord(rest);
    count = TakeCounter(rest);
  }
  std::string name_column = text::pad_right(line.substr(0, name_end) + " ", kNameColumn);
  const std::string counter = FormatCounter(count);
  PlacedCounter placed{name_column.size() + flag.size(), counter.size(), count};
  line = std::move(name_column);
  line += flag;
  line += counter;
  line += ' ';
  line += rest;
  return placed;
}

int32_t RaisedValue(int32_t count, uint64_t amount) {
  const uint64_t room = static_cast<uint64_t>(int64_t{kCounterMax} - count);
  return amount >= room ? kCounterMax : static_cast<int32_t>(count + static_cast<int64_t>(amount));
}

}  // namespace

bool IsFileLine(std::string_view line) {
  if (line.empty()) return false;
  const auto first = static_cast<uint8_t>(line[0]);
  return first > 32 && std::strchr("%-/;@", first) == nullptr;
}

std::string_view LineFileName(std::string_view line) {
  return line.substr(0, FindNameEnd(line));
}

std::string FormatCounter(int32_t value) {
  std::string counter(1, Settings.CounterLeftChar);
  counter += text::pad_left(text::integer_to_text(value), Settings.CounterWidth);
  counter += Settings.CounterRightChar;
  if (Settings.CounterZeroFill) counter = text::translate_characters(counter, " ", "0");
  return counter;
}

void NormaliseCounter(std::string& line) {
  if (IsFileLine(line)) Normalise(line);
}

void RaiseCounter(std::string& line, uint64_t amount) {
  if (!IsFileLine(line)) return;
  const PlacedCounter placed = Normalise(line);
  line.replace(placed.At, placed.Length, FormatCounter(RaisedValue(placed.Count, amount)));
}
