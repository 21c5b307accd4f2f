// The files of a small BBS for whole runs of the four programs: C: is c/ (the
// current directory c/BBS), D: is d/.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "common/counted_string.h"

namespace testing_support {

// A task configuration record that names its log.
inline std::string SmallBbsConfig(const std::string& log) {
  std::string record(10240, '\0');
  auto* rec = reinterpret_cast<uint8_t*>(record.data());
  rec[0] = 4;
  CountedString<79>::store(rec, 482, log);
  rec[9028] = 3;
  return record;
}

// Its files, by their paths below the scratch directory.
inline const std::map<std::string, std::string>& SmallBbs() {
  static const std::map<std::string, std::string> files = {
      {"c/BBS/TORVEL.CFG", SmallBbsConfig("C:\\BBS\\TORVEL.LOG")},
      {"c/BBS/TORVEL.LOG", "+ 20 Jan 10:02:40 TORVEL Sent-Z D:\\FILES\\ARC.EXE\r\n"},
      {"d/FILES/FILES.BBS", "ARC.EXE The archiver\r\n"},
      {"c/BBS/LIST.OK", "c:\\files\\*.*\r\n"},
      {"c/BBS/TIC.CFG", "AREA C:\\FILES UTILS\r\n"},
  };
  return files;
}

}  // namespace testing_support
