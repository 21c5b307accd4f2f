// How many threads the download counter's phases start beside its own.
#pragma once

#include <cstddef>

// How many worker threads a phase may start beside the program's own: the
// processors this process may use less two, at most six; none with fewer than
// three.
size_t SpareWorkerThreads();
