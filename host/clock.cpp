// The clock in use: the host's own unless a test installed another.
#include "host/clock.h"

namespace host {
namespace {

Clock* g_clock = nullptr;

}  // namespace

Clock& clock() {
  return g_clock != nullptr ? *g_clock : real_clock();
}

void set_clock(Clock* c) {
  g_clock = c;
}

}  // namespace host
