// Whole runs of the four programs with a FIFO where an input file belongs:
// nothing ever waits for a writer. The input is refused as one that cannot be
// opened, with a line on standard error that says why, and the FIFO stays.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "host/testing/case_name.h"
#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "host/testing/small_bbs.h"

namespace {

struct FifoCase {
  const char* what;
  const char* program;
  std::vector<std::string> args;
  const char* fifo;   // below the scratch directory
  const char* name;   // as the program names it
  const char* shown;  // on standard output
  int exit_code;
};

const FifoCase kCases[] = {
    {"FILES.BBS",
     "tordlc",
     {"00"},
     "d/FILES/FILES.BBS",
     "D:\\FILES\\FILES.BBS",
     "No FILES.BBS found in D:\\FILES\\\n",
     0},
    {"notepad",
     "tordlc",
     {"00"},
     "c/BBS/TORDLC.DAT",
     "TORDLC.DAT",
     "Can't write TORDLC.DAT - Program aborted!\n",
     1},
    {"log",
     "tordlc",
     {"00"},
     "c/BBS/TORVEL.LOG",
     "C:\\BBS\\TORVEL.LOG",
     "Can't open the logfile: C:\\BBS\\TORVEL.LOG - it is counted next run\n",
     1},
    {"task configuration",
     "tordlc",
     {"00"},
     "c/BBS/TORVEL.CFG",
     "TORVEL.CFG",
     "Torvel config file not found: TORVEL.CFG\n",
     0},
    // The screen shows nothing for an OK-file that cannot be opened.
    {"OK-file", "reqimport", {"LIST.OK"}, "c/BBS/LIST.OK", "LIST.OK", "Torvel host tools\n\n", 1},
    {"TIC.CFG", "ticimport", {}, "c/BBS/TIC.CFG", "TIC.CFG", "Can't find: TIC.CFG\n", 1},
};

void PrintTo(const FifoCase& c, std::ostream* os) {
  *os << c.what;
}

class NotRegularInput : public ::testing::TestWithParam<FifoCase> {};

TEST_P(NotRegularInput, IsRefusedAtOnceAndTold) {
  const FifoCase& c = GetParam();
  testing_support::ScratchDir dir;
  for (const auto& [path, bytes] : testing_support::SmallBbs()) {
    if (path != c.fifo) dir.write(path, bytes);
  }
  dir.mkdir(std::string(c.fifo).substr(0, std::string(c.fifo).rfind('/')));
  ASSERT_EQ(::mkfifo(dir.at(c.fifo).c_str(), 0666), 0);
  testing_support::RunOptions options;
  options.cwd = dir.at("c/BBS");
  options.env = {{"DOSDRIVE_C", dir.at("c")}, {"DOSDRIVE_D", dir.at("d")}};
  options.timeout_seconds = 10;  // a program that waits for a writer is killed
  const testing_support::RunResult r = testing_support::run_program(c.program, c.args, options);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
  EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
  // One line, also where the program reports failed opens itself.
  const std::string told =
      std::string(c.program) + ": cannot open " + c.name + ": not a regular file";
  EXPECT_NE(r.err.find(told), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("not a regular file"), r.err.rfind("not a regular file")) << r.err;
  struct stat st;
  ASSERT_EQ(::lstat(dir.at(c.fifo).c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Inputs, NotRegularInput, ::testing::ValuesIn(kCases),
                         testing_support::CaseName<FifoCase>);

}  // namespace
