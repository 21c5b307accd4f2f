// The task configuration of the whole-program tests of tordlc: one log and
// the counter field "[nnn]".
#pragma once

#include <string>

#include "tordlc/task_config.h"

inline std::string CountingConfig(const std::string& log) {
  ConfigRecord c;
  c.ConfigVersion = kConfigVersion;
  c.LogFileName = log;
  c.CounterLeftChar = '[';
  c.CounterRightChar = ']';
  c.CounterWidth = 3;
  return EncodeConfigRecord(c);
}
