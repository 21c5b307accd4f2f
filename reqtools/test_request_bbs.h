// The BBS of the whole-program tests of reqimport and reqenlist: drive C with
// file areas and an OK-file C:\LIST.OK, and bbs/ (the current directory)
// holding the request list.
#pragma once

#include <string>
#include <vector>

#include "host/testing/scratch.h"
#include "reqtools/request_list.h"

namespace reqtools {

// Status-0 records of the paths, as reqenlist makes them.
inline std::string RequestRecords(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& path : paths) {
    const RecordBytes r = EncodeRequestRecord(BuildRequestRecord(0, "", path, ""));
    out.append(r.begin(), r.end());
  }
  return out;
}

// The areas, the OK-file and, unless list is empty, bbs/TORVEL.OKF with list.
inline void MakeRequestBbs(const testing_support::ScratchDir& dir, const std::string& list) {
  for (const char* d : {"c/FILES/UTIL", "c/FILES/GAMES", "c/FILES/NEWS", "c/FILES/TEXT", "c/MORE/A",
                        "c/MORE/B", "c/MORE/C", "bbs"}) {
    dir.mkdir(d);
  }
  dir.write("c/LIST.OK",
            "; requestable\r\n@util c:\\files\\util\\*.* !secret\r\nc:\\files\\news\\*.zip\r\n"
            "@games c:\\files\\games\\*.*\r\nc:\\more\\a\\*.*\r\n!pw c:\\more\\b\\*.*\r\n"
            "c:\\more\\c\\readme.txt\r\n");
  if (!list.empty()) dir.write("bbs/TORVEL.OKF", list);
}

}  // namespace reqtools
