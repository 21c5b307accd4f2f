// The built ticimport run in a scratch directory, for the whole-program tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "ticimport/tic_area.h"

namespace ticimport {

inline const std::string kBannerOut = "Tick to Torvel v0.62\xCE\x93\nTorvel host tools\n\n";

inline std::string Record(const TicAreaRecord& area) {
  const RecordBytes b = EncodeTicArea(area);
  return std::string(b.begin(), b.end());
}

inline testing_support::RunResult RunTicImport(const testing_support::ScratchDir& dir,
                                               const std::vector<std::string>& args,
                                               std::map<std::string, std::string> env = {}) {
  testing_support::RunOptions options;
  options.cwd = dir.path();
  options.env = std::move(env);
  return testing_support::run_program("ticimport", args, options);
}

// A scratch BBS with the current directory bbs and Tick's configuration at
// c/tick/tic.cfg, which defines the area NEWS: the options of a run there.
inline testing_support::RunOptions InBbsWithTickConfig(const testing_support::ScratchDir& dir) {
  dir.mkdir("bbs");
  dir.write("c/tick/tic.cfg", "AREA C:\\FILES NEWS\r\n");
  testing_support::RunOptions options;
  options.cwd = dir.at("bbs");
  return options;
}

// A TORVEL.TIC in dir that make_read_only made read-only in the host's way is
// left as it is, and the run fails with a line that says so.
inline void ExpectReadOnlyListKept(const testing_support::ScratchDir& dir,
                                   void (*make_read_only)(const std::string& path)) {
  dir.write("TIC.CFG", "AREA C:\\X ONLY\r\n");
  dir.write("TORVEL.TIC", "kept");
  make_read_only(dir.at("TORVEL.TIC"));
  const testing_support::RunResult r = RunTicImport(dir, {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kBannerOut);
  EXPECT_EQ(
      r.err,
      "ticimport: cannot write TORVEL.TIC: permission denied; TORVEL.TIC was left as it was\n");
  EXPECT_EQ(dir.read("TORVEL.TIC"), "kept");
}

}  // namespace ticimport
