// Running a program as an unprivileged user on a POSIX host: the tests run as
// root, which reads and writes files whatever their modes say.
#pragma once

#include "host/testing/process.h"
#include "host/testing/scratch.h"

namespace testing_support {

// True when the tests can run a program as the unprivileged user 65534.
bool CanRunUnprivileged();

// Makes the tree open to everybody (except files with no permissions at
// all, which stay unreadable) and has the program run as user 65534.
void RunUnprivileged(const ScratchDir& dir, RunOptions& options);

}  // namespace testing_support
