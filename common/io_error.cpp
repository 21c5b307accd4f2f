#include "common/io_error.h"

#include <string>

namespace io {
namespace {
int g_pending = kOk;
std::string g_reason;
int g_reason_code = kOk;  // the code that g_reason was given with
}  // namespace

int io_result() {
  const int code = g_pending;
  g_pending = kOk;
  return code;
}

bool io_pending() {
  return g_pending != kOk;
}

// A code set again after its failure was read (kept while files were
// closed or removed) keeps that failure's reason.
void set_io_error(int code) {
  if (g_pending != kOk || code == kOk) return;
  if (code == g_reason_code && !g_reason.empty()) {
    g_pending = code;
    return;
  }
  set_io_error(code, code_text(code));
}

void set_io_error(int code, std::string_view reason) {
  if (g_pending != kOk || code == kOk) return;
  g_pending = code;
  g_reason.assign(reason);
  g_reason_code = code;
}

std::string_view failure_reason() {
  return g_reason;
}

void forget_failure_reason() {
  g_reason.clear();
  g_reason_code = kOk;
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
      return "input/output error";
    case kDiskWriteError:
      return "no space left on the disk";
    case kFileNotOpen:
      return "file not open";
  }
  return "unknown error";
}

}  // namespace io
