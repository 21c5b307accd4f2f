// reqenlist as a process over a scratch tree mapped as drive C.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "reqtools/request_list.h"

namespace reqtools {
namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

std::string Record(const std::string& path) {
  const RecordBytes r = EncodeRequestRecord(BuildRequestRecord(0, "", path, ""));
  return std::string(r.begin(), r.end());
}

std::vector<std::string> Paths(const std::string& data) {
  std::vector<std::string> out;
  for (size_t at = 0; at + 128 <= data.size(); at += 128) {
    out.push_back(DecodeRequestRecord(reinterpret_cast<const uint8_t*>(data.data() + at)).FileSpec);
  }
  return out;
}

// The candidates that were prompted for, in order.
std::vector<std::string> Prompts(const std::string& out) {
  std::vector<std::string> found;
  for (size_t at = out.find("Add: "); at != std::string::npos; at = out.find("Add: ", at + 1)) {
    found.push_back(out.substr(at + 5, out.find("*.*", at) - at - 5));
  }
  return found;
}

// C:\FILES holds UTIL (with a subdirectory), GAMES, NEWS, a hidden directory
// and a plain file; C:\OTHER holds A and B.
class ReqEnlistProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"c/FILES/UTIL/DEEP", "c/FILES/GAMES", "c/FILES/NEWS", "c/FILES/.HIDDEN",
                          "c/OTHER/A", "c/OTHER/B", "bbs"}) {
      scratch.mkdir(d);
    }
    scratch.write("c/FILES/README.TXT", "text");
    options.cwd = scratch.at("bbs");
    options.env["DOSDRIVE_C"] = scratch.at("c");
  }
  RunResult Run(const std::vector<std::string>& args, const std::string& input) {
    options.input = input;
    return testing_support::run_program("reqenlist", args, options);
  }
  ScratchDir scratch;
  RunOptions options;
};

TEST_F(ReqEnlistProgramTest, AnswersDecideWhatIsAppended) {
  const std::string news = Record("C:\\FILES\\NEWS\\README.TXT");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> prompts;
    std::vector<std::string> added;
  } cases[] = {
      {"y and n; listed, hidden and plain entries are not offered",
       {"C:\\FILES"},
       "yn",
       {"C:\\FILES\\GAMES\\", "C:\\FILES\\UTIL\\"},
       {"C:\\FILES\\GAMES\\*.*"}},
      {"lower-case path, other keys decline",
       {"c:\\files\\"},
       "1\r",
       {"C:\\FILES\\GAMES\\", "C:\\FILES\\UTIL\\"},
       {}},
      {"A adds the rest of its path only",
       {"C:\\FILES", "C:\\OTHER"},
       "an",
       {"C:\\FILES\\GAMES\\", "C:\\OTHER\\A\\", "C:\\OTHER\\B\\"},
       {"C:\\FILES\\GAMES\\*.*", "C:\\FILES\\UTIL\\*.*"}},
      {"S stops everything after it",
       {"C:\\FILES", "C:\\OTHER"},
       "ys",
       {"C:\\FILES\\GAMES\\", "C:\\FILES\\UTIL\\"},
       {"C:\\FILES\\GAMES\\*.*"}},
      {"end of input stops like S",
       {"C:\\FILES", "C:\\OTHER"},
       "Y",
       {"C:\\FILES\\GAMES\\", "C:\\FILES\\UTIL\\"},
       {"C:\\FILES\\GAMES\\*.*"}},
      {"a path twice offers only what was declined",
       {"C:\\FILES", "C:\\FILES"},
       "ynn",
       {"C:\\FILES\\GAMES\\", "C:\\FILES\\UTIL\\", "C:\\FILES\\UTIL\\"},
       {"C:\\FILES\\GAMES\\*.*"}},
      {"missing paths, a file and a childless directory offer nothing",
       {"C:\\NONE", "C:\\FILES\\README.TXT", "C:\\OTHER\\A", "X:\\", "C:\\OTHER"},
       "nn",
       {"C:\\OTHER\\A\\", "C:\\OTHER\\B\\"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch.write("bbs/TORVEL.OKF", news);
    const RunResult r = Run(c.args, c.input);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(Prompts(r.out), c.prompts);
    std::vector<std::string> expected{"C:\\FILES\\NEWS\\README.TXT"};
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(Paths(scratch.read("bbs/TORVEL.OKF")), expected);
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
  }
}

TEST_F(ReqEnlistProgramTest, HostPathsAreStoredAsTheirDosPaths) {
  ASSERT_EQ(symlink(scratch.at("c/FILES").c_str(), scratch.at("files-link").c_str()), 0);
  for (const std::string& host :
       {scratch.at("c/FILES"), scratch.at("c/OTHER/../FILES/"), scratch.at("files-link")}) {
    SCOPED_TRACE(host);
    scratch.write("bbs/TORVEL.OKF", "");
    const RunResult r = Run({host}, "y");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(Prompts(r.out),
              (std::vector<std::string>{"C:\\FILES\\GAMES\\", "C:\\FILES\\NEWS\\"}));
    EXPECT_EQ(Paths(scratch.read("bbs/TORVEL.OKF")),
              std::vector<std::string>{"C:\\FILES\\GAMES\\*.*"});
  }
}

TEST_F(ReqEnlistProgramTest, AHostPathOutsideEveryDriveIsRefused) {
  scratch.mkdir("elsewhere/SUB");
  scratch.write("bbs/TORVEL.OKF", "");
  const RunResult r = Run({"C:\\FILES", scratch.at("elsewhere")}, "yyy");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "reqenlist: " + scratch.at("elsewhere") +
                       " lies on no DOS drive (set DOSDRIVE_<letter> to a directory that holds "
                       "it)\n");
  EXPECT_EQ(Prompts(r.out), std::vector<std::string>{});
  EXPECT_EQ(scratch.read("bbs/TORVEL.OKF"), "");
}

TEST_F(ReqEnlistProgramTest, AnUnmappedDriveIsNamedOnce) {
  scratch.write("bbs/TORVEL.OKF", "");
  const RunResult r = Run({"X:\\", "x:FILES", "C:\\OTHER"}, "nn");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "reqenlist: drive X: is not mapped (set DOSDRIVE_X)\n");
  EXPECT_EQ(Prompts(r.out), (std::vector<std::string>{"C:\\OTHER\\A\\", "C:\\OTHER\\B\\"}));
}

TEST_F(ReqEnlistProgramTest, StopShowsTheKeyAndOneLineEnd) {
  scratch.write("bbs/TORVEL.OKF", "");
  const RunResult r = Run({"C:\\FILES"}, "s");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "ReqEnlist, Torvel host tools, v0.62\xCE\x93\n\n"
            "C:\\FILES\\GAMES\\" +
                std::string(60, ' ') + "\rAdd: C:\\FILES\\GAMES\\*.*  (Y/N/A/S) S\n\n");
  EXPECT_EQ(scratch.read("bbs/TORVEL.OKF"), "");
}

TEST_F(ReqEnlistProgramTest, MissingListIsToldAndNotCreated) {
  const RunResult r = Run({"C:\\FILES"}, "y");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("TORVEL.OKF not found in current directory."), std::string::npos);
  EXPECT_EQ(r.err, "reqenlist: cannot open TORVEL.OKF: no such file or directory\n");
  EXPECT_FALSE(scratch.exists("bbs/TORVEL.OKF"));
}

TEST_F(ReqEnlistProgramTest, TerminalTakesSingleKeysAndCtrlCKeepsWhatWasAdded) {
  scratch.write("bbs/TORVEL.OKF", "");
  options.timeout_seconds = 20;
  const RunResult r = testing_support::run_on_pty(
      "reqenlist", {"C:\\FILES"},
      {{"Add: C:\\FILES\\GAMES\\", "y"}, {"Add: C:\\FILES\\NEWS\\", "\x03"}}, options);
  EXPECT_EQ(r.exit_code, 255) << r.out;
  EXPECT_NE(r.out.find("(Y/N/A/S) Y"), std::string::npos);
  EXPECT_NE(r.out.find("^C"), std::string::npos);
  EXPECT_EQ(Paths(scratch.read("bbs/TORVEL.OKF")),
            std::vector<std::string>{"C:\\FILES\\GAMES\\*.*"});
}

}  // namespace
}  // namespace reqtools
