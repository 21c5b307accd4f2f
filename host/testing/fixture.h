// A test fixture that gives the programs' logic a fake host: an in-memory file
// system with the current directory /bbs, a drive table (C: is /c, D: is /d),
// a recording terminal and a fixed clock. Everything is put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "host/testing/fake_host.h"

namespace testing_support {

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override { InstallFakeHost(fs, term, clock, "test"); }
  void TearDown() override { RemoveFakeHost(); }

  host::MemFileSystem fs;
  host::RecordingTerminal term;
  host::FixedClock clock{host::DateTime{2026, 12, 20, 12, 0, 0}};
};

}  // namespace testing_support
