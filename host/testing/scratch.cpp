#include "host/testing/scratch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/torvel-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a scratch directory");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::at(const std::string& rel) const {
  return path_ + "/" + rel;
}

void ScratchDir::write(const std::string& rel, const std::string& bytes) const {
  const std::filesystem::path p = at(rel);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

void ScratchDir::mkdir(const std::string& rel) const {
  std::filesystem::create_directories(at(rel));
}

std::string ScratchDir::read(const std::string& rel) const {
  return read_file(at(rel));
}

std::map<std::string, std::string> ScratchDir::files() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
    const std::string rel = entry.path().lexically_relative(path_).string();
    files[rel] = entry.is_directory() ? "<dir>" : read(rel);
  }
  return files;
}

bool ScratchDir::exists(const std::string& rel) const {
  struct stat st;
  return lstat(at(rel).c_str(), &st) == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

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
