// A reqimport run stopped with Ctrl-C part-way through a long OK-file, on a
// terminal or a console: the OK-file and what the stopped run must leave.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "reqtools/request_list.h"

namespace reqtools {

// An OK-file of the paths c:\l\1 to c:\l\<lines>, one a line.
inline std::string NumberedOkFile(int lines) {
  std::string okfile;
  for (int i = 1; i <= lines; ++i) okfile += "c:\\l\\" + std::to_string(i) + "\r\n";
  return okfile;
}

// The list holds whole records of the first lines in their order: at least
// as many as the screen showed (at least 100), fewer than all the lines.
inline void ExpectRecordsOfTheFirstLines(const std::string& list, size_t shown, size_t lines) {
  ASSERT_EQ(list.size() % 128, 0u);
  const size_t records = list.size() / 128;
  EXPECT_GE(shown, 100u);
  EXPECT_GE(records, shown);
  EXPECT_LT(records, lines);
  for (size_t i = 0; i < records; ++i) {
    const RequestRecord rec =
        DecodeRequestRecord(reinterpret_cast<const uint8_t*>(list.data() + i * 128));
    ASSERT_EQ(rec.FileSpec, "C:\\L\\" + std::to_string(i + 1));
  }
}

}  // namespace reqtools
