// reqenlist run as a process over a scratch tree mapped as drive C, with its
// keys from a pipe.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "reqtools/request_list.h"

namespace reqtools {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

inline std::string Record(const std::string& path) {
  const RecordBytes r = EncodeRequestRecord(BuildRequestRecord(0, "", path, ""));
  return std::string(r.begin(), r.end());
}

inline std::vector<std::string> Paths(const std::string& data) {
  std::vector<std::string> out;
  for (size_t at = 0; at + 128 <= data.size(); at += 128) {
    out.push_back(DecodeRequestRecord(reinterpret_cast<const uint8_t*>(data.data() + at)).FileSpec);
  }
  return out;
}

// The candidates that were prompted for, in order.
inline std::vector<std::string> Prompts(const std::string& out) {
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

}  // namespace reqtools
