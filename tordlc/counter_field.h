// The download counter of a FILES.BBS line: the counter text between the two
// bracket characters of the settings, right in front of the file's
// description. The operations work on one line (without its line end) of any
// length and know nothing of files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tordlc/task_config.h"

// The highest counter value. A raise that would pass it stops there, so a
// counter never wraps round to a negative number.
constexpr int32_t kCounterMax = INT32_MAX;

// True when the line describes a file: it is not empty and does not begin with
// a control character, a blank or one of % - / ; @.
bool IsFileLine(std::string_view line);
// The name of a file line: the text in front of its first blank or tab (the
// whole line when it has neither).
std::string_view LineFileName(std::string_view line);
// The counter text of value in the configured form: left bracket, the number
// filled on the left to CounterWidth, right bracket; with zero fill every blank
// becomes 0. The text is never cut, however wide the settings make it.
std::string FormatCounter(const ConfigRecord& settings, int32_t value);
// Brings the counter of a file line into the configured form behind the name
// column, giving a line without a counter a zero counter. Other lines stay.
void NormaliseCounter(const ConfigRecord& settings, std::string& line);
// True when NormaliseCounter would leave the file line as it is because it is
// in the normal form already (a false answer may still leave it as it is).
bool InNormalForm(const ConfigRecord& settings, std::string_view line);
// NormaliseCounter without its shortcut for lines that are in the normal form
// already: the line is always built anew (tests compare the two).
void RebuildFileLine(const ConfigRecord& settings, std::string& line);
// Normalises a file line and raises its counter by amount (up to kCounterMax).
// Other lines stay.
void RaiseCounter(const ConfigRecord& settings, std::string& line, uint64_t amount);
