/*
 * Checks the quota arithmetic by a table: 150000 of every 100000 rounds up to 2 processors, while
 * "max", zeros and malformed texts give 0.
 */
#include "host/cpus.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace host
