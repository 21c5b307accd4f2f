// The BBS's task configurations TORVEL.CFG and TORVELnn.CFG: the log of each
// task named on the command line fills the next log slot, and the first
// accepted configuration gives the program-wide settings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The fields of the 10240-byte configuration record that the counter reads;
// those of the first accepted configuration are the run's settings.
struct ConfigRecord {
  uint8_t ConfigVersion = 0;
  std::string ExcludedPath;  // capacity 79
  std::string LogFileName;   // capacity 79
  uint8_t FileListStyle = 0;
  char CounterLeftChar = 0;
  char CounterRightChar = 0;
  bool CounterForAllFiles = false;
  uint8_t CounterWidth = 0;
  bool CounterZeroFill = false;
};

constexpr size_t kConfigRecordSize = 10240;
// The only format version accepted.
constexpr uint8_t kConfigVersion = 4;

// Decodes the fields from a record of kConfigRecordSize bytes.
ConfigRecord DecodeConfigRecord(const uint8_t* rec);
// A record of kConfigRecordSize bytes holding the fields at their offsets and
// zeros everywhere else (test data and sample configurations).
std::string EncodeConfigRecord(const ConfigRecord& config);

// The file of a task argument: "00" is TORVEL.CFG, anything else is "TORVEL"
// + the argument as typed + ".CFG".
std::string ConfigFileName(std::string_view task);

constexpr int kLogSlots = 10;

// The task configurations of a run.
struct TaskConfigs {
  // Log paths of the accepted configurations (capacity 79), slot 1 at index
  // 0; a slot is free while its text is empty.
  std::array<std::string, kLogSlots> LogSlots;
  uint8_t NextFreeSlot = 1;  // the number (1 to 11) of the next free log slot
  ConfigRecord Settings;     // the settings of the first accepted configuration
  // A configuration that is there but could not be read ("" when none): the
  // run must stop, since skipping it would give its log slot, and so its
  // resume stamp, to the next task. Reading ends at it.
  std::string UnreadableFile;
};

// Reads the configuration of every argument in order, fills the log slots and
// the settings, and writes a message for each file that is refused. No
// configuration was accepted when NextFreeSlot is still 1.
TaskConfigs LoadTaskConfigs(const std::vector<std::string>& args);
// Writes the usage text in yellow (after an empty line when arguments were
// given) and restores the console's normal colour; the run ends with exit
// code 0.
void ShowUsage(bool arguments_given);
