#include "host/cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace host {
namespace {

TEST(ProcessorsOfQuota, ReadsCgroupQuotas) {
  const struct {
    const char* text;
    size_t processors;
  } cases[] = {
      {"max 100000", 0},   {"200000 100000", 2}, {"150000 100000\n", 2},
      {"50000 100000", 1}, {"100000 100000", 1}, {"", 0},
      {"garbage", 0},      {"0 100000", 0},      {"100000 0", 0},
      {"12x 100000", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(processors_of_quota(c.text), c.processors) << c.text;
}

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
