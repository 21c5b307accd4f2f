// Owner, group and mode of scratch files on a POSIX host.
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "host/testing/scratch.h"

namespace testing_support {

std::string owner_and_mode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  std::ostringstream out;
  out << st.st_uid << ":" << st.st_gid << " " << std::oct << (st.st_mode & 07777);
  return out.str();
}

bool set_owner_and_mode(const std::string& path, unsigned owner, unsigned group, unsigned mode) {
  return ::chown(path.c_str(), owner, group) == 0 && ::chmod(path.c_str(), mode) == 0;
}

}  // namespace testing_support
