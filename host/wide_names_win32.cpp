/*
 * Converts names character by character through the code page 437 table, and console text in one
 * call to Windows. ASCII passes through names unchanged both ways.
 */
#include "host/wide_names_win32.h"

#include <windows.h>

#include <cstdint>

#include "common/codepage.h"

namespace host::win32 {

std::wstring wide_name(std::string_view cp437_name) {
  std::wstring out;
  out.reserve(cp437_name.size());
  for (const char c : cp437_name) {
    const auto byte = static_cast<uint8_t>(c);
    // Bytes below 128 are ASCII in names; only the screen shows symbols for them.
    const uint32_t cp = byte < 128 ? byte : cp437::to_unicode(byte);
    out += static_cast<wchar_t>(cp);
  }
  return out;
}

std::string narrow_name(std::wstring_view host_name) {
  std::string out;
  out.reserve(host_name.size());
  for (size_t i = 0; i < host_name.size(); ++i) {
    uint32_t cp = static_cast<uint16_t>(host_name[i]);
    // Both halves of a surrogate pair are taken together, so U+1F600 (D83D DE00) gives one '?',
    // not two.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < host_name.size()) {
      ++i;  // a character beyond the basic plane, which code page 437 lacks
      cp = 0xFFFF;
    }
    const int byte = cp < 128 ? static_cast<int>(cp) : cp437::from_unicode(cp);
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

std::wstring wide_text(std::string_view utf8) {
  // Windows treats a length of 0 as an error, so empty text never gets there.
  if (utf8.empty()) return {};
  // The first call only counts the units; the second fills a string of exactly that size. Text
  // that cannot be converted gives an empty string.
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  }
  return out;
}

}  // namespace host::win32
