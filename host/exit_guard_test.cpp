#include "host/exit_guard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void Say(const char* text) {
  std::fputs(text, stderr);
}

// An exit in the middle of a run does the work of the guards that live,
// newest first; a guard that has ended does nothing.
TEST(ExitGuardDeathTest, AnExitRunsTheLivingGuardsNewestFirst) {
  EXPECT_EXIT(
      {
        host::ExitGuard outer([] { Say("outer\n"); });
        std::optional<host::ExitGuard> ended;
        ended.emplace([] { Say("ended\n"); });
        ended.reset();
        host::ExitGuard inner([] { Say("inner\n"); });
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "^inner\nouter\n$");
}

}  // namespace
