/*
 * Checks the counter edits on single lines in two ways. A table gives settings, a line, an amount
 * and the exact line that must come out; each entry goes through NormaliseCounter or RaiseCounter.
 * A second test makes up lines and settings at random and compares NormaliseCounter with
 * RebuildFileLine, so it needs no expected texts. The tests change no shared data, so their order
 * does not matter.
 */
#include "tordlc/counter_field.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <random>
#include <string>

#include "host/testing/case_name.h"

namespace {

// "·" stands for one blank, so that the column layout can be seen.
std::string Blanks(std::string s) {
  // In UTF-8 the dot takes two bytes, hence the 2. The search starts at the front each time and
  // comes to an end because the inserted blank holds no dot.
  for (size_t at; (at = s.find("·")) != std::string::npos;) s.replace(at, 2, " ");
  return s;
}

// With {} the value 2 is written as "[··2]": one digit, filled on the left to width 3.
struct Look {
  char left = '[', right = ']';
  uint8_t width = 3;
  bool zero_fill = false;
  uint8_t style = 0;
};

constexpr uint64_t kNormalise = UINT64_MAX;  // amount that means: NormaliseCounter

// Both in and out are written with the visible blank and pass through Blanks before use. A line
// that must not be touched has the same text in both.
struct LineCase {
  const char* what;
  Look look;
  std::string in;
  uint64_t amount;  // raise by this, or kNormalise
  std::string out;
};

// Must be defined before kCases, whose initialiser appends it: such objects of one source file are
// set up in the order of their definitions.
const std::string kLongText(300, 'x');

// The counter starts behind 13 characters: FOO.ZIP has 7 and gets 6 blanks, FOO(1).ZIP has 10 and
// gets 3. VERYLONGNAME.ZIP has 16, which is past that column, and gets one blank, as does a line
// that is nothing but a name. With style 7 a slash word behind the name stays in front of the
// counter. Bracketed text that is no number, such as [abc] right behind the name, gives way to a
// zero counter. The \x80 literal is split because the escape would otherwise take B and C as
// further hex digits.
const LineCase kCases[] = {
    {"zero counter inserted",
     {},
     "FOO.ZIP··Great·game",
     kNormalise,
     "FOO.ZIP······[··0]·Great·game"},
    {"raise a line without counter", {}, "FOO.ZIP··Great·game", 2, "FOO.ZIP······[··2]·Great·game"},
    {"raise an existing counter",
     {},
     "FOO.ZIP······[··2]·Great·game",
     3,
     "FOO.ZIP······[··5]·Great·game"},
    {"normal form stays",
     {},
     "FOO.ZIP······[··2]·Great·game",
     kNormalise,
     "FOO.ZIP······[··2]·Great·game"},
    {"spacing replaced", {}, "FOO.ZIP···Great·game", kNormalise, "FOO.ZIP······[··0]·Great·game"},
    {"counter moved to its column",
     {},
     "FOO.ZIP·[··7]··Great·game",
     kNormalise,
     "FOO.ZIP······[··7]·Great·game"},
    {"no blank", {}, "FOO.ZIP", kNormalise, "FOO.ZIP·[··0]"},
    {"no blank raised", {}, "FOO.ZIP", 1, "FOO.ZIP·[··1]"},
    {"only blanks behind the name", {}, "FOO.ZIP···", kNormalise, "FOO.ZIP······[··0]·"},
    {"number outgrows the width", {}, "FOO.ZIP······[999]·x", 1, "FOO.ZIP······[1000]·x"},
    {"zero fill", {.zero_fill = true}, "FOO.ZIP··x", kNormalise, "FOO.ZIP······[000]·x"},
    {"zero fill reads its own counter",
     {.width = 4, .zero_fill = true},
     "FOO.ZIP······[0005]·x",
     2,
     "FOO.ZIP······[0007]·x"},
    {"zero fill turns blank brackets into 0",
     {' ', ' ', 2, true, 0},
     "FOO.ZIP··x",
     kNormalise,
     "FOO.ZIP······0000·x"},
    {"no number between the brackets",
     {},
     "FOO.ZIP··[abc]·text",
     kNormalise,
     "FOO.ZIP······[··0]·text"},
    {"blanks behind the number", {}, "FOO.ZIP··[5··]·text", kNormalise, "FOO.ZIP······[··0]·text"},
    {"bracket inside the description",
     {},
     "FOO.ZIP··Best·[new]·game",
     kNormalise,
     "FOO.ZIP······[··0]·Best·[new]·game"},
    {"style 7 flag word",
     {.style = 7},
     "FOO.ZIP··/b·Great·game",
     kNormalise,
     "FOO.ZIP······/b·[··0]·Great·game"},
    {"style 7 flag word alone", {.style = 7}, "FOO.ZIP··/b", kNormalise, "FOO.ZIP······/b·[··0]·"},
    {"style 7 flag word with counter",
     {.style = 7},
     "FOO.ZIP······/b·[·12]·Great",
     1,
     "FOO.ZIP······/b·[·13]·Great"},
    {"style 7 long flag word kept whole",
     {.style = 7},
     "FOO.ZIP··/password123·x",
     kNormalise,
     "FOO.ZIP······/password123·[··0]·x"},
    {"other style: slash is description",
     {},
     "FOO.ZIP··/b·Great·game",
     kNormalise,
     "FOO.ZIP······[··0]·/b·Great·game"},
    {"long name column", {}, "VERYLONGNAME.ZIP·text", kNormalise, "VERYLONGNAME.ZIP·[··0]·text"},
    {"tab ends the name", {}, "FOO.ZIP\tGreat·game", kNormalise, "FOO.ZIP······[··0]·Great·game"},
    {"tab before the counter", {}, "FOO.ZIP\t[··4]\tGreat", 1, "FOO.ZIP······[··5]·Great"},
    {"bracket in the name is not the counter",
     {'(', ')', 3, false, 0},
     "FOO(1).ZIP··(··4)·text",
     1,
     "FOO(1).ZIP···(··5)·text"},
    {"bracket in the flag word is not the counter",
     {'(', ')', 3, false, 7},
     "FOO.ZIP··/(x)·(··4)·text",
     1,
     "FOO.ZIP······/(x)·(··5)·text"},
    {"equal brackets enclose the number",
     {'|', '|', 3, false, 0},
     "FOO.ZIP··|··5|·text",
     1,
     "FOO.ZIP······|··6|·text"},
    {"equal brackets, new counter",
     {'|', '|', 3, false, 0},
     "FOO.ZIP··text",
     kNormalise,
     "FOO.ZIP······|··0|·text"},
    {"wide counter is not cut",
     {.width = 12},
     "FOO.ZIP··[··········41]·x",
     1,
     "FOO.ZIP······[··········42]·x"},
    {"many downloads in one run", {}, "FOO.ZIP··x", 70000, "FOO.ZIP······[70000]·x"},
    {"raise stops at the top", {}, "FOO.ZIP··[2147483640]·x", 100, "FOO.ZIP······[2147483647]·x"},
    {"top stays the top", {}, "FOO.ZIP··[2147483647]·x", 1, "FOO.ZIP······[2147483647]·x"},
    {"number beyond 32 bits is no number",
     {},
     "FOO.ZIP··[2147483648]·x",
     kNormalise,
     "FOO.ZIP······[··0]·x"},
    {"negative counter", {}, "FOO.ZIP··[·-5]·x", 3, "FOO.ZIP······[·-2]·x"},
    {"plus sign", {}, "FOO.ZIP··[+5]·x", kNormalise, "FOO.ZIP······[··5]·x"},
    {"line beyond 255 characters kept whole",
     {},
     "FOO.ZIP··" + kLongText,
     1,
     "FOO.ZIP······[··1]·" + kLongText},
    {"high character starts a file line",
     {},
     "\x80"
     "BC.ZIP··x",
     kNormalise,
     "\x80"
     "BC.ZIP······[··0]·x"},
    {"empty line", {}, "", 1, ""},
    {"blank first", {}, "·FOO.ZIP·x", 1, "·FOO.ZIP·x"},
    {"tab first", {}, "\tFOO.ZIP·x", 1, "\tFOO.ZIP·x"},
    {"percent", {}, "%FOO.ZIP·x", 1, "%FOO.ZIP·x"},
    {"dash", {}, "-FOO.ZIP·x", 1, "-FOO.ZIP·x"},
    {"slash", {}, "/FOO.ZIP·x", 1, "/FOO.ZIP·x"},
    {"semicolon", {}, ";FOO.ZIP·x", kNormalise, ";FOO.ZIP·x"},
    {"at sign", {}, "@FOO.ZIP·x", kNormalise, "@FOO.ZIP·x"},
};

class CounterFieldTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CounterFieldTest, LineComesOutInTheConfiguredForm) {
  const LineCase& c = GetParam();
  // Built anew for each case, so no case sees the brackets or width of another.
  ConfigRecord settings;
  settings.CounterLeftChar = c.look.left;
  settings.CounterRightChar = c.look.right;
  settings.CounterWidth = c.look.width;
  settings.CounterZeroFill = c.look.zero_fill;
  settings.FileListStyle = c.look.style;
  std::string line = Blanks(c.in);
  // The marker must be told apart here: passed on as an amount, it would ask for a raise to the
  // limit.
  if (c.amount == kNormalise) {
    NormaliseCounter(settings, line);
  } else {
    RaiseCounter(settings, line, c.amount);
  }
  // Compares the whole line, so a blank missing at the end fails too, as in the case with only
  // blanks behind the name.
  EXPECT_EQ(line, Blanks(c.out));
}

// Lines of a list counted before are mostly in the normal form already and
// are then left as they stand; that shortcut must give exactly what building
// the line anew gives, under every kind of settings and line.
TEST(CounterFieldShortcut, AgreesWithBuildingTheLineAnew) {
  // The fixed seed gives the same lines on every run, so a failure can be repeated.
  std::mt19937 rng(20261220);
  // A character that stands in the text several times is picked more often: '[' has 3 of the 8
  // places in the left bracket's choices.
  const auto pick = [&rng](std::string_view from) { return from[rng() % from.size()]; };
  // Pieces of counters, flag words and blanks, so that the text behind the name can look like a
  // counter without being one.
  const std::string pieces[] = {" ",   "  ", "\t",         "[",       "]",   "(", ")",
                                "|",   "/b", "0",          "7",       "-3",  "+", "42",
                                "999", "x",  "Great game", "FOO.ZIP", "\x01"};
  for (int round = 0; round < 20000; ++round) {
    ConfigRecord settings;
    // The two brackets are picked independently and need not match. Blank, 0, slash and minus are
    // among them because they can be mistaken for fill, digits, a flag word or a sign.
    settings.CounterLeftChar = pick("[[[(| 0/");
    settings.CounterRightChar = pick("]]])| 0-");
    // Gives 0 to 4, so many numbers are wider than the field.
    settings.CounterWidth = static_cast<uint8_t>(rng() % 5);
    settings.CounterZeroFill = rng() % 4 == 0;
    settings.FileListStyle = rng() % 3 == 0 ? 7 : 0;
    // Lines near the normal form: a name, blanks, maybe a counter, a description.
    std::string line = rng() % 2 ? "FOO.ZIP" : "VERYLONGNAME.ZIP";
    // Gives 0 to 7 blanks, which takes in the right number for both names (6 and 1) as well as too
    // few and too many.
    line += std::string(rng() % 8, ' ');
    // Two lines in three get a counter, from -100 to 1899. The cast comes before the subtraction
    // because the generator's unsigned result would wrap below zero.
    if (rng() % 3 != 0) line += FormatCounter(settings, static_cast<int32_t>(rng() % 2000) - 100);
    for (int k = rng() % 4; k > 0; --k) line += pieces[rng() % std::size(pieces)];
    std::string shortcut = line, rebuilt = line;
    NormaliseCounter(settings, shortcut);
    RebuildFileLine(settings, rebuilt);
    // Stops at the first difference, and the message holds all that is needed to build the case by
    // hand except zero fill and style. The width goes through int because a uint8_t would be
    // printed as a character.
    ASSERT_EQ(shortcut, rebuilt) << "line [" << line << "] brackets " << settings.CounterLeftChar
                                 << settings.CounterRightChar << " width "
                                 << int{settings.CounterWidth};
    // The normal form itself goes the same way both times (the shortcut takes it).
    std::string again = rebuilt, again_rebuilt = rebuilt;
    // Starting from rebuilt is enough for both ways, as the check above has shown shortcut to be
    // the same text.
    NormaliseCounter(settings, again);
    RebuildFileLine(settings, again_rebuilt);
    ASSERT_EQ(again, again_rebuilt) << "line [" << rebuilt << "]";
  }
}

// Makes each entry of kCases a test of its own, so one failing line does not hide the others.
INSTANTIATE_TEST_SUITE_P(Lines, CounterFieldTest, ::testing::ValuesIn(kCases),
                         testing_support::CaseName<LineCase>);

}  // namespace
