// reqimport and reqenlist killed with SIGKILL just before each change they
// make to files (host/fault_layer.h): TORVEL.OKF keeps every record
// it had, byte for byte, holds only whole records, and what was added before
// the kill is the start of what a whole run adds.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "reqtools/request_list.h"
#include "reqtools/test_request_bbs.h"

namespace reqtools {
namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

const std::string kListBefore =
    RequestRecords({"C:\\OLD\\ONE\\*.*", "C:\\FILES\\GAMES\\*.*", "C:\\OLD\\TWO\\*.*"});

struct Program {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  // A rerun after a kill adds only what is missing (reqenlist), or all of it
  // again (reqimport appends every line of its OK-file each time).
  bool rerun_completes;
};

const Program kPrograms[] = {
    {"reqimport", {"C:\\LIST.OK", "$3"}, "", false},
    {"reqenlist", {"C:\\FILES", "C:\\MORE"}, "aa", true},
};

void MakeBbs(const ScratchDir& dir) {
  MakeRequestBbs(dir, kListBefore);
}

RunOptions Options(const ScratchDir& dir, const std::string& input) {
  RunOptions options;
  options.cwd = dir.at("bbs");
  options.env["DOSDRIVE_C"] = dir.at("c");
  options.input = input;
  return options;
}

TEST(ReqToolsCrashTest, KilledBeforeAnyChangeTheListKeepsWholeRecords) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    ScratchDir clean;
    MakeBbs(clean);
    RunResult counted;
    const long changes =
        testing_support::count_changes(p.name, p.args, Options(clean, p.input), &counted);
    ASSERT_EQ(counted.exit_code, 0) << counted.out;
    const std::string after = clean.read("bbs/TORVEL.OKF");
    ASSERT_GE(after.size(), kListBefore.size() + 4 * 128);
    const std::string added = after.substr(kListBefore.size());
    ASSERT_GE(changes, 2);

    const std::vector<long> kills = testing_support::kill_points(changes);
    for (const long at : kills) {
      SCOPED_TRACE("killed before change " + std::to_string(at) + " of " + std::to_string(changes));
      ScratchDir dir;
      MakeBbs(dir);
      const RunResult killed =
          testing_support::run_killed_at(p.name, p.args, Options(dir, p.input), at);
      EXPECT_EQ(killed.exit_code, -1) << "not killed: " << killed.out;
      const std::string list = dir.read("bbs/TORVEL.OKF");
      EXPECT_EQ(list.size() % 128, 0u);
      ASSERT_GE(list.size(), kListBefore.size());
      EXPECT_EQ(list.substr(0, kListBefore.size()), kListBefore);
      const std::string part = list.substr(kListBefore.size());
      EXPECT_EQ(part, added.substr(0, part.size()));

      const RunResult rerun = testing_support::run_program(p.name, p.args, Options(dir, p.input));
      EXPECT_EQ(rerun.exit_code, 0);
      EXPECT_EQ(dir.read("bbs/TORVEL.OKF"), p.rerun_completes ? after : list + added);
    }
    std::cout << p.name << ": " << changes << " changes in a run; " << kills.size()
              << " kills, the list whole after each\n";
  }
}

}  // namespace
}  // namespace reqtools
