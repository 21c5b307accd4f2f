/*
 * Compares the exact bytes the console sends to a fixture terminal and to standard error with what
 * each rule calls for. A test first sets the terminal's state (redirected or not, colours, drawing
 * tick, interrupt, typed keys), then calls the console and reads term.output or term.errors.
 * Unless a test says otherwise, output counts as redirected, so no colour sequences appear and
 * progress lines are held back.
 */
#include "host/console.h"

#include <gtest/gtest.h>

#include "common/io_error.h"
#include "host/testing/fixture.h"

namespace {

using ConsoleTest = testing_support::HostFixture;

TEST_F(ConsoleTest, ColoursOnlyWhereAllowed) {
  console::set_text_colour(14);
  console::write("x");
  EXPECT_EQ(term.output, "x");

  term.output.clear();
  term.is_terminal = term.colours = true;
  console::set_text_colour(14);
  console::write("y");
  // 30 is 16 + 14, so the sequence carries 5 for blink and 93 for the same bright yellow. Each
  // sequence starts with 0, which is why the blink does not leak into colour 1.
  console::set_text_colour(30);  // 14 with blink
  console::set_text_colour(1);
  console::restore_normal_colour();
  EXPECT_EQ(term.output, "\x1b[0;93my\x1b[0;5;93m\x1b[0;34m\x1b[0m");
}

TEST_F(ConsoleTest, AttributeArithmetic) {
  console::set_text_colour(14);
  EXPECT_EQ(console::text_attr(), 0x0E);
  console::set_text_colour(30);
  // The low four bits of 30 are 0x0E, and being above 15 adds the blink bit 0x80; colour 3 then
  // clears that bit again.
  EXPECT_EQ(console::text_attr(), 0x8E);
  console::set_text_colour(3);
  EXPECT_EQ(console::text_attr(), 0x03);
  console::restore_normal_colour();
  EXPECT_EQ(console::text_attr(), console::normal_attr());
}

TEST_F(ConsoleTest, RedirectedProgressKeepsOnlyTheLastBeforeOtherText) {
  console::progress("+     1");
  console::progress("+     2");
  EXPECT_EQ(term.output, "");
  console::write_line("done");
  EXPECT_EQ(term.output, "+     2\rdone\n");
}

TEST_F(ConsoleTest, TerminalProgressDrawnWhenDue) {
  term.is_terminal = true;
  term.draw_due = false;
  console::progress("a");
  // "a" is held back and then replaced by "b", so it never reaches the output.
  EXPECT_EQ(term.output, "");
  term.draw_due = true;
  console::progress("b");
  EXPECT_EQ(term.output, "b\r");
}

// A real terminal answers each drawing tick once; a caller that asks first
// and then gives its line must still get it drawn.
TEST_F(ConsoleTest, TerminalProgressDrawnAfterProgressDueSaidYes) {
  term.is_terminal = true;
  term.draw_due = true;
  ASSERT_TRUE(console::progress_due());
  term.draw_due = false;  // the tick is used up
  EXPECT_TRUE(console::progress_due());
  console::progress("+     7");
  EXPECT_EQ(term.output, "+     7\r");
  EXPECT_FALSE(console::progress_due());
  console::progress("+     8");
  EXPECT_EQ(term.output, "+     7\r");
}

// A name from a log with a bell and a backspace in it: the screen shows their
// symbols, while the console's own line end and progress return act.
TEST_F(ConsoleTest, ControlBytesInTextShowAsSymbols) {
  console::progress(
      "Area: \x07"
      "BEEP");
  console::write_line("FILE\x08\x08.ZIP\r\n");
  EXPECT_EQ(term.output,
            "Area: \xe2\x80\xa2"
            "BEEP\r"
            "FILE\xe2\x97\x98\xe2\x97\x98.ZIP\xe2\x99\xaa\xe2\x97\x99\n");
}

TEST_F(ConsoleTest, ReportedFailureNamesProgramFileAndReason) {
  io::set_io_error(io::kAccessDenied, "permission denied");
  // Reading the result ends the pending state, which would silence the progress line below; the
  // reason text outlives it and serves the report without a reason.
  EXPECT_EQ(io::io_result(), io::kAccessDenied);
  console::progress("Area: LAST");
  console::report_failure("cannot write", "C:\\BBS\\TORVEL.TIC");
  console::report_failure("no area in", "TIC\x1b.CFG", "nothing to import");
  EXPECT_EQ(term.output, "Area: LAST\r");
  EXPECT_EQ(term.errors,
            "test: cannot write C:\\BBS\\TORVEL.TIC: permission denied\n"
            "test: no area in TIC\xe2\x86\x90.CFG: nothing to import\n");
}

TEST_F(ConsoleTest, PendingIoErrorSilencesWritesUntilRead) {
  io::set_io_error(io::kFileNotFound);
  console::write_line("lost");
  EXPECT_EQ(term.output, "");
  // The dropped line is not kept for later: after the error is read, only new text appears.
  EXPECT_EQ(io::io_result(), io::kFileNotFound);
  console::write_line("shown");
  EXPECT_EQ(term.output, "shown\n");
}

TEST_F(ConsoleTest, ReadKeyGivesSAtEndOfInput) {
  term.type("y");
  EXPECT_EQ(console::read_key(), 'y');
  EXPECT_EQ(console::read_key(), 'S');
}

TEST_F(ConsoleTest, BreakEndsWith255WhenCheckOn) {
  // EXPECT_EXIT runs its block in a child process, so the interrupt set there does not reach the
  // second case.
  EXPECT_EXIT(
      {
        term.interrupt = true;
        console::write("x");
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(
      {
        term.type("\x03");
        console::read_key();
      },
      ::testing::ExitedWithCode(255), "");
}

TEST_F(ConsoleTest, BreakIgnoredWhenCheckOff) {
  console::set_break_check(false);
  term.interrupt = true;
  term.type("\x03");
  console::write("x");
  EXPECT_EQ(console::read_key(), 3);
  EXPECT_EQ(term.output, "x");
}

}  // namespace
