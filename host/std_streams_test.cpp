// Whole runs of the four programs started without standard input, output and
// error, or with an output whose reader has gone (a pager that was quit): no
// file takes the number of a standard stream, nothing ends a run early, and
// the files come out as those of the same run on open streams.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "host/testing/small_bbs.h"

namespace {

using testing_support::RunOptions;

struct StreamCase {
  const char* program;
  std::vector<std::string> args;
  // The notepad holds the run's start: the test build, whose clock stands
  // still, makes the files of two runs alike.
  bool fixed_clock = false;
};

const StreamCase kCases[] = {
    {"tordlc", {"00"}, true},
    {"reqimport", {"LIST.OK"}},
    // Read as keys, the list's first record would answer the second
    // subdirectory with Y (the first takes its NUL and the byte behind it).
    {"reqenlist", {"D:\\"}},
    {"ticimport", {}},
};

void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.program;
}

// The request list of the BBS: one record, magic name YYYY.
std::string RequestList() {
  std::string record(128, '\0');
  record[1] = 4;
  record.replace(2, 4, "YYYY");
  record[22] = 8;
  record.replace(23, 8, "C:\\X\\*.*");
  return record;
}

// The exit code of one run in a fresh BBS, and every file it left.
std::pair<int, std::map<std::string, std::string>> RunInBbs(const StreamCase& c,
                                                            RunOptions options) {
  testing_support::ScratchDir dir;
  for (const auto& [path, bytes] : testing_support::SmallBbs()) dir.write(path, bytes);
  dir.write("c/BBS/TORVEL.OKF", RequestList());
  dir.mkdir("d/MORE");  // a second subdirectory to offer
  options.cwd = dir.at("c/BBS");
  options.env = {{"DOSDRIVE_C", dir.at("c")}, {"DOSDRIVE_D", dir.at("d")}};
  if (c.fixed_clock) options.fake_time = "2026-01-21 12:00:00";
  const int code = testing_support::run_program(c.program, c.args, options).exit_code;
  return {code, dir.files()};
}

class StandardStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StandardStreams, ClosedOrGoneChangeNothingTheRunDoes) {
  const StreamCase& c = GetParam();
  const auto [code, files] = RunInBbs(c, {});
  ASSERT_EQ(code, 0);
  RunOptions closed;
  closed.launcher = {"/bin/sh", "-c", "exec \"$0\" \"$@\" <&- >&- 2>&-"};
  RunOptions gone;
  gone.output_gone = true;
  for (const auto& [what, options] : {std::pair{"closed", closed}, std::pair{"gone", gone}}) {
    SCOPED_TRACE(what);
    const auto [other_code, other_files] = RunInBbs(c, options);
    EXPECT_EQ(other_code, code);
    EXPECT_EQ(other_files, files);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, StandardStreams, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                           return std::string(info.param.program);
                         });

}  // namespace
