/*
 * Checks the counted text field and the little-endian helpers on raw byte buffers. The buffers for
 * the text field start filled with a non-zero byte, so that bytes written, zeroed and left alone
 * can be told apart.
 */
#include "common/counted_string.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/le.h"

namespace {

TEST(CountedString, StoreCutsAndZeroesTheRest) {
  std::vector<uint8_t> rec(32, 0xAA);
  CountedString<20>::store(rec.data(), 1, std::string(25, 'M'));
  EXPECT_EQ(rec[1], 20);
  EXPECT_EQ(CountedString<20>::load(rec.data(), 1), std::string(20, 'M'));
  CountedString<20>::store(rec.data(), 1, "ABC");
  EXPECT_EQ(rec[1], 3);
  // The field covers bytes 1 to 21: length 3, text in 2 to 4, and from 5 on zeros must replace
  // what is left of the twenty M's. Bytes 0 and 22 are its neighbours.
  for (int i = 5; i <= 21; ++i) EXPECT_EQ(rec[i], 0) << i;
  EXPECT_EQ(rec[0], 0xAA);
  EXPECT_EQ(rec[22], 0xAA);
  // A default view has no pointer at all; the field just becomes empty.
  CountedString<20>::store(rec.data(), 1, std::string_view());
  EXPECT_EQ(rec[1], 0);
  EXPECT_EQ(rec[2], 0);
}

TEST(CountedString, LoadClampsAForeignLengthByte) {
  std::vector<uint8_t> rec(12, 'x');
  rec[0] = 200;
  EXPECT_EQ(CountedString<10>::load(rec.data(), 0), std::string(10, 'x'));
}

TEST(LittleEndian, ByteOrder) {
  uint8_t rec[8] = {};
  le::put_u32(rec, 1, 0x11223344u);
  EXPECT_EQ(rec[1], 0x44);
  EXPECT_EQ(rec[4], 0x11);
  EXPECT_EQ(le::get_u32(rec, 1), 0x11223344u);
  le::put_u16(rec, 6, 0xBEEF);
  EXPECT_EQ(rec[6], 0xEF);
  EXPECT_EQ(le::get_u16(rec, 6), 0xBEEF);
  uint8_t wide[10] = {};
  le::put_u64(wide, 1, 0x1122334455667788ull);
  EXPECT_EQ(wide[1], 0x88);
  EXPECT_EQ(wide[5], 0x44);
  EXPECT_EQ(wide[8], 0x11);
  EXPECT_EQ(le::get_u64(wide, 1), 0x1122334455667788ull);
}

}  // namespace
