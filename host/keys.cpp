#include "host/keys.h"

#include <cstdint>

#include "common/codepage.h"

namespace host {
namespace {

DecodedKey extended(int scan, size_t used) { return DecodedKey{0, scan, used}; }

// ESC [ n ~ forms: the number names the key.
int tilde_key(int n) {
  switch (n) {
    case 1: case 7: return 71;  // Home
    case 2: return 82;          // Ins
    case 3: return 83;          // Del
    case 4: case 8: return 79;  // End
    case 5: return 73;          // PgUp
    case 6: return 81;          // PgDn
    case 11: return 59;
    case 12: return 60;
    case 13: return 61;
    case 14: return 62;
    case 15: return 63;
    case 17: return 64;
    case 18: return 65;
    case 19: return 66;
    case 20: return 67;
    case 21: return 68;
    case 23: return 133;  // F11
    case 24: return 134;  // F12
    default: return -1;
  }
}

int letter_key(char c) {
  switch (c) {
    case 'A': return 72;  // Up
    case 'B': return 80;  // Down
    case 'C': return 77;  // Right
    case 'D': return 75;  // Left
    case 'H': return 71;  // Home
    case 'F': return 79;  // End
    case 'P': return 59;  // F1
    case 'Q': return 60;
    case 'R': return 61;
    case 'S': return 62;  // F4
    default: return -1;
  }
}

DecodedKey decode_escape(std::string_view b, bool complete) {
  if (b.size() == 1) return complete ? DecodedKey{27, -1, 1} : DecodedKey{};
  if (b[1] != '[' && b[1] != 'O') return DecodedKey{27, -1, 1};
  // Parameters and intermediates up to the final byte (0x40 to 0x7E).
  size_t i = 2;
  while (i < b.size() && static_cast<unsigned char>(b[i]) >= 0x20 &&
         static_cast<unsigned char>(b[i]) < 0x40)
    ++i;
  if (i >= b.size()) return complete ? DecodedKey{27, -1, 1} : DecodedKey{};
  const char final_byte = b[i];
  const size_t used = i + 1;
  int scan = -1;
  if (final_byte == '~') {
    int n = 0;
    for (size_t k = 2; k < i && b[k] >= '0' && b[k] <= '9'; ++k) n = n * 10 + (b[k] - '0');
    scan = tilde_key(n);
  } else {
    scan = letter_key(final_byte);
  }
  // An unknown sequence is swallowed whole rather than typed as characters.
  return scan < 0 ? DecodedKey{0, 0, used} : extended(scan, used);
}

}  // namespace

DecodedKey decode_key(std::string_view b, bool complete) {
  if (b.empty()) return DecodedKey{};
  const auto c = static_cast<unsigned char>(b[0]);
  if (c == 27) return decode_escape(b, complete);
  if (c < 0x80) return DecodedKey{c, -1, 1};
  // A UTF-8 character becomes its code page 437 byte, or "?" when it has none.
  const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (len == 1) return DecodedKey{'?', -1, 1};
  if (b.size() < len) return complete ? DecodedKey{'?', -1, b.size()} : DecodedKey{};
  uint32_t cp = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(b[k]) & 0x3F);
  const int byte = cp437::from_unicode(cp);
  return DecodedKey{byte >= 0 ? byte : '?', -1, len};
}

}  // namespace host
