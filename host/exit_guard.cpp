#include "host/exit_guard.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "host/filesystem.h"

namespace host {
namespace {

std::vector<ExitGuard*>& guards() {
  static std::vector<ExitGuard*> list;
  return list;
}

}  // namespace

ExitGuard::ExitGuard(std::function<void()> action) : action_(std::move(action)) {
  // The list and the real file layer are made before the hook is registered:
  // objects made after it would be destroyed before it runs.
  guards();
  static const bool hooked = (real_filesystem(), std::atexit(run_exit_guards) == 0);
  (void)hooked;
  guards().push_back(this);
}

ExitGuard::~ExitGuard() {
  std::vector<ExitGuard*>& list = guards();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void run_exit_guards() {
  std::vector<ExitGuard*>& list = guards();
  while (!list.empty()) {
    ExitGuard* guard = list.back();
    list.pop_back();
    guard->action_();
  }
}

}  // namespace host
