// The pending I/O error code: one program-wide code that a failed file
// operation sets. Reading it (io_result) returns and clears it. While a code is
// pending, file operations and console writes do nothing.
#pragma once

#include <string_view>

namespace io {

// DOS error numbers used by the file layer.
enum Code : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kLockViolation = 33,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
};

// Returns the pending code and clears it to 0.
int io_result();
// True while a code is pending (does not clear it).
bool io_pending();
// Sets the pending code unless one is pending already (the first failure wins).
// The reason is a short text for a person, as the host tells why the call
// failed ("no such file or directory"); without one, the code's own text.
void set_io_error(int code);
void set_io_error(int code, std::string_view reason);
// The reason of the failure that set the code pending now, or the last one
// pending before; io_result() does not clear it. "" before any failure and
// after forget_failure_reason().
std::string_view failure_reason();
// Before a step whose failure is reported: older failures give no reason.
void forget_failure_reason();
// The text of a DOS error code ("file not found" for 2).
std::string_view code_text(int code);

}  // namespace io
