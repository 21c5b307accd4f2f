// The text operations shared by the four programs. Texts are byte strings in
// code page 437; every operation returns a new text and leaves its argument
// unchanged. Where the programs' rules say a text is upper-cased, trimmed or
// padded, they mean these operations.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// a..z become A..Z, 128..165 go through the country upper-case table (its
// built-in defaults, which a host without DOS country information keeps), the
// rest stay.
char upper_case_char(char c);
std::string upper_case(std::string_view s);
// upper_case_char of every character, indexed by its code: for loops that
// upper-case many characters.
const std::array<char, 256>& upper_case_table();

// Removes every character of code 32 or less from both ends.
std::string trim(std::string_view s);
// The same without copying: the part of s that trim keeps.
std::string_view trim_view(std::string_view s);
// The part of s behind the characters of code 32 or less at its start.
std::string_view trim_leading_view(std::string_view s);
// Appends (pad_right) or prepends (pad_left) blanks up to width; never cuts.
std::string pad_right(std::string_view s, size_t width);
std::string pad_left(std::string_view s, size_t width);

// Appends a backslash unless the text ends in a path delimiter (backslash,
// colon or NUL); an empty text,
// and a text of 255 characters, stay unchanged.
std::string add_backslash(std::string_view s);
// The characters behind the last path delimiter or slash, at most 64 of them.
std::string just_file_name(std::string_view s);

// The index of the first of the n bytes at p that is a, b or c (the bytes that
// stop a line), or n when there is none. Looks at no byte behind the n.
size_t find_stop(const char* p, size_t n, char a, char b, char c);

}  // namespace text
