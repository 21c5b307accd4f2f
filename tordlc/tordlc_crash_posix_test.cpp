// The crash tests of tordlc with a list and the notepad behind symbolic links.
#include <gtest/gtest.h>

#include "tordlc/tordlc_crash.h"

namespace tordlc_crash {
namespace {

// A list and the notepad that are symbolic links: the files they lead to are
// replaced in their own directories, which the journal names, so that the
// rerun completes or undoes the update there and the links stay.
TEST_F(TordlcCrashTest, KilledBeforeAnyChangeOfLinkedFilesTheRerunCountsOnce) {
  linked = true;
  KillBeforeEachChange();
}

}  // namespace
}  // namespace tordlc_crash
