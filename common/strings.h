// The text operations shared by the four programs. Texts are byte strings in
// code page 437; every operation returns a new text and leaves its argument
// unchanged. Where the programs' rules say a text is upper-cased, trimmed or
// padded, they mean these operations.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// Upper-case forms of the characters 128 to 165 (38 entries).
using CountryTable = std::array<uint8_t, 38>;

// The built-in defaults of the country upper-case table.
const CountryTable& default_country_table();
// The table in use. It starts out as the defaults; a host without DOS country
// information keeps them.
CountryTable& country_table();

// a..z become A..Z, 128..165 go through the country table, the rest stay.
char upper_case_char(char c);
std::string upper_case(std::string_view s);
// Compares two texts without regard to case (both upper-cased as above).
bool equal_ignoring_case(std::string_view a, std::string_view b);

// Removes every character of code 32 or less from both ends.
std::string trim(std::string_view s);
// Removes the characters of code 32 or less from the start only.
std::string trim_leading(std::string_view s);
// Appends (pad_right) or prepends (pad_left) blanks up to width; never cuts.
std::string pad_right(std::string_view s, size_t width);
std::string pad_left(std::string_view s, size_t width);

// True for the path delimiters backslash, colon and NUL.
bool is_path_delimiter(char c);
// Appends a backslash unless the text ends in a path delimiter; an empty text,
// and a text of 255 characters, stay unchanged.
std::string add_backslash(std::string_view s);
// The characters behind the last path delimiter or slash, at most 64 of them.
std::string just_file_name(std::string_view s);

// Decimal digits, a minus sign for a negative value, "0" for zero.
std::string integer_to_text(int64_t value);
// Replaces each character found in from by the one at the same position in to
// (first occurrence in from counts); unchanged when the lengths differ.
std::string translate_characters(std::string_view s, std::string_view from, std::string_view to);

}  // namespace text
