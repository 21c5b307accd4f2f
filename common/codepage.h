// Code page 437, the character set of the programs' texts, and UTF-8, the
// host console's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cp437 {

// The Unicode character of a code page 437 byte as the DOS screen shows it.
uint32_t to_unicode(uint8_t byte);
// The byte whose character is cp, or -1 when code page 437 has none.
int from_unicode(uint32_t cp);
// Text for a UTF-8 terminal, every byte as the DOS screen shows it: control
// bytes (0 to 31) as their screen symbols, so that names and lines from files
// never act on a terminal (a bell, a backspace, an escape sequence).
std::string to_utf8(std::string_view text);

}  // namespace cp437
