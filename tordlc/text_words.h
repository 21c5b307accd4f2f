// Text words: 8 bytes of text taken as one number, so that a few characters
// are compared at once. Byte 0 of the text is the low byte on every host.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The 8 bytes at p as a little-endian number: byte p[0] is the low byte.
inline uint64_t LoadTextWord(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// The word of a text of up to 8 characters: the first N - 1 characters of s,
// s[0] the low byte.
template <size_t N>
constexpr uint64_t TextWord(const char (&s)[N]) {
  uint64_t w = 0;
  for (size_t i = 0; i + 1 < N; ++i) w |= uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
  return w;
}

// A mask of the low n bytes of a word.
constexpr uint64_t LowBytes(int n) {
  return n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
}
