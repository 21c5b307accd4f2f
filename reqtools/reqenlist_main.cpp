// reqenlist <Path> ...: offers the subdirectories of each path for TORVEL.OKF.
#include <string>
#include <vector>

#include "host/console.h"
#include "reqtools/enlist.h"

int main(int argc, char** argv) {
  console::init("reqenlist");
  const std::vector<std::string> args(argv + 1, argv + argc);
  console::exit_program(reqtools::ReqEnlist(args));
}
