/*
 * Turns the task arguments into log slots and program settings. Each argument is mapped to a file
 * name, one whole record is read from that file and decoded by fixed offsets, and an accepted
 * record fills the next slot; the first one also supplies the settings. A refused file costs only
 * its own argument, while an I/O error ends the loading at once. The encoder writes the same
 * offsets back, so the two functions must change together.
 */
#include "tordlc/task_config.h"

#include <vector>

#include "common/counted_string.h"
#include "common/io_error.h"
#include "common/le.h"
#include "host/console.h"
#include "host/dos.h"

namespace {

// Offsets of the fields in the record.
constexpr size_t kVersionAt = 0;
// A path field takes 80 bytes, a length byte and 79 characters, so this one covers 162 to 241.
constexpr size_t kExcludedPathAt = 162;
constexpr size_t kLogFileNameAt = 482;
constexpr size_t kFileListStyleAt = 3107;
constexpr size_t kCounterLeftCharAt = 9021;
constexpr size_t kCounterRightCharAt = 9022;
constexpr size_t kCounterForAllFilesAt = 9024;
constexpr size_t kCounterWidthAt = 9028;
constexpr size_t kCounterZeroFillAt = 9029;

using PathField = CountedString<79>;

enum class ConfigStatus { kAccepted, kNotFound, kTooShort, kWrongVersion, kUnreadable };

// Reads the record of one configuration file. A file that is missing or cannot
// be opened for reading and writing counts as not found; a file shorter than
// one record is damaged (its fields have no defined value) and is refused. A
// file that is there but fails to open or read with an I/O error is
// unreadable: skipping it would give its log slot, and so its resume stamp,
// to the next task.
ConfigStatus ReadConfigFile(const std::string& name, ConfigRecord* config) {
  // The pending I/O code is fetched after each step, so no failure here is left over for a later,
  // unrelated check. A file that did not open although no code is pending counts as not found. So
  // does one refused with access denied, for instance a read-only file, because the open asks for
  // writing too.
  dos::File f;
  const bool opened = dos::open_file(f, name, dos::kReadWrite);
  const int code = io::io_result();
  if (code != 0 || !opened) {
    dos::tell_if_not_regular(name);
    const bool absent = code == io::kFileNotFound || code == io::kPathNotFound ||
                        code == io::kAccessDenied || code == 0;
    return absent ? ConfigStatus::kNotFound : ConfigStatus::kUnreadable;
  }
  std::vector<uint8_t> rec(kConfigRecordSize, 0);
  const uint64_t size = dos::file_size(f);
  const bool sized = io::io_result() == 0;
  // The short circuit keeps a file of unknown or insufficient size from being read. The results
  // are told apart only after the file is closed, so every path past the open releases the handle.
  const bool complete = sized && size >= rec.size() && dos::read_exact(f, rec.data(), rec.size());
  io::io_result();
  dos::close_file(f);
  io::io_result();
  // The order matters: size means nothing unless sized is true, and complete is also false for a
  // short file, which must be reported as too short and not as unreadable.
  if (!sized) return ConfigStatus::kUnreadable;
  if (size < rec.size()) return ConfigStatus::kTooShort;
  if (!complete) return ConfigStatus::kUnreadable;
  *config = DecodeConfigRecord(rec.data());
  // The record has been handed over even when the version is wrong, so callers may use it only
  // after kAccepted.
  return config->ConfigVersion == kConfigVersion ? ConfigStatus::kAccepted
                                                 : ConfigStatus::kWrongVersion;
}

}  // namespace

// Reads as far as byte 9029 without any bounds check, so rec must hold a full record. Any nonzero
// byte counts as true for the two flags.
ConfigRecord DecodeConfigRecord(const uint8_t* rec) {
  ConfigRecord c;
  c.ConfigVersion = le::get_u8(rec, kVersionAt);
  c.ExcludedPath = PathField::load(rec, kExcludedPathAt);
  c.LogFileName = PathField::load(rec, kLogFileNameAt);
  c.FileListStyle = le::get_u8(rec, kFileListStyleAt);
  c.CounterLeftChar = static_cast<char>(le::get_u8(rec, kCounterLeftCharAt));
  c.CounterRightChar = static_cast<char>(le::get_u8(rec, kCounterRightCharAt));
  c.CounterForAllFiles = le::get_u8(rec, kCounterForAllFilesAt) != 0;
  c.CounterWidth = le::get_u8(rec, kCounterWidthAt);
  c.CounterZeroFill = le::get_u8(rec, kCounterZeroFillAt) != 0;
  return c;
}

// Flags are written as 0 or 1: a flag byte of 2 that is decoded and encoded again comes out as 1.
std::string EncodeConfigRecord(const ConfigRecord& c) {
  std::vector<uint8_t> rec(kConfigRecordSize, 0);
  le::put_u8(rec.data(), kVersionAt, c.ConfigVersion);
  PathField::store(rec.data(), kExcludedPathAt, c.ExcludedPath);
  PathField::store(rec.data(), kLogFileNameAt, c.LogFileName);
  le::put_u8(rec.data(), kFileListStyleAt, c.FileListStyle);
  le::put_u8(rec.data(), kCounterLeftCharAt, static_cast<uint8_t>(c.CounterLeftChar));
  le::put_u8(rec.data(), kCounterRightCharAt, static_cast<uint8_t>(c.CounterRightChar));
  le::put_u8(rec.data(), kCounterForAllFilesAt, c.CounterForAllFiles ? 1 : 0);
  le::put_u8(rec.data(), kCounterWidthAt, c.CounterWidth);
  le::put_u8(rec.data(), kCounterZeroFillAt, c.CounterZeroFill ? 1 : 0);
  return std::string(rec.begin(), rec.end());
}

// The task is neither padded nor checked, so "1" and "01" name two different files.
std::string ConfigFileName(std::string_view task) {
  if (task == "00") return "TORVEL.CFG";
  return "TORVEL" + std::string(task) + ".CFG";
}

TaskConfigs LoadTaskConfigs(const std::vector<std::string>& args) {
  TaskConfigs configs;
  for (const std::string& arg : args) {
    const std::string name = ConfigFileName(arg);
    ConfigRecord config;
    switch (ReadConfigFile(name, &config)) {
      // The continue statements belong to the loop: a refused file takes no slot, and the next
      // accepted task moves up into it.
      case ConfigStatus::kNotFound:
        console::write_line("Torvel config file not found: " + name);
        continue;
      case ConfigStatus::kTooShort:
        console::write_line("Torvel config file too short: " + name);
        continue;
      case ConfigStatus::kWrongVersion:
        console::write_line("Wrong config file version for: " + name);
        continue;
      case ConfigStatus::kUnreadable:
        // Slots filled by earlier arguments stay in the result, so the caller has to test
        // UnreadableFile before using them.
        configs.UnreadableFile = name;
        return configs;
      case ConfigStatus::kAccepted:
        break;
    }
    // Checked after the file was read, so a bad file behind ten accepted ones still gets its own
    // message. The eleventh accepted one ends the loop, and later arguments are not opened.
    if (configs.NextFreeSlot > kLogSlots) {
      console::write_line("Too many logfiles");
      break;
    }
    // Must come before the increment, as slot number 1 marks the first accepted configuration.
    if (configs.NextFreeSlot == 1) configs.Settings = config;
    configs.LogSlots[configs.NextFreeSlot - 1] = config.LogFileName;
    ++configs.NextFreeSlot;
  }
  return configs;
}

void ShowUsage(bool arguments_given) {
  console::set_text_colour(14);
  if (arguments_given) console::write_line();
  console::write_line("USAGE:   TORDLC {Task}");
  console::write_line();
  console::write_line("EXAMPLE: TORDLC 01 02");
  console::write_line("         Count downloads for task 1 and 2 (use 00 for task 0)");
  console::restore_normal_colour();
}
