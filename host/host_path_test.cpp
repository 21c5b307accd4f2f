/*
 * Checks the path functions with tables of POSIX-style paths: cutting a path and joining the
 * pieces must give back the same text, and one directory lies under another only at a component
 * boundary. The functions work on text alone, so none of these paths has to exist.
 */
#include "host/host_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A path split into directory and name and put together again, in the root
// and deeper down.
TEST(HostPath, SplitAndJoinAreInverse) {
  struct Case {
    std::string path, dir, name;
  } cases[] = {
      {"/d/FILES/FILES.BBS", "/d/FILES", "FILES.BBS"},
      {"/TORDLC.DAT", "/", "TORDLC.DAT"},
      {"/bbs", "/", "bbs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(host::parent_dir(c.path), c.dir);
    EXPECT_EQ(host::file_name(c.path), c.name);
    EXPECT_EQ(host::join_path(c.dir, c.name), c.path);
  }
}

// "/d/FILES2" begins with the root's text yet is outside it, and "/d" is shorter than the root.
TEST(HostPath, LiesUnderTakesWholeComponents) {
  struct Case {
    std::string dir, root;
    bool under;
  } cases[] = {
      {"/d/FILES", "/d/FILES", true},   {"/d/FILES/NEW", "/d/FILES", true},
      {"/d/FILES2", "/d/FILES", false}, {"/d", "/d/FILES", false},
      {"/anything", "/", true},         {"/c/BBS", "/d", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::lies_under(c.dir, c.root), c.under) << c.dir << " under " << c.root;
  }
}

}  // namespace
