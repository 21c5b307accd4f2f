// The download counter's program-wide records. All of them are zero (empty
// texts, zero numbers) when the program starts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Settings of the first accepted task configuration.
struct TaskSettings {
  std::string ExcludedPath;  // capacity 79; downloads logged by Torvel below it are not counted
  uint8_t FileListStyle = 0;
  char CounterLeftChar = 0;
  char CounterRightChar = 0;
  bool CounterForAllFiles = false;
  uint8_t CounterWidth = 0;
  bool CounterZeroFill = false;
};

constexpr int kLogSlots = 10;

// Log paths of the accepted configurations (capacity 79), slot 1 at index 0; a
// slot is free while its text is empty.
extern std::array<std::string, kLogSlots> LogSlots;
// The number (1 to 11) of the next free log slot.
extern uint8_t NextFreeSlot;
extern TaskSettings Settings;

// Puts every program-wide record back to its start state (tests).
void ResetGlobals();
