#include "common/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(Codepage, BannerGammaAndHighBytes) {
  EXPECT_EQ(cp437::to_utf8("v0.62\xe2"), "v0.62\xce\x93");   // capital gamma
  EXPECT_EQ(cp437::to_utf8("\x81\xb3\xdb"), "\xc3\xbc\xe2\x94\x82\xe2\x96\x88");
  EXPECT_EQ(cp437::to_utf8("\xff"), "\xc2\xa0");
}

TEST(Codepage, ControlBytesShowTheirScreenSymbols) {
  // Bell, backspace, tab, LF, CR: dot, inverse dot, circle, inverse circle, note.
  EXPECT_EQ(cp437::to_utf8("a\a\b\t\n\rb"),
            "a\xe2\x80\xa2\xe2\x97\x98\xe2\x97\x8b\xe2\x97\x99\xe2\x99\xaa" "b");
  // An escape byte shows as an arrow and never starts a sequence.
  EXPECT_EQ(cp437::to_utf8("\x1b[31m"), "\xe2\x86\x90[31m");
  EXPECT_EQ(cp437::to_utf8("\x7f"), "\xe2\x8c\x82");
}

TEST(Codepage, FromUnicodeRoundTrips) {
  for (int b = 128; b < 256; ++b) EXPECT_EQ(cp437::from_unicode(cp437::to_unicode(b)), b);
  EXPECT_EQ(cp437::from_unicode(0x20AC), -1);  // the euro sign has no byte
}

}  // namespace
