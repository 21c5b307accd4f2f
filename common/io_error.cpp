#include "common/io_error.h"

namespace io {
namespace {
int g_pending = kOk;
}

int io_result() {
  const int code = g_pending;
  g_pending = kOk;
  return code;
}

bool io_pending() { return g_pending != kOk; }

void set_io_error(int code) {
  if (g_pending == kOk) g_pending = code;
}

}  // namespace io
