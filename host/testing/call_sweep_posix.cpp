// The call sweeps' marks on a POSIX host: owner, group and mode.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/testing/call_sweep.h"

namespace testing_support {

std::string HostMarks(const std::filesystem::path& path) {
  struct stat st {};
  // lstat looks at a symbolic link itself and not at its target, so a link shows its own marks.
  if (lstat(path.c_str(), &st) != 0) return std::string("cannot look: ") + std::strerror(errno);
  char text[64];
  // The mask drops the file type and keeps the permission, set-id and sticky bits: st_mode 0100640
  // is shown as 0640.
  std::snprintf(text, sizeof text, "%u:%u %04o", static_cast<unsigned>(st.st_uid),
                static_cast<unsigned>(st.st_gid), static_cast<unsigned>(st.st_mode & 07777));
  return text;
}

void MarkForSweep(const ScratchDir& dir) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    // A directory changes only its owner and group and keeps its mode. Changing the owner normally
    // takes root's rights, without which the throw below ends the marking.
    const bool given = lchown(e.path().c_str(), 1000, 1000) == 0 &&
                       (!e.is_regular_file() || chmod(e.path().c_str(), 0640) == 0);
    if (!given) throw std::runtime_error("cannot give " + e.path().string() + " to 1000:1000");
  }
}

}  // namespace testing_support
