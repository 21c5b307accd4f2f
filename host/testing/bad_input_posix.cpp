// A file that a program cannot read or write, on a POSIX host: no permissions,
// and the program run as an unprivileged user.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "host/testing/bad_input.h"
#include "host/testing/unprivileged_posix.h"

namespace testing_support {

constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Changing to another user takes root, so setpriv alone is not enough.
bool CanRunUnprivileged() {
  return geteuid() == 0 && access(kSetpriv, X_OK) == 0;
}

void RunUnprivileged(const ScratchDir& dir, RunOptions& options) {
  // The iterator below yields what is in the tree but not its root, which therefore needs a chmod
  // of its own.
  chmod(dir.path().c_str(), 0777);
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    struct stat st;
    // Mode 0 is a file that BlockedFile has just shut; a chmod here would open it again.
    // BlockedFile must therefore set that mode before it calls this.
    if (lstat(e.path().c_str(), &st) != 0 || (st.st_mode & 0777) == 0) continue;
    chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
  }
  options.launcher = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
}

bool CanBlockFiles() {
  return CanRunUnprivileged();
}

BlockedFile::BlockedFile(const ScratchDir& dir, const std::string& rel, RunOptions& options,
                         bool runner_owns_tree) {
  if (chmod(dir.at(rel).c_str(), 0) != 0) throw std::runtime_error("cannot block " + rel);
  RunUnprivileged(dir, options);
  if (!runner_owns_tree) return;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    // lchown changes a link itself, not its target. The blocked file keeps mode 0, which bars its
    // new owner from opening it too.
    if (lchown(e.path().c_str(), 65534, 65534) != 0) {
      throw std::runtime_error("cannot give away " + e.path().string());
    }
  }
}

BlockedFile::~BlockedFile() = default;

}  // namespace testing_support
