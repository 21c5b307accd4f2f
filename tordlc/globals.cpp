#include "tordlc/globals.h"

std::array<std::string, kLogSlots> LogSlots;
uint8_t NextFreeSlot = 1;
TaskSettings Settings;
NotepadRecord Notepad;

void ResetGlobals() {
  LogSlots = {};
  NextFreeSlot = 1;
  Settings = TaskSettings{};
  Notepad = NotepadRecord{};
}
