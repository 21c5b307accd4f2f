// The scratch BBS of tordlc's crash tests, its runs killed just before each
// change (host/fault_layer.h), and the checks after a kill and its rerun.
//
// TORVEL_CRASH_KILLS sets how many kill points are tried (testing_support::
// kill_points).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "host/testing/process.h"
#include "host/testing/scratch.h"
#include "host/testing/small_bbs.h"
#include "tordlc/test_hints.h"

namespace tordlc_crash {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

using Files = std::map<std::string, std::string>;  // path below the BBS -> bytes

constexpr char kNotepadRel[] = "c/BBS/TORDLC.DAT";
constexpr char kHintsRel[] = "c/BBS/TORDLC.HNT";

// A BBS after one run, with new downloads in both logs for every area; each
// area's list has `lines` file lines besides the three that are downloaded.
class TordlcCrashTest : public ::testing::Test {
 protected:
  void MakeBbs(const ScratchDir& dir) const {
    dir.write("c/BBS/TORVEL.CFG", TaskConfigRecord("C:\\BBS\\TORVEL.LOG"));
    dir.write("c/BBS/TORVEL01.CFG", TaskConfigRecord("C:\\BBS\\OPUS.LOG"));
    std::string torvel, opus, more;
    for (int i = 0; i < lines; ++i) more += "F" + std::to_string(i) + ".ZIP  Another file\r\n";
    for (const std::string& a : areas) {
      dir.write("d/FILES/" + a + "/FILES.BBS",
                "ONE.ZIP  [  4] First file\r\nTWO.ZIP Second file\r\n; a comment\r\n" + more +
                    "THREE.ZIP    Third file\r\n");
      torvel += "+ 20 Jan 10:02:40 TORVEL Sent-Z D:\\FILES\\" + a + "\\ONE.ZIP\r\n";
      opus += "= 20 Jan 11:15:40 OPUS DL-Z D:\\FILES\\" + a + "\\TWO.ZIP\n";
    }
    dir.write("c/BBS/TORVEL.LOG", torvel);
    dir.write("c/BBS/OPUS.LOG", opus);
    ASSERT_EQ(Tordlc(dir).exit_code, 0);
    if (linked) {
      LinkTo(dir, "d/FILES/" + areas.front() + "/FILES.BBS", "d/LISTS/FIRST.BBS");
      LinkTo(dir, "c/BBS/TORDLC.DAT", "c/STATE/TORDLC.DAT");
    }
    for (const std::string& a : areas) {
      torvel += "+ 21 Jan 08:01:10 TORVEL Sent-Z D:\\FILES\\" + a + "\\THREE.ZIP\r\n";
      torvel += "+ 21 Jan 08:02:10 TORVEL Sent-Z D:\\FILES\\" + a + "\\ONE.ZIP\r\n";
      opus += "= 21 Jan 09:12:00 OPUS DL-Z d:\\files\\" + a + "\\two.zip\n";
    }
    dir.write("c/BBS/TORVEL.LOG", torvel);
    dir.write("c/BBS/OPUS.LOG", opus);
  }

  // Moves the file at rel to target and leaves a symbolic link to it at rel.
  static void LinkTo(const ScratchDir& dir, const std::string& rel, const std::string& target) {
    dir.write(target, dir.read(rel));
    std::filesystem::remove(dir.at(rel));
    std::filesystem::create_symlink(dir.at(target), dir.at(rel));
  }

  // Kills a run before each of its changes (kill_points); every file must be
  // whole after each kill and the rerun must leave one clean run's files.
  void KillBeforeEachChange() {
    const long changes = CleanRun();
    ASSERT_GT(changes, 20);
    const std::vector<long> kills = testing_support::kill_points(changes);
    long exactly_once = 0;
    for (const long at : kills) {
      SCOPED_TRACE("killed before change " + std::to_string(at) + " of " + std::to_string(changes));
      ScratchDir dir;
      MakeBbs(dir);
      const Files before = dir.files();
      const RunResult killed = testing_support::run_killed_at("tordlc", kTasks, Options(dir), at);
      EXPECT_EQ(killed.exit_code, -1) << "not killed: " << killed.out;
      if (CheckKilledThenRerun(dir, before)) ++exactly_once;
      const std::string first_list = "d/FILES/" + areas.front() + "/FILES.BBS";
      for (const std::string& rel : {first_list, std::string(kNotepadRel)}) {
        EXPECT_EQ(std::filesystem::is_symlink(std::filesystem::symlink_status(dir.at(rel))), linked)
            << rel;
      }
    }
    std::cout << "tordlc" << (linked ? " (a list and the notepad through links)" : "") << ": "
              << changes << " changes in a run; " << kills.size()
              << " kills, all files whole after each; exactly-once after " << exactly_once
              << "; the rerun completed a committed update after " << completed_by_rerun << "\n";
    EXPECT_EQ(exactly_once, static_cast<long>(kills.size()));
  }

  // The files of one clean run of the BBS; the changes it makes to files.
  long CleanRun() {
    ScratchDir clean;
    MakeBbs(clean);
    RunResult counted;
    const long changes = testing_support::count_changes("tordlc", kTasks, Options(clean), &counted);
    EXPECT_EQ(counted.exit_code, 0) << counted.out << counted.err;
    after = clean.files();
    EXPECT_EQ(after.count("c/BBS/TORDLC.JNL"), 0u);
    EXPECT_EQ(after.at("d/FILES/" + areas.front() + "/FILES.BBS").substr(0, 68),
              "ONE.ZIP      [  6] First file\r\nTWO.ZIP      [  2] Second file\r\n; a c");
    return changes;
  }

  // After a killed run over dir (which held `before`): every list and the
  // notepad whole, old or new. Then a rerun: true when it leaves exactly the
  // files of one clean run.
  bool CheckKilledThenRerun(const ScratchDir& dir, const Files& before) {
    const Files now = dir.files();
    for (const auto& [path, bytes] : before) {
      if (path.find("FILES.BBS") == std::string::npos) continue;
      EXPECT_TRUE(now.count(path) && (now.at(path) == bytes || now.at(path) == after.at(path)))
          << path << " is neither the old nor the new list";
    }
    const std::string notepad = now.count(kNotepadRel) ? now.at(kNotepadRel) : "";
    EXPECT_TRUE(notepad == before.at(kNotepadRel) ||
                Stamps(notepad) == Stamps(after.at(kNotepadRel)))
        << "the notepad is neither the old nor the new one";
    const std::string hints = now.count(kHintsRel) ? now.at(kHintsRel) : "";
    EXPECT_TRUE(hints == before.at(kHintsRel) ||
                HintEntries(hints) == HintEntries(after.at(kHintsRel)))
        << "the hint file is neither the old nor the new one";
    // Left for the rerun to complete, the two may still be of two runs.
    if (!now.count("c/BBS/TORDLC.JNL")) {
      EXPECT_TRUE(HintsBelongTo(hints, notepad)) << "the hint file is not the notepad's";
    }

    const RunResult rerun = Tordlc(dir);
    EXPECT_EQ(rerun.exit_code, 0) << rerun.out << rerun.err;
    if (rerun.out.find("Completing the update of the interrupted last run") != std::string::npos) {
      ++completed_by_rerun;
    }
    const Files result = dir.files();
    bool same = result.size() == after.size();
    EXPECT_TRUE(HintsBelongTo(result.count(kHintsRel) ? result.at(kHintsRel) : "",
                              result.count(kNotepadRel) ? result.at(kNotepadRel) : ""))
        << "after the rerun the hint file is not the notepad's";
    for (const auto& [path, bytes] : after) {
      // The notepad, also where its link leads, and the hint file.
      const bool stamp = path.ends_with("/TORDLC.DAT");
      const bool hint = path == kHintsRel;
      const bool equal =
          result.count(path) && (stamp  ? Stamps(result.at(path)) == Stamps(bytes)
                                 : hint ? HintEntries(result.at(path)) == HintEntries(bytes)
                                        : result.at(path) == bytes);
      EXPECT_TRUE(equal) << path << " differs from one clean run's";
      same = same && equal;
    }
    for (const auto& entry : result) {
      EXPECT_TRUE(after.count(entry.first)) << "left behind: " << entry.first;
    }
    return same;
  }

  // The notepad without its first stamp (the start of the run, which differs
  // from run to run).
  static std::string Stamps(const std::string& notepad) {
    return notepad.size() == 1024 ? notepad.substr(4) : "size " + std::to_string(notepad.size());
  }

  static RunOptions Options(const ScratchDir& dir) {
    RunOptions options;
    options.cwd = dir.at("c/BBS");
    options.env = {{"DOSDRIVE_C", dir.at("c")}, {"DOSDRIVE_D", dir.at("d")}};
    return options;
  }

  static RunResult Tordlc(const ScratchDir& dir, const RunOptions* options = nullptr) {
    return testing_support::run_program("tordlc", kTasks, options ? *options : Options(dir));
  }

  static inline const std::vector<std::string> kTasks = {"00", "01"};
  std::vector<std::string> areas = {"UTIL", "GAMES", "TEXT", "MUSIC", "PICS"};
  int lines = 0;
  bool linked = false;  // the first area's list and the notepad are links
  Files after;
  long completed_by_rerun = 0;
};

}  // namespace tordlc_crash
