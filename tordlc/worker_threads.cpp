/*
 * Derives a capped thread count from usable processors.
 */
#include "tordlc/worker_threads.h"

#include <algorithm>

#include "host/cpus.h"

size_t SpareWorkerThreads() {
  const size_t cores = host::usable_processors();
  // Testing first keeps unsigned cores - 2 from wrapping at 0 or 1.
  return cores < 3 ? 0 : std::min<size_t>(cores - 2, 6);
}
