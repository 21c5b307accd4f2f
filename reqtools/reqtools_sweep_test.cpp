// reqimport and reqenlist (keys from a pipe) with each file call of a run
// failing in turn (an I/O error, and a full disk where the call writes):
// TORVEL.OKF keeps every record it had byte for byte, holds only whole
// records, and what was added is the start of what a clean run adds (of
// reqenlist: some of it, in order); a rerun adds what one clean run adds
// (reqimport) or what is missing (reqenlist).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/testing/call_sweep.h"
#include "reqtools/request_list.h"
#include "reqtools/test_request_bbs.h"

namespace reqtools {
namespace {

using testing_support::ScratchDir;

const char kList[] = "bbs/TORVEL.OKF";

// The records of a list, in order.
std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  for (size_t at = 0; at + kRecordSize <= list.size(); at += kRecordSize) {
    out.push_back(list.substr(at, kRecordSize));
  }
  return out;
}

// True when now is old with some of the records that clean adds to it
// behind, whole and in their order: all of the first of them
// (`in_a_row`), or any of them (reqenlist does not offer a candidate that
// it cannot look up in the list, and goes on with the next).
bool WholeList(const std::string& old, const std::string& now, const std::string& clean,
               bool in_a_row) {
  if (now.size() % kRecordSize != 0 || now.compare(0, old.size(), old) != 0) return false;
  const std::vector<std::string> added = Split(now.substr(old.size()));
  const std::vector<std::string> all = Split(clean.substr(old.size()));
  size_t at = 0;
  for (const std::string& record : added) {
    while (at < all.size() && all[at] != record && !in_a_row) ++at;
    if (at == all.size() || all[at] != record) return false;
    ++at;
  }
  return true;
}

struct Program {
  const char* name;
  std::vector<std::string> args;
  std::string keys;
  bool old_list;
};

const Program kPrograms[] = {
    {"reqimport", {"C:\\LIST.OK", "$3"}, "", true},
    {"reqimport", {"C:\\LIST.OK"}, "", false},
    {"reqenlist", {"C:\\FILES", "C:\\MORE"}, "aa", true},
};

void MakeBbs(const ScratchDir& dir, bool old_list) {
  MakeRequestBbs(dir,
                 old_list ? RequestRecords({"C:\\OLD\\ONE\\*.*", "C:\\FILES\\GAMES\\*.*"}) : "");
}

TEST(ReqToolsSweepTest, EachFileCallFailingKeepsTheListWhole) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(std::string(p.name) + (p.old_list ? " onto an old list" : " with no list yet"));
    const bool enlist = std::string(p.name) == "reqenlist";
    testing_support::CallSweep sweep;
    sweep.program = p.name;
    sweep.args = p.args;
    sweep.input = p.keys;
    sweep.cwd = "bbs";
    sweep.drives = {{"DOSDRIVE_C", "c"}};
    const bool old_list = p.old_list;
    sweep.make = [old_list](const ScratchDir& dir) { MakeBbs(dir, old_list); };
    sweep.whole = [enlist](const std::string& path, const std::string& old, const std::string& now,
                           const std::string& clean) {
      return path == kList ? WholeList(old, now, clean, !enlist) : now == old;
    };
    // reqimport appends every line of its OK-file each time; reqenlist adds
    // what is missing, so that the list holds the records of a clean run.
    std::string before;
    if (p.old_list) {
      ScratchDir probe;
      MakeBbs(probe, true);
      before = probe.read(kList);
    }
    sweep.rerun = [enlist, before](const std::string& path, const std::string& failed,
                                   const std::string& now, const std::string& clean) {
      if (path != kList) return now == clean;
      if (!enlist) return now == failed + clean.substr(before.size());
      std::vector<std::string> got = Split(now), want = Split(clean);
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      return now.compare(0, before.size(), before) == 0 && got == want;
    };
    EXPECT_GT(testing_support::RunCallSweep(sweep).calls, 10);
  }
}

}  // namespace
}  // namespace reqtools
