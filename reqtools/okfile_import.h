// ReqImport: converts the lines of an OK-file into records of TORVEL.OKF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reqtools/request_list.h"

namespace reqtools {

// What one OK-file line gives.
enum class LineKind {
  kIgnored,   // empty line or comment: nothing shown, nothing written
  kImported,  // echo shown, record written
  kSkipped,   // "@" line without a blank: no path behind the magic name
};

struct ImportedLine {
  LineKind Kind = LineKind::kIgnored;
  std::string Echo;    // the line with every character behind its first "!" as "*"
  RecordBytes Record;  // the record of an imported line
};

// The status of a run from the Stat argument: a signed 32-bit decimal number
// with optional sign, or hexadecimal behind "$"; 0 to 2 as given, any other
// number 2, anything that is not wholly a number 0.
uint8_t ConvertStat(std::string_view text);
// The status from the program's arguments (argument 2 counts only when exactly
// two are given).
uint8_t StatusOfRun(const std::vector<std::string>& args);

// The line as shown on the screen: every character behind the first "!" is "*".
void MaskPassword(std::string_view line, std::string& shown);
// Handles one line (at most 255 characters, line end removed) into out, whose
// buffers are reused from line to line.
void ImportLine(std::string_view line, uint8_t status, ImportedLine& out);

// The whole program: banner, usage or import. Returns the exit code.
int ReqImport(const std::vector<std::string>& args);

}  // namespace reqtools
