/*
 * Implements the text operations byte by byte on code page 437 strings. One rule upper-cases a
 * single character; a 256-entry table is filled from it on first use and then serves whole
 * strings. Trimming narrows a view, and the copying form wraps that. The search for stop bytes
 * compares 16 bytes at once where SSE2 is available and leaves the rest to a plain loop.
 */
#include "common/strings.h"

#include <array>
#include <bit>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace text {
namespace {

// Upper-case forms of the characters 128 to 165.
using CountryTable = std::array<uint8_t, 38>;

CountryTable make_defaults() {
  CountryTable t{};
  // Starts with every character mapped to itself, so that only those that change need a pair: 155
  // stays 155, while 129 becomes 154 through index 1.
  for (int i = 0; i < 38; ++i) t[i] = static_cast<uint8_t>(128 + i);
  const std::pair<int, int> changes[] = {{129, 154}, {130, 69},  {131, 65}, {132, 142}, {133, 65},
                                         {134, 143}, {135, 128}, {136, 69}, {137, 69},  {138, 69},
                                         {139, 73},  {140, 73},  {141, 73}, {145, 146}, {147, 79},
                                         {148, 153}, {149, 79},  {150, 85}, {151, 85},  {152, 89},
                                         {160, 65},  {161, 73},  {162, 79}, {163, 85},  {164, 165}};
  for (auto [from, to] : changes) t[from - 128] = static_cast<uint8_t>(to);
  return t;
}

const CountryTable& country_table() {
  static const CountryTable table = make_defaults();
  return table;
}

bool is_control_or_blank(char c) {
  // Where char is signed, bytes from 128 up are negative; without the cast they would count as
  // blanks and be trimmed away.
  return static_cast<uint8_t>(c) <= 32;
}

bool is_path_delimiter(char c) {
  return c == '\\' || c == ':' || c == '\0';
}

}  // namespace

char upper_case_char(char c) {
  const auto u = static_cast<uint8_t>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 'a' + 'A');
  if (u >= 128 && u <= 165) return static_cast<char>(country_table()[u - 128]);
  return c;
}

const std::array<char, 256>& upper_case_table() {
  static const std::array<char, 256> table = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = upper_case_char(static_cast<char>(c));
    return t;
  }();
  return table;
}

std::string upper_case(std::string_view s) {
  const std::array<char, 256>& upper = upper_case_table();
  std::string out(s);
  for (char& c : out) c = upper[static_cast<uint8_t>(c)];
  return out;
}

std::string trim(std::string_view s) {
  return std::string(trim_view(s));
}

// The result points into the caller's text and is valid only as long as that is. A text of blanks
// alone gives an empty view.
std::string_view trim_view(std::string_view s) {
  while (!s.empty() && is_control_or_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_control_or_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trim_leading_view(std::string_view s) {
  while (!s.empty() && is_control_or_blank(s.front())) s.remove_prefix(1);
  return s;
}

std::string pad_right(std::string_view s, size_t width) {
  std::string out(s);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string pad_left(std::string_view s, size_t width) {
  if (s.size() >= width) return std::string(s);
  return std::string(width - s.size(), ' ') + std::string(s);
}

std::string add_backslash(std::string_view s) {
  // The empty test must come first, since back() of an empty view is undefined.
  if (s.empty() || s.size() >= 255 || is_path_delimiter(s.back())) return std::string(s);
  return std::string(s) + '\\';
}

std::string just_file_name(std::string_view s) {
  size_t start = 0;
  // i is one past the character looked at, so the unsigned index never wraps and i is already the
  // start of the name. A text ending in a delimiter gives an empty name.
  for (size_t i = s.size(); i > 0; --i) {
    // A slash separates components too (DOS takes both), so that a path
    // written with slashes shows its file name alone.
    if (is_path_delimiter(s[i - 1]) || s[i - 1] == '/') {
      start = i;
      break;
    }
  }
  return std::string(s.substr(start, 64));
}

size_t find_stop(const char* p, size_t n, char a, char b, char c) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                     _mm_cmpeq_epi8(v, vc));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    // Bit k of the mask stands for byte i + k, so the lowest set bit is the first stop: mask 0x18
    // at i = 16 gives 19.
    if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask));
  }
#endif
  while (i < n && p[i] != a && p[i] != b && p[i] != c) ++i;
  return i;
}

}  // namespace text
