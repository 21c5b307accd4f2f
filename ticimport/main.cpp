// ticimport: converts the AREA definitions of Tick's TIC.CFG into TORVEL.TIC.
#include <string>
#include <vector>

#include "host/console.h"
#include "ticimport/tic_import.h"

int main(int argc, char** argv) {
  console::init("ticimport");
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ticimport::RunOutcome outcome = ticimport::TicImport(args);
  if (!outcome.Failure.empty()) console::fatal(outcome.Failure);
  console::exit_program(outcome.ExitCode);
}
