// The download counter's program-wide records. All of them are zero (empty
// texts, zero numbers) when the program starts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tordlc/notepad.h"
#include "tordlc/task_config.h"

// Log paths of the accepted configurations (capacity 79), slot 1 at index 0; a
// slot is free while its text is empty.
extern std::array<std::string, kLogSlots> LogSlots;
// The number (1 to 11) of the next free log slot.
extern uint8_t NextFreeSlot;
// The settings of the first accepted task configuration (its record).
extern ConfigRecord Settings;

extern NotepadRecord Notepad;

// A log could not be read to its end: the run ends with exit code 1.
extern bool LogReadFailed;

// Puts every program-wide record back to its start state (tests).
void ResetGlobals();

// How many worker threads a phase may start beside the program's own: the
// processors this process may use less two, at most six; none with fewer than
// three.
size_t SpareWorkerThreads();
