#include <gtest/gtest.h>
#include <windows.h>

#include <bit>

#include "host/cpus.h"

namespace host {
namespace {

// A run confined to one processor counts one, not the machine's.
TEST(UsableProcessors, FollowsTheAffinityMask) {
  DWORD_PTR saved = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &saved, &system));
  const DWORD_PTR one = saved & (~saved + 1);  // the lowest processor of the mask
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), one));
  const size_t confined = usable_processors();
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), saved));
  EXPECT_EQ(confined, 1u);
  EXPECT_EQ(usable_processors(),
            static_cast<size_t>(std::popcount(static_cast<unsigned long long>(saved))));
}

}  // namespace
}  // namespace host
