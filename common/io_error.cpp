#include "common/io_error.h"

#include <string>

namespace io {
namespace {
int g_pending = kOk;
std::string g_reason;
}  // namespace

int io_result() {
  const int code = g_pending;
  g_pending = kOk;
  return code;
}

bool io_pending() {
  return g_pending != kOk;
}

void set_io_error(int code) {
  set_io_error(code, code_text(code));
}

void set_io_error(int code, std::string_view reason) {
  if (g_pending != kOk || code == kOk) return;
  g_pending = code;
  g_reason.assign(reason);
}

std::string_view failure_reason() {
  return g_reason;
}

std::string_view code_text(int code) {
  switch (code) {
    case kOk:
      return "";
    case kFileNotFound:
      return "file not found";
    case kPathNotFound:
      return "path not found";
    case kAccessDenied:
      return "access denied";
    case kInvalidHandle:
      return "invalid handle";
    case kLockViolation:
      return "lock violation";
    case kDiskReadError:
      return "read error";
    case kDiskWriteError:
      return "write error";
    case kFileNotOpen:
      return "file not open";
  }
  return "unknown error";
}

}  // namespace io
