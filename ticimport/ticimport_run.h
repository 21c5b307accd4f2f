// The built ticimport run in a scratch directory, for the whole-program tests.
#pragma once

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

}  // namespace ticimport
