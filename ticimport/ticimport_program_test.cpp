// Runs the built ticimport in scratch directories.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "ticimport/tic_area.h"
#include "ticimport/ticimport_run.h"

namespace ticimport {
namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

TEST(TicImportProgramTest, WithoutExactlyOneArgumentReadsTicCfg) {
  // No argument and two arguments must act alike. OTHER.CFG exists and defines a different area,
  // so a run that took the first of two names would show OTHER in its output and list.
  const std::vector<std::vector<std::string>> arg_lists = {{}, {"OTHER.CFG", "MORE.CFG"}};
  for (const auto& args : arg_lists) {
    SCOPED_TRACE(args.size());
    ScratchDir dir;
    dir.write("TIC.CFG", "AREA C:\\FILES\\UTIL UTILS\r\n 1:2/3\r\n 1:2/4\r\n");
    dir.write("OTHER.CFG", "AREA C:\\OTHER OTHER\r\n");
    const RunResult r = RunTicImport(dir, args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kBannerOut + "Area: UTILS\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("TORVEL.TIC"), Record({"UTILS", "C:\\FILES\\UTIL\\", "1:2/3 1:2/4 "}));
  }
}

TEST(TicImportProgramTest, PathLongerThan79IsCutBeforeItIsOpened) {
  ScratchDir dir;
  // 75 letters and the 4 of ".CFG" make 79 characters; with 21 more the typed path has 100. The
  // file exists only under the short name, so it is found only when the path is cut before the
  // open.
  const std::string name79 = std::string(75, 'T') + ".CFG";
  const std::string typed = name79 + std::string(21, 'X');
  dir.write(name79, "AREA D:\\CUT CUT\r\n");
  RunResult r = RunTicImport(dir, {typed});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBannerOut + "Area: CUT\r\n");
  EXPECT_EQ(dir.read("TORVEL.TIC"), Record({"CUT", "D:\\CUT\\", ""}));

  // Of these 85 characters the message shows the first 79: it names the path that was tried, not
  // the one typed.
  const std::string missing = std::string(85, 'M');
  r = RunTicImport(dir, {missing});
  EXPECT_EQ(r.out, kBannerOut + "Can't find: " + missing.substr(0, 79) + "\n\n");
}

TEST(TicImportProgramTest, MissingConfigurationIsToldAndTouchesNoList) {
  ScratchDir dir;
  RunResult r = RunTicImport(dir, {"NOPE.CFG"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kBannerOut + "Can't find: NOPE.CFG\n\n");
  EXPECT_EQ(r.err,
            "ticimport: cannot open NOPE.CFG: no such file or directory; TORVEL.TIC was left as "
            "it was\n");
  EXPECT_FALSE(dir.exists("TORVEL.TIC"));

  // The first run had no list and must not make one; now there is one, and the default name
  // TIC.CFG is missing just as NOPE.CFG was.
  dir.write("TORVEL.TIC", "old list");
  r = RunTicImport(dir, {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kBannerOut + "Can't find: TIC.CFG\n\n");
  EXPECT_EQ(dir.read("TORVEL.TIC"), "old list");
}

// TIC.CFG as a Unix editor saves it: each line is a line, so the areas and
// their links come through as from a DOS file.
TEST(TicImportProgramTest, ConfigurationWithUnixLineEnds) {
  ScratchDir dir;
  dir.write(
      "TIC.CFG",
      "; Tick areas\nAREA c:\\files\\util UTILS\n 1:2/3 key\n 1:2/4\nAREA d:\\node NODEDIFF\n");
  const RunResult r = RunTicImport(dir, {});
  EXPECT_EQ(r.exit_code, 0);
  // Both areas are in the list, but the expected output holds only the name of the last one.
  EXPECT_EQ(r.out, kBannerOut + "Area: NODEDIFF\r\n");
  // Only the first word of a continuation line is a link: " 1:2/3 key" adds "1:2/3 " and the key
  // is dropped. The directories come out in upper case with a backslash added.
  EXPECT_EQ(dir.read("TORVEL.TIC"), Record({"UTILS", "C:\\FILES\\UTIL\\", "1:2/3 1:2/4 "}) +
                                        Record({"NODEDIFF", "D:\\NODE\\", ""}));
}

// A configuration that defines no area (the wrong file named) keeps the list
// the BBS uses.
TEST(TicImportProgramTest, ConfigurationWithoutAreasKeepsTheList) {
  ScratchDir dir;
  // The line starts with "!", so it is no definition, and nothing else in the file could open an
  // area.
  dir.write("TICK.LOG", "! 20 Dec 12:00:00 TICK begin\r\n");
  dir.write("TORVEL.TIC", Record({"UTILS", "C:\\FILES\\UTIL\\", ""}));
  const RunResult r = RunTicImport(dir, {"TICK.LOG"});
  EXPECT_EQ(r.exit_code, 1);
  // No area was started, so only a line end follows the banner.
  EXPECT_EQ(r.out, kBannerOut + "\n");
  EXPECT_EQ(r.err,
            "ticimport: cannot convert TICK.LOG: no AREA definition; TORVEL.TIC was left as it "
            "was\n");
  EXPECT_EQ(dir.read("TORVEL.TIC"), Record({"UTILS", "C:\\FILES\\UTIL\\", ""}));
  // The configuration and the list are the two files; a third would be a working file left by the
  // refused run.
  EXPECT_EQ(dir.files().size(), 2u);
}

TEST(TicImportProgramTest, ConfigurationPathGoesThroughTheDriveTable) {
  ScratchDir dir;
  RunOptions options = InBbsWithTickConfig(dir);
  options.env = {{"DOSDRIVE_C", dir.at("c")}};
  // C: leads to the directory c, where the names are in lower case, so TICK\TIC.CFG must be
  // matched without regard to case.
  const RunResult r = testing_support::run_program("ticimport", {"C:\\TICK\\TIC.CFG"}, options);
  EXPECT_EQ(r.out, kBannerOut + "Area: NEWS\r\n");
  EXPECT_EQ(dir.read("bbs/TORVEL.TIC"), Record({"NEWS", "C:\\FILES\\", ""}));
}

}  // namespace
}  // namespace ticimport
