/*
 * Checks the text operations against fixed examples, many of them in tables of input and expected
 * result. Upper-casing is checked both through the string function and through the lookup table,
 * which must agree. The search for stop bytes gets lengths around multiples of 16, where its block
 * loop hands over to the byte loop.
 */
#include "common/strings.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

TEST(UpperCase, LettersAndCountryTable) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abc-xyz 09", "ABC-XYZ 09"},
      {"\x81", "\x9a"},                  // u umlaut to U umlaut
      {"\x82", "E"},                     // e acute to E
      {"\x84\x94", "\x8e\x99"},          // a, o umlaut
      {"\xa4", "\xa5"},                  // n tilde
      {"\xa6\xe1\xff", "\xa6\xe1\xff"},  // outside 128..165: unchanged
  };
  const std::array<char, 256>& table = text::upper_case_table();
  for (const auto& c : cases) {
    EXPECT_EQ(text::upper_case(c.in), c.out) << c.in;
    std::string by_table;
    // The cast keeps the index in 0 to 255; a signed char such as \x81 would index in front of the
    // table.
    for (char ch : c.in) by_table += table[static_cast<unsigned char>(ch)];
    EXPECT_EQ(by_table, c.out) << c.in;
  }
}

TEST(Trim, ControlsAndBlanksAtBothEnds) {
  EXPECT_EQ(text::trim(" \t \x01 "), "");
  EXPECT_EQ(text::trim("  a  b \t"), "a  b");
  // Code 255 is above 32 and so is kept, though it looks blank on the screen. The literal is split
  // because a hex escape would take the following "a" as another digit.
  EXPECT_EQ(text::trim("\xff"
                       "a\xff"),
            "\xff"
            "a\xff");
  EXPECT_EQ(text::trim_leading_view("  a  "), "a  ");
  EXPECT_EQ(text::trim_view(" \t a b\r\n"), "a b");
  EXPECT_EQ(text::trim_view("\x01\x02"), "");
}

TEST(FindStop, FirstStopByteWithinTheBytesOnly) {
  // Stops at every place of a 16-byte word and in the bytes behind the last
  // whole word; a stop right behind the n bytes is not looked at.
  struct Case {
    std::string bytes;
    size_t n;
    size_t found;
  } cases[] = {
      {"", 0, 0},
      {"\n", 1, 0},
      {"abc", 3, 3},
      {std::string(15, 'x') + "\r", 16, 15},
      {std::string(16, 'x') + "\x1a", 17, 16},
      {std::string(40, 'x') + "\nx", 42, 40},
      {std::string(33, 'x') + "\r\n", 35, 33},
      {std::string(20, 'x') + "\n", 20, 20},
      {std::string(16, 'x') + "\n", 16, 16},
      {"ab\x1a\r\n", 5, 2},
  };
  // With 40 x's and n = 42, two whole blocks cover bytes 0 to 31 without a hit and the byte loop
  // finds the stop at 40. With 15 x's the stop is the last byte of the first block.
  for (const auto& c : cases) {
    EXPECT_EQ(text::find_stop(c.bytes.data(), c.n, '\r', '\n', '\x1a'), c.found)
        << c.bytes.size() << " bytes, n " << c.n;
  }
}

TEST(Pad, NeverCuts) {
  EXPECT_EQ(text::pad_right("abc", 5), "abc  ");
  EXPECT_EQ(text::pad_right("0123456789", 5), "0123456789");
  EXPECT_EQ(text::pad_left("5", 3), "  5");
  EXPECT_EQ(text::pad_left("1234", 3), "1234");
}

TEST(AddBackslash, DelimitersAndLimits) {
  struct Case {
    std::string in, out;
  } cases[] = {{"C:\\FILES", "C:\\FILES\\"},
               {"C:", "C:"},
               {"C:\\FILES\\", "C:\\FILES\\"},
               {"", ""},
               {std::string(255, 'x'), std::string(255, 'x')},
               {std::string("A\0", 2), std::string("A\0", 2)}};
  // The NUL case is built with an explicit length, as a plain literal would end in front of the
  // NUL and test "A" instead.
  for (const auto& c : cases) EXPECT_EQ(text::add_backslash(c.in), c.out) << c.in;
}

TEST(JustFileName, BehindLastDelimiter) {
  EXPECT_EQ(text::just_file_name("A:NAME.EXT"), "NAME.EXT");
  EXPECT_EQ(text::just_file_name("C:\\BBS\\LOGS\\TORVEL.LOG"), "TORVEL.LOG");
  EXPECT_EQ(text::just_file_name("PLAIN.LOG"), "PLAIN.LOG");
  EXPECT_EQ(text::just_file_name("/var/log/bbs/torvel.log"), "torvel.log");
  EXPECT_EQ(text::just_file_name("C:\\BBS/LOGS\\TORVEL.LOG"), "TORVEL.LOG");
  EXPECT_EQ(text::just_file_name("C:/BBS/MAX.LOG"), "MAX.LOG");
  // Without a delimiter the whole text is the name, and the cut keeps its first 64 characters.
  EXPECT_EQ(text::just_file_name(std::string(70, 'x')), std::string(64, 'x'));
}

}  // namespace
