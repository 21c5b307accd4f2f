#include "host/wide_names_win32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every byte of a name survives the way to UTF-16 and back, the code page 437
// letters as their own characters (0x8E is Ä, 0xE2 is Γ).
TEST(WideNames, EveryByteRoundTrips) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(host::win32::narrow_name(host::win32::wide_name(all)), all);
  EXPECT_EQ(host::win32::wide_name("\x8E\xE2.TXT"), L"\u00C4\u0393.TXT");
  EXPECT_EQ(host::win32::wide_name("FILES.BBS"), L"FILES.BBS");
}

// A host character that code page 437 lacks is '?', one per character, also
// beyond the basic plane (a surrogate pair).
TEST(WideNames, ForeignCharactersBecomeQuestionMarks) {
  EXPECT_EQ(host::win32::narrow_name(L"\u0410B\u20AC.ZIP"), "?B?.ZIP");
  EXPECT_EQ(host::win32::narrow_name(L"A\U0001F600B"), "A?B");
}

TEST(WideNames, ConsoleTextFromUtf8) {
  EXPECT_EQ(host::win32::wide_text("v 0.62\xCE\x93"), L"v 0.62\u0393");
  EXPECT_EQ(host::win32::wide_text(""), L"");
}

}  // namespace
