// The Windows console's keys, typed into the test's console as input events
// (WriteConsoleInputW), as a terminal emulator cannot type some of them
// (Escape, Home and End) into a Wine console. The test runs on a console of its
// own (under Wine: on a pseudo-terminal, host/CMakeLists.txt).
#include "host/terminal_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "host/terminal.h"

namespace {

KEY_EVENT_RECORD Key(WORD vk, wchar_t ch) {
  KEY_EVENT_RECORD key{};
  key.bKeyDown = TRUE;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = vk;
  key.uChar.UnicodeChar = ch;
  return key;
}

// Standard input is the process's console.
class WindowsConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(input_, &mode)) << "standard input is no console";
  }

  // Types the keys: each pressed and let go again.
  void Type(const std::vector<KEY_EVENT_RECORD>& keys) {
    std::vector<INPUT_RECORD> records;
    for (KEY_EVENT_RECORD key : keys) {
      INPUT_RECORD rec{};
      rec.EventType = KEY_EVENT;
      rec.Event.KeyEvent = key;
      records.push_back(rec);
      rec.Event.KeyEvent.bKeyDown = FALSE;
      records.push_back(rec);
    }
    DWORD written = 0;
    ASSERT_TRUE(
        WriteConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &written));
    ASSERT_EQ(written, records.size());
  }

  HANDLE input_ = INVALID_HANDLE_VALUE;
};

// A key with a character gives it, Escape 27, cursor and function keys 0 and
// their DOS scan code; a shift key alone gives nothing.
TEST_F(WindowsConsole, KeysGiveTheirCharactersOrZeroAndTheDosScanCode) {
  Type({Key('Y', L'y'), Key(VK_ESCAPE, 27), Key(VK_SHIFT, 0), Key(VK_HOME, 0), Key(VK_END, 0),
        Key(VK_UP, 0), Key(VK_F1, 0), Key(VK_F10, 0), Key(VK_F12, 0), Key(VK_DELETE, 0),
        Key(0, L'\u00e9'), Key('N', L'N')});
  host::Terminal& t = host::real_terminal();
  const std::vector<int> want = {'y',  27, 0, 71, 0, 79, 0, 72, 0, 59, 0, 68, 0, 134, 0, 83,
                                 0x82,  // é in code page 437
                                 'N'};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(t.read_key(), want[i]) << "key " << i;
}

// Ctrl-Break given to the handler as the console gives it (Wine cannot send
// it: it refuses CTRL_BREAK_EVENT). With the break check off it does nothing,
// not even at the next key read; with the check on the key read ends with it.
TEST_F(WindowsConsole, CtrlBreakDoesNothingWithBreakCheckOff) {
  host::Terminal& t = host::real_terminal();
  t.set_break_check(false);
  EXPECT_TRUE(host::console_break_handler(CTRL_BREAK_EVENT));
  Type({Key('X', L'x')});
  EXPECT_EQ(t.read_key(), 'x');
  EXPECT_FALSE(t.take_interrupt());

  t.set_break_check(true);
  EXPECT_TRUE(host::console_break_handler(CTRL_BREAK_EVENT));
  EXPECT_EQ(t.read_key(), host::kKeyInterrupted);
  EXPECT_TRUE(t.take_interrupt());
  EXPECT_FALSE(host::console_break_handler(CTRL_CLOSE_EVENT)) << "not a break";
}

}  // namespace
