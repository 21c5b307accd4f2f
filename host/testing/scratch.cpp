#include "host/testing/scratch.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_support {

// A new directory of the process's own in the host's directory for temporary
// files (TMPDIR on POSIX, TEMP on Windows), open to its owner only.
ScratchDir::ScratchDir() {
  const std::filesystem::path tmp = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path dir = tmp / ("torvel-test-" + std::to_string(random()));
    std::error_code ec;
    if (!std::filesystem::create_directory(dir, ec)) continue;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    if (ec) break;
    path_ = dir.string();
    return;
  }
  throw std::runtime_error("cannot make a scratch directory");
}

ScratchDir::~ScratchDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // What a test made read-only is made writable again first: Windows removes
  // no file that has the read-only attribute. Links are left as they are, so
  // that nothing outside the directory changes.
  for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (!it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
  }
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
    const std::string rel = entry.path().lexically_relative(path_).generic_string();
    files[rel] = entry.is_directory() ? "<dir>" : read(rel);
  }
  return files;
}

bool ScratchDir::exists(const std::string& rel) const {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(at(rel), ec));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace testing_support
