// The conversion of the AREA definitions of Tick's TIC.CFG into TicAreaRecords.
// It works on lines, not on a file, so that any source of lines can feed it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ticimport/tic_area.h"

namespace ticimport {

// Gives the next line of the configuration; false at its end (or after a read
// failure, which the caller tells from the pending I/O code).
using LineSource = std::function<bool(std::string& line)>;

// What the conversion does with each area. Started is called as soon as Tag
// and Directory are set, Finished once all continuation lines are in; Finished
// returns false to stop the conversion (the record could not be written).
struct AreaHandlers {
  std::function<void(const TicAreaRecord&)> Started;
  std::function<bool(const TicAreaRecord&)> Finished;
};

// True when the line's first four characters, upper-cased, are "AREA".
bool IsAreaDefinition(std::string_view line);
// A cleared record with Tag and Directory taken from a definition line.
TicAreaRecord BeginArea(std::string_view line);
// True when the line begins with a blank (a tab does not count).
bool IsContinuationLine(std::string_view line);
// Appends the first word of a continuation line and one blank to Links.
void AddLink(TicAreaRecord& area, std::string_view line);

// Runs over every line: lines outside a definition are skipped unless they
// define an area; the lines behind a definition that begin with a blank add to
// its Links, and the first other line (or the end) finishes it and is tested
// as a definition in its turn. False when Finished refused a record.
bool ConvertTickConfig(const LineSource& next_line, const AreaHandlers& handlers);

}  // namespace ticimport
