/*
 * Feeds raw terminal bytes to the key decoder and checks the character, the scan code and the
 * number of bytes taken. One test covers whole sequences, the other an Escape that may still grow
 * into one.
 */
#include "host/keys.h"

#include <gtest/gtest.h>

namespace {

// "\x1b[1;5A" shows that parameters are skipped: the final A decides, and all 6 bytes are used.
// The last case is U+00FC, which is 0x81 in code page 437.
TEST(DecodeKey, SequencesToDosCodes) {
  struct Case { std::string bytes; int first, second; size_t used; } cases[] = {
      {"y", 'y', -1, 1},        {"\x03", 3, -1, 1},        {"\x1b[A", 0, 72, 3},
      {"\x1b[B", 0, 80, 3},     {"\x1b[D", 0, 75, 3},      {"\x1b[C", 0, 77, 3},
      {"\x1b[H", 0, 71, 3},     {"\x1bOF", 0, 79, 3},      {"\x1b[5~", 0, 73, 4},
      {"\x1b[6~", 0, 81, 4},    {"\x1b[2~", 0, 82, 4},     {"\x1b[3~", 0, 83, 4},
      {"\x1bOP", 0, 59, 3},     {"\x1b[21~", 0, 68, 5},    {"\x1b[23~", 0, 133, 5},
      {"\x1b[24~", 0, 134, 5},  {"\x1b[1;5A", 0, 72, 6},   {"\xc3\xbc", 0x81, -1, 2},
  };
  for (const auto& c : cases) {
    const host::DecodedKey k = host::decode_key(c.bytes, true);
    EXPECT_EQ(k.first, c.first) << c.bytes;
    EXPECT_EQ(k.second, c.second) << c.bytes;
    EXPECT_EQ(k.used, c.used) << c.bytes;
  }
}

TEST(DecodeKey, LoneEscapeWaitsThenIs27) {
  EXPECT_EQ(host::decode_key("\x1b", false).first, -1);
  EXPECT_EQ(host::decode_key("\x1b[", false).first, -1);
  EXPECT_EQ(host::decode_key("\x1b", true).first, 27);
}

}  // namespace
