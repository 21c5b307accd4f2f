// A scratch directory on the real host, removed with everything in it when
// the object goes.
#pragma once

#include <map>
#include <string>

namespace testing_support {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + rel
  std::string at(const std::string& rel) const;
  // Writes bytes to rel, making the directories in front of it.
  void write(const std::string& rel, const std::string& bytes) const;
  void mkdir(const std::string& rel) const;
  // The bytes of rel; "" when it cannot be read.
  std::string read(const std::string& rel) const;
  bool exists(const std::string& rel) const;
  // Everything below the directory by its path below it, with "/" between
  // names on every host: a file's bytes, or "<dir>" for a directory.
  std::map<std::string, std::string> files() const;

 private:
  std::string path_;
};

// Reads a whole host file ("" when it cannot be read).
std::string read_file(const std::string& path);

// The owner, group and mode (octal) of the file at path, links followed, as
// "1000:1000 640"; "" when it cannot be looked at.
std::string owner_and_mode(const std::string& path);
// Gives the file at path that owner, group and mode; false when the host
// refuses (only root may give a file away).
bool set_owner_and_mode(const std::string& path, unsigned owner, unsigned group, unsigned mode);

}  // namespace testing_support
