// The parts of the host file system that are the same on every host: the DOS
// codes and texts of its failures, the older answers over the status calls,
// and the file system in use.
#include "host/filesystem.h"

#include "host/paths.h"

namespace host {
namespace {

FileSystem* g_current = nullptr;

}  // namespace

int dos_code(Err err) {
  switch (err) {
    case Err::kOk:
      return 0;
    case Err::kNotFound:
      return 2;
    case Err::kPathNotFound:
      return 3;
    case Err::kAccessDenied:
    case Err::kIsDirectory:
    case Err::kNotRegular:
    case Err::kExists:
      return 5;
    case Err::kBadHandle:
      return 6;
    case Err::kNoSpace:
      return 101;
    case Err::kIo:
      return 100;
    case Err::kLocked:
      return 33;
  }
  return 100;
}

uint64_t FileSystem::file_system_id(const std::string& path) {
  FileStatus st;
  Err err = Err::kOk;
  return status(path, &st, &err) ? st.file_system : 0;
}

FileType FileSystem::type(const std::string& path) {
  FileStatus st;
  Err err = Err::kOk;
  return status(path, &st, &err) ? st.type : FileType::kNone;
}

bool FileSystem::is_link(const std::string& path) {
  FileStatus st;
  Err err = Err::kOk;
  return status(path, &st, &err) && st.is_link;
}

std::string FileSystem::current_dir() {
  std::string dir = "/";
  Err err = Err::kOk;
  current_dir(&dir, &err);
  return dir;
}

std::string FileSystem::identity(const std::string& path) {
  FileStatus st;
  Err err = Err::kOk;
  return status(path, &st, &err) ? st.identity : std::string();
}

std::string FileSystem::canonical(const std::string& path) {
  std::string out = path;
  Err err = Err::kOk;
  canonical(path, &out, &err);
  return out;
}

std::string_view reason_text(Err err) {
  switch (err) {
    case Err::kOk:
      return "";
    case Err::kNotFound:
      return "no such file or directory";
    case Err::kPathNotFound:
      return "path not found";
    case Err::kAccessDenied:
      return "permission denied";
    case Err::kIsDirectory:
      return "is a directory";
    case Err::kNotRegular:
      return "not a regular file";
    case Err::kExists:
      return "a file of that name exists";
    case Err::kNoSpace:
      return "no space left on the disk";
    case Err::kBadHandle:
      return "bad file handle";
    case Err::kIo:
      return "input/output error";
    case Err::kLocked:
      return "another run holds its lock";
  }
  return "input/output error";
}

FileSystem& filesystem() {
  return g_current != nullptr ? *g_current : real_filesystem();
}

void set_filesystem(FileSystem* fs) {
  g_current = fs;
  reset_path_resolver();
}

}  // namespace host
