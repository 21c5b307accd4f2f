// Area lists for the tests: records of given areas, and a list the BBS left.
#pragma once

#include <string>
#include <vector>

#include "ticimport/tic_area.h"

namespace ticimport {

inline std::string Records(const std::vector<TicAreaRecord>& areas) {
  std::string out;
  for (const TicAreaRecord& a : areas) {
    const RecordBytes b = EncodeTicArea(a);
    out.append(b.begin(), b.end());
  }
  return out;
}

// Three records the BBS could have left, reserved bytes included.
inline std::string OldList() {
  return std::string(3 * kRecordSize, '\x55');
}

}  // namespace ticimport
