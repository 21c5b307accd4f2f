#include "tordlc/run.h"

#include "common/io_error.h"
#include "host/console.h"
#include "tordlc/globals.h"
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
  LoadTaskConfigs(args);  // shows the usage text and ends when nothing was accepted
  // One run at a time in a BBS, from the recovery of an interrupted run on.
  LockBbs();
  // An update that an interruption cut short is completed (or undone) before
  // the notepad is read, so that this run counts from where that one ended.
  std::string failed_file;
  io::forget_failure_reason();
  if (RecoverInterruptedRun(&failed_file) == Recovery::kFailed) {
    console::write_line("Can't complete the interrupted last run (" + failed_file +
                        ") - Program aborted!");
    console::restore_normal_colour();
    console::report_failure("cannot complete the interrupted last run at", failed_file);
    console::exit_program(1);
  }
  LoadNotepad();
  ShowLastRun();
  for (int slot = 1; slot <= kLogSlots && !LogSlots[slot - 1].empty(); ++slot) ScanLog(slot);
  // The new FILES.BBS lists and the notepad take effect together, so that a
  // failure leaves both as the previous run left them.
  RunUpdate update;
  std::string failed_write;
  // Each step's failure is told with its own reason, none of an earlier one.
  io::forget_failure_reason();
  if (!PrepareFileLists(update, &failed_write)) AbortRun(update, failed_write);
  io::forget_failure_reason();
  if (!CommitUpdates(update, PrepareNotepad, &failed_write)) AbortRun(update, failed_write);
  console::set_text_colour(15);
  console::write_line("Done!");
  console::restore_normal_colour();
  console::exit_program(LogReadFailed ? 1 : 0);
}
