// The files of a small BBS for whole runs of the four programs: C: is c/ (the
// current directory c/BBS), D: is d/, and the task configuration record that
// whole-program tests give a BBS.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "common/counted_string.h"

// A task configuration record for whole-program tests: the log of the task
// and the excluded path, counters in brackets three digits wide, everything
// else zero.
inline std::string TaskConfigRecord(const std::string& log, const std::string& excluded = "") {
  std::string record(10240, '\0');
  auto* rec = reinterpret_cast<uint8_t*>(record.data());
  rec[0] = 4;
  CountedString<79>::store(rec, 162, excluded);
  CountedString<79>::store(rec, 482, log);
  rec[9021] = '[';
  rec[9022] = ']';
  rec[9028] = 3;
  return record;
}

namespace testing_support {

// The files of the small BBS, by their paths below the scratch directory.
inline const std::map<std::string, std::string>& SmallBbs() {
  static const std::map<std::string, std::string> files = {
      {"c/BBS/TORVEL.CFG", TaskConfigRecord("C:\\BBS\\TORVEL.LOG")},
      {"c/BBS/TORVEL.LOG", "+ 20 Jan 10:02:40 TORVEL Sent-Z D:\\FILES\\ARC.EXE\r\n"},
      {"d/FILES/FILES.BBS", "ARC.EXE The archiver\r\n"},
      {"c/BBS/LIST.OK", "c:\\files\\*.*\r\n"},
      {"c/BBS/TIC.CFG", "AREA C:\\FILES UTILS\r\n"},
  };
  return files;
}

}  // namespace testing_support
