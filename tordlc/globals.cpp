/*
 * Defines the program-wide records with their start values, and caps the worker threads.
 */
#include "tordlc/globals.h"

#include <algorithm>

#include "host/cpus.h"

std::array<std::string, kLogSlots> LogSlots;
uint8_t NextFreeSlot = 1;
ConfigRecord Settings;
NotepadRecord Notepad;
bool LogReadFailed = false;

void ResetGlobals() {
  LogSlots = {};
  NextFreeSlot = 1;
  Settings = ConfigRecord{};
  Notepad = NotepadRecord{};
  LogReadFailed = false;
}

size_t SpareWorkerThreads() {
  const size_t cores = host::usable_processors();
  // Without the first test, one processor would wrap the unsigned cores - 2 and give 6.
  return cores < 3 ? 0 : std::min<size_t>(cores - 2, 6);
}
