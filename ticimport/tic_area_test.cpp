/*
 * Pins the 512-byte layout on disk by encoding records and checking raw bytes at literal
 * positions, so that a moved field or a changed capacity fails here even while encoding and
 * decoding still agree with each other.
 */
#include "ticimport/tic_area.h"

#include <gtest/gtest.h>

#include <string>

namespace ticimport {
namespace {

// True when every byte in [from, to) is zero.
bool AllZero(const RecordBytes& b, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

TEST(TicAreaRecordTest, FieldsStandAtTheirOffsetsAndEverythingElseIsZero) {
  const RecordBytes b = EncodeTicArea({"UTILS", "C:\\FILES\\UTIL\\", "1:2/3 1:2/4 "});
  EXPECT_EQ(b[0], 5);
  EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 6), "UTILS");
  // A field is a length byte followed by its text: the 14 characters of the directory fill bytes
  // 74 to 87.
  EXPECT_EQ(b[73], 14);
  EXPECT_EQ(std::string(b.begin() + 74, b.begin() + 88), "C:\\FILES\\UTIL\\");
  EXPECT_EQ(b[235], 12);
  EXPECT_EQ(std::string(b.begin() + 236, b.begin() + 248), "1:2/3 1:2/4 ");
  EXPECT_TRUE(AllZero(b, 6, 73));
  EXPECT_TRUE(AllZero(b, 88, 235));
  EXPECT_TRUE(AllZero(b, 248, kRecordSize));
}

TEST(TicAreaRecordTest, OverlongValuesAreCutAndNeverReachTheReservedBytes) {
  const TicAreaRecord full{std::string(30, 'T'), std::string(100, 'D'), std::string(60, 'L')};
  const RecordBytes b = EncodeTicArea(full);
  EXPECT_EQ(b[kTagOffset], 20);
  EXPECT_EQ(b[kDirectoryOffset], 79);
  EXPECT_EQ(b[kLinksOffset], 50);
  // Each range starts where a full field ends, at offset + length byte + capacity: 0+1+20 = 21,
  // 73+1+79 = 153, 235+1+50 = 286.
  EXPECT_TRUE(AllZero(b, 21, 73));
  EXPECT_TRUE(AllZero(b, 153, 235));
  EXPECT_TRUE(AllZero(b, 286, kRecordSize));

  const TicAreaRecord back = DecodeTicArea(b.data());
  EXPECT_EQ(back.Tag, std::string(20, 'T'));
  EXPECT_EQ(back.Directory, std::string(79, 'D'));
  EXPECT_EQ(back.Links, std::string(50, 'L'));
}

TEST(TicAreaRecordTest, EmptyFieldsAreAllZero) {
  // The length byte of an empty field is zero as well, so nothing marks it.
  const RecordBytes b = EncodeTicArea({});
  EXPECT_TRUE(AllZero(b, 0, kRecordSize));
}

}  // namespace
}  // namespace ticimport
