// Turns the byte sequences that a terminal sends for keys into DOS key codes.
#pragma once

#include <cstddef>
#include <string_view>

namespace host {

struct DecodedKey {
  int first = -1;   // the character, or 0 for a key without one; -1: need more bytes
  int second = -1;  // the scan code behind a 0, else -1
  size_t used = 0;  // bytes of the input that the key took
};

// Decodes the first key of bytes. When bytes could be the start of a longer
// sequence (an Escape and no more yet) and more may come, first is -1. When
// complete is set, no more bytes will come for this key (a lone Escape is 27).
DecodedKey decode_key(std::string_view bytes, bool complete);

}  // namespace host
