// reqimport <Ok-FileName> [Stat]: appends the entries of an OK-file to TORVEL.OKF.
#include <string>
#include <vector>

#include "host/console.h"
#include "reqtools/okfile_import.h"

int main(int argc, char** argv) {
  console::init("reqimport");
  const std::vector<std::string> args(argv + 1, argv + argc);
  console::exit_program(reqtools::ReqImport(args));
}
