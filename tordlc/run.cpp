#include "tordlc/run.h"

#include "common/io_error.h"
#include "host/console.h"
#include "tordlc/download_list.h"
#include "tordlc/log_scanner.h"
#include "tordlc/notepad.h"
#include "tordlc/task_config.h"
#include "tordlc/update.h"

void ShowBanner() {
  console::set_text_colour(15);
  console::write_line("Torvel Download Counter v 0.62\xE2");
  console::write_line("Rebuilt for modern hosts by the Torvel host tools project, free to use");
  console::write_line();
}

namespace {

// The end of a run that stops before its update: the line that says so on
// the screen and on standard error, exit code 1.
[[noreturn]] void StopRun(const std::string& line, std::string_view what, const std::string& file) {
  console::write_line(line + " - Program aborted!");
  console::restore_normal_colour();
  console::report_failure(what, file);
  console::exit_program(1);
}

[[noreturn]] void AbortRun(const RunUpdate& update, const std::string& failed_file) {
  console::write_line("Can't write " + failed_file + " - Program aborted!");
  if (update.LeftForNextRun) {
    console::write_line("The next run completes this run's update before it counts anything.");
  }
  console::restore_normal_colour();
  console::report_failure("cannot write", failed_file);
  console::exit_program(1);
}

}  // namespace

void RunDownloadCounter(const std::vector<std::string>& args) {
  console::init("tordlc");
  // A Ctrl-C must not cut a run short between its phases.
  console::set_break_check(false);
  ShowBanner();
  const TaskConfigs configs = LoadTaskConfigs(args);
  if (!configs.UnreadableFile.empty()) {
    StopRun("Can't read " + configs.UnreadableFile, "cannot read", configs.UnreadableFile);
  }
  if (configs.NextFreeSlot == 1) {
    ShowUsage(!args.empty());
    console::exit_program(0);
  }
  // One run at a time in a BBS, from the recovery of an interrupted run on.
  // The lock is held until the process ends, however it ends.
  dos::Lock bbs_lock;
  if (!LockBbs(bbs_lock)) {
    console::restore_normal_colour();
    console::exit_program(1);
  }
  // An update that an interruption cut short is completed (or undone) before
  // the notepad is read, so that this run counts from where that one ended.
  std::string failed_file;
  io::forget_failure_reason();
  if (RecoverInterruptedRun(&failed_file) == Recovery::kFailed) {
    StopRun("Can't complete the interrupted last run (" + failed_file + ")",
            "cannot complete the interrupted last run at", failed_file);
  }
  NotepadRecord notepad;
  if (!LoadNotepad(notepad)) {
    StopRun(std::string("Can't read ") + kNotepadName, "cannot read", kNotepadName);
  }
  // Where each slot's scan stopped last time, if the hint file belongs to
  // this notepad.
  ScanHints hints = LoadScanHints(notepad.Raw);
  ShowLastRun(notepad);
  DownloadList downloads;
  bool logs_read = true;  // a log that could not be read makes the exit code 1
  for (int slot = 1; slot <= kLogSlots && !configs.LogSlots[slot - 1].empty(); ++slot) {
    if (!ScanLog(slot, configs, notepad, downloads, {}, &hints[slot - 1])) logs_read = false;
  }
  // The new FILES.BBS lists and the notepad take effect together, so that a
  // failure leaves both as the previous run left them.
  RunUpdate update;
  std::string failed_write;
  // Each step's failure is told with its own reason, none of an earlier one.
  io::forget_failure_reason();
  if (!PrepareFileLists(update, downloads, configs.Settings, &failed_write)) {
    AbortRun(update, failed_write);
  }
  io::forget_failure_reason();
  // The tallies are on the screen while the commit waits for the disk.
  console::flush();
  if (!CommitUpdates(update, notepad, &failed_write, &hints)) AbortRun(update, failed_write);
  console::set_text_colour(15);
  console::write_line("Done!");
  console::restore_normal_colour();
  console::exit_program(logs_read ? 0 : 1);
}
