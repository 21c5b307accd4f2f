// A file that a program cannot read or write, on Windows: held open by the
// test without sharing.
#include <windows.h>

#include <stdexcept>

#include "host/testing/bad_input.h"

namespace testing_support {

bool CanBlockFiles() {
  return true;
}

BlockedFile::BlockedFile(const ScratchDir& dir, const std::string& rel, RunOptions&, bool) {
  const HANDLE h = CreateFileA(dir.at(rel).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot block " + rel);
  handle_ = reinterpret_cast<intptr_t>(h);
}

BlockedFile::~BlockedFile() {
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace testing_support
