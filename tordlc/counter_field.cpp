#include "tordlc/counter_field.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "common/strings.h"

namespace {

constexpr size_t kNameColumn = 13;

// A blank or a tab ends the name of a line (hand-written lists use both).
bool IsNameEnd(char c) {
  return c == ' ' || c == '\t';
}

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

// The longest counter text: two brackets around a number filled to a width of
// at most 255 (a number has at most 11 characters).
constexpr size_t kMaxCounterText = 2 + 255;

// Writes the counter text of value to out (room for kMaxCounterText) and
// returns its length: the brackets around the number filled on the left to
// the width (never cut), blanks turned into zeros with zero fill.
size_t WriteCounter(const ConfigRecord& settings, int32_t value, char* out) {
  char digits[16];
  const size_t n =
      static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  const size_t fill = n < settings.CounterWidth ? settings.CounterWidth - n : 0;
  out[0] = settings.CounterLeftChar;
  std::memset(out + 1, settings.CounterZeroFill ? '0' : ' ', fill);
  std::memcpy(out + 1 + fill, digits, n);
  out[1 + fill + n] = settings.CounterRightChar;
  const size_t length = fill + n + 2;
  if (settings.CounterZeroFill) std::replace(out, out + length, ' ', '0');
  return length;
}

void AppendCounter(const ConfigRecord& settings, std::string& out, int32_t value) {
  char counter[kMaxCounterText];
  out.append(counter, WriteCounter(settings, value, counter));
}

// True when the file line is in the form that normalising gives already, and
// then where its counter stands: the name, blanks up to the name column, a
// counter in the configured form, one blank and a trimmed description. Most
// lines of a list that has been counted before are, and need no rebuilding.
// Settings under which the counter's own characters could be trimmed away or
// read as part of the number, and flag words, are left to Normalise.
bool IsNormalised(const ConfigRecord& settings, std::string_view line, PlacedCounter* placed) {
  const unsigned char left = static_cast<unsigned char>(settings.CounterLeftChar);
  const unsigned char right = static_cast<unsigned char>(settings.CounterRightChar);
  if (left <= 32 || right <= 32 || (right >= '0' && right <= '9') || right == '+' || right == '-' ||
      (settings.FileListStyle == 7 && left == '/')) {
    return false;
  }
  const size_t name_end = FindNameEnd(line);
  if (name_end == std::string_view::npos || line[name_end] != ' ') return false;
  const size_t column = std::max(kNameColumn, name_end + 1);
  if (line.size() < column + 3) return false;
  for (size_t i = name_end; i < column; ++i) {
    if (line[i] != ' ') return false;
  }
  if (line[column] != settings.CounterLeftChar) return false;
  const size_t close = line.find(settings.CounterRightChar, column + 1);
  if (close == std::string_view::npos || close + 1 >= line.size() || line[close + 1] != ' ') {
    return false;
  }
  int32_t count = 0;
  if (!ReadNumber(line.substr(column + 1, close - column - 1), &count)) return false;
  char expected[kMaxCounterText];
  const size_t length = WriteCounter(settings, count, expected);
  if (line.substr(column, close + 1 - column) != std::string_view(expected, length)) return false;
  const size_t description = close + 2;
  if (description < line.size() && (static_cast<unsigned char>(line[description]) <= 32 ||
                                    static_cast<unsigned char>(line.back()) <= 32)) {
    return false;
  }
  *placed = PlacedCounter{column, length, count};
  return true;
}

PlacedCounter Rebuild(const ConfigRecord& settings, std::string& line);

// Normalises a file line (the caller has tested it) and says where the
// counter went.
PlacedCounter Normalise(const ConfigRecord& settings, std::string& line) {
  PlacedCounter already;
  if (IsNormalised(settings, line, &already)) return already;
  return Rebuild(settings, line);
}

// Builds the normalised form of a file line and says where the counter went. The pieces are taken
// as views of the line and the new line is built once: lists are normalised line by line, often
// every line.
PlacedCounter Rebuild(const ConfigRecord& settings, std::string& line) {
  const size_t name_end = FindNameEnd(line);
  if (name_end == std::string::npos) {
    line += ' ';
    PlacedCounter placed{line.size(), 0, 0};
    AppendCounter(settings, line, 0);
    placed.Length = line.size() - placed.At;
    return placed;
  }
  std::string_view rest = text::trim_view(std::string_view(line).substr(name_end));
  std::string_view flag;
  bool has_flag = false;
  int32_t count = 0;
  if (rest.size() >= 2) {
    // The flag word of list style 7 (a first word beginning with "/") is
    // kept whole, with one blank behind it.
    if (settings.FileListStyle == 7 && rest[0] == '/') {
      const size_t end = FindNameEnd(rest);
      flag = rest.substr(0, end);
      has_flag = true;
      rest = end == std::string_view::npos ? std::string_view() : text::trim_view(rest.substr(end));
    }
    // A counter opens the rest when it begins with the left bracket and holds
    // a right bracket behind it; the right bracket is looked for from the
    // second character on, so equal bracket characters still enclose the
    // number. Text between brackets that is no number counts 0.
    if (!rest.empty() && rest[0] == settings.CounterLeftChar) {
      const size_t close = rest.find(settings.CounterRightChar, 1);
      if (close != std::string_view::npos) {
        if (!ReadNumber(rest.substr(1, close - 1), &count)) count = 0;
        rest = text::trim_view(rest.substr(close + 1));
      }
    }
  }
  // Built in a buffer of the thread's own that keeps its room from line to
  // line: the swap below leaves it the old line's.
  thread_local std::string out;
  out.clear();
  out.reserve(std::max(line.size(), kNameColumn) + settings.CounterWidth + 16);
  out.append(line, 0, name_end);
  out += ' ';
  if (out.size() < kNameColumn) out.append(kNameColumn - out.size(), ' ');
  if (has_flag) {
    out.append(flag);
    out += ' ';
  }
  PlacedCounter placed{out.size(), 0, count};
  AppendCounter(settings, out, count);
  placed.Length = out.size() - placed.At;
  out += ' ';
  out.append(rest);
  line.swap(out);
  return placed;
}

int32_t RaisedValue(int32_t count, uint64_t amount) {
  const uint64_t room = static_cast<uint64_t>(int64_t{kCounterMax} - count);
  return amount >= room ? kCounterMax : static_cast<int32_t>(count + static_cast<int64_t>(amount));
}

}  // namespace

bool IsFileLine(std::string_view line) {
  if (line.empty()) return false;
  switch (const auto first = static_cast<uint8_t>(line[0])) {
    case '%':
    case '-':
    case '/':
    case ';':
    case '@':
      return false;
    default:
      return first > 32;
  }
}

std::string_view LineFileName(std::string_view line) {
  return line.substr(0, FindNameEnd(line));
}

std::string FormatCounter(const ConfigRecord& settings, int32_t value) {
  std::string counter;
  AppendCounter(settings, counter, value);
  return counter;
}

void RebuildFileLine(const ConfigRecord& settings, std::string& line) {
  if (IsFileLine(line)) Rebuild(settings, line);
}

bool InNormalForm(const ConfigRecord& settings, std::string_view line) {
  PlacedCounter placed;
  return IsNormalised(settings, line, &placed);
}

void NormaliseCounter(const ConfigRecord& settings, std::string& line) {
  if (IsFileLine(line)) Normalise(settings, line);
}

void RaiseCounter(const ConfigRecord& settings, std::string& line, uint64_t amount) {
  if (!IsFileLine(line)) return;
  const PlacedCounter placed = Normalise(settings, line);
  line.replace(placed.At, placed.Length,
               FormatCounter(settings, RaisedValue(placed.Count, amount)));
}
