// The call sweeps' marks on Windows: the attributes that a replacement takes
// over from the file it replaces (read-only, hidden, system, archive).
#include <windows.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "host/testing/call_sweep.h"

namespace testing_support {

std::string HostMarks(const std::filesystem::path& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  // This check must come first: the invalid value has every bit set and would otherwise read as "A
  // S H R".
  if (a == INVALID_FILE_ATTRIBUTES) return "cannot look: error " + std::to_string(GetLastError());
  std::string marks;
  static constexpr std::pair<DWORD, const char*> kLetters[] = {{FILE_ATTRIBUTE_ARCHIVE, "A"},
                                                               {FILE_ATTRIBUTE_SYSTEM, "S"},
                                                               {FILE_ATTRIBUTE_HIDDEN, "H"},
                                                               {FILE_ATTRIBUTE_READONLY, "R"}};
  // The table's order fixes the order of the letters, so equal attributes give equal text: 0x23
  // gives "A H R". Other bits, such as the directory one, are left out, and an entry with none of
  // the four gives an empty text.
  for (const auto& [bit, letter] : kLetters) {
    if ((a & bit) != 0) marks += marks.empty() ? letter : std::string(" ") + letter;
  }
  return marks;
}

void MarkForSweep(const ScratchDir& dir) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (!e.is_regular_file()) continue;
    const DWORD a = GetFileAttributesW(e.path().c_str());
    // SetFileAttributesW replaces the whole set, so the old bits are passed along with the hidden
    // one: 0x20 becomes 0x22.
    if (a == INVALID_FILE_ATTRIBUTES ||
        !SetFileAttributesW(e.path().c_str(), a | FILE_ATTRIBUTE_HIDDEN)) {
      throw std::runtime_error("cannot mark " + e.path().string() + " hidden");
    }
  }
}

}  // namespace testing_support
