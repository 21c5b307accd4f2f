#include <gtest/gtest.h>
#include <sched.h>

#include "host/cpus.h"

namespace host {
namespace {

// A run confined to one processor (taskset -c 0) counts one, not the machine's.
TEST(UsableProcessors, FollowsTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const size_t confined = usable_processors();
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(confined, 1u);
  EXPECT_LE(usable_processors(), static_cast<size_t>(CPU_COUNT(&saved)));
}

}  // namespace
}  // namespace host
