// reqenlist as a process over a scratch tree mapped as drive C.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reqtools/reqenlist_run.h"

namespace reqtools {
namespace {

// The list starts with a file below NEWS, which is enough for NEWS to count as listed and not be
// offered. In the case with "an", the "a" takes GAMES and UTIL with one prompt, "n" declines
// C:\OTHER\A\, and the input ends at C:\OTHER\B\, so that prompt appears but adds nothing.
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
    // Puts the list back to its one record, as directories added by the case before would no
    // longer be offered.
    scratch.write("bbs/TORVEL.OKF", news);
    const RunResult r = Run(c.args, c.input);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(Prompts(r.out), c.prompts);
    // New records go behind the old one, so it stays first in every case.
    std::vector<std::string> expected{"C:\\FILES\\NEWS\\README.TXT"};
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(Paths(scratch.read("bbs/TORVEL.OKF")), expected);
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
  }
}

// The directory name is shown first, padded with blanks (15 + 60 = 75 columns here), and the
// carriage return lets the question overwrite it on the same line. The key is echoed in upper case
// although "s" was typed.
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

// Standard input that refuses every read is a failure, not the end of the
// keys (which would stop like S and exit 0).
TEST_F(ReqEnlistProgramTest, KeysThatCannotBeReadAreAFailure) {
  scratch.write("bbs/TORVEL.OKF", "");
  // The flag, not the empty input, makes the difference here: input that is merely empty would end
  // the run with exit code 0.
  options.input_unreadable = true;
  const RunResult r = Run({"C:\\FILES"}, "");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "reqenlist: cannot read standard input: read error\n");
  // The question is already on the screen when the read fails, so the failure comes from asking
  // for the key and not from an earlier check.
  EXPECT_NE(r.out.find("Add: C:\\FILES\\GAMES\\*.*  (Y/N/A/S) "), std::string::npos) << r.out;
  EXPECT_EQ(scratch.read("bbs/TORVEL.OKF"), "");
}

// The list must exist beforehand; this is the one test here that does not write it first. The run
// tells of it twice, with a hint on the screen and the cause on standard error, and the "y" adds
// nothing.
TEST_F(ReqEnlistProgramTest, MissingListIsToldAndNotCreated) {
  const RunResult r = Run({"C:\\FILES"}, "y");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("TORVEL.OKF not found in current directory."), std::string::npos);
  EXPECT_EQ(r.err, "reqenlist: cannot open TORVEL.OKF: no such file or directory\n");
  EXPECT_FALSE(scratch.exists("bbs/TORVEL.OKF"));
}

}  // namespace
}  // namespace reqtools
