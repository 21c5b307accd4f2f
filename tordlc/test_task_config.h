// A task configuration record for whole-program tests: the log of the task,
// counters in brackets three digits wide, everything else zero.
#pragma once

#include <cstdint>
#include <string>

#include "common/counted_string.h"

inline std::string TaskConfigRecord(const std::string& log) {
  std::string record(10240, '\0');
  auto* rec = reinterpret_cast<uint8_t*>(record.data());
  rec[0] = 4;
  CountedString<79>::store(rec, 482, log);
  rec[9021] = '[';
  rec[9022] = ']';
  rec[9028] = 3;
  return record;
}
