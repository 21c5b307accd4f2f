// The terminal in use: the process's own unless a test installed another.
#include "host/terminal.h"

namespace host {
namespace {

Terminal* g_terminal = nullptr;

}  // namespace

Terminal& terminal() {
  return g_terminal != nullptr ? *g_terminal : real_terminal();
}

void set_terminal(Terminal* t) {
  g_terminal = t;
}

}  // namespace host
