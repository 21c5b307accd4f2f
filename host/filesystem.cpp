// The parts of the host file system that are the same on every host: the DOS
// codes and texts of its failures, and the file system in use.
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
