// Timestamps: seconds since 1970-01-01 00:00:00 local time, without a time
// zone, as the notepad keeps them. The conversions use the counter's own
// calendar: every year divisible by 4 is a leap year, and a midnight comes out
// as 24:00:00 of the day before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/clock.h"

// A stamp; 0 means no stamp. Kept in 4 bytes and read as unsigned, so that
// every second from 1970 up to 2106-02-06 has its stamp.
using EpochSeconds = uint32_t;

struct CalendarTime {
  uint16_t Year = 1970, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
};

// The stamp of a calendar date and time. The day, hour, minute and second are
// not range-tested (hour 24 of one day is hour 0 of the next, day 0 the last
// day of the month before). Gives 0 for a month outside 1 to 12 and for a
// moment before 1970 or beyond the last stamp of 2106.
EpochSeconds DateTimeToEpoch(int year, int month, int day, int hour, int minute, int second);
// The calendar fields of a stamp above 0; a midnight gives hour 24 of the day
// before. A stamp of 0 gives 1970-01-01 00:00:00.
CalendarTime EpochToDateTime(EpochSeconds stamp);
// The stamp of a log date "dd Mmm hh:mm:ss" (exactly 15 characters, month names
// in exact case, leading blanks allowed in the numbers). The year is today's,
// or the one before when the month lies after today's month. Gives 0 for
// anything else, and for a day outside 1 to 31, an hour above 24, a minute or
// second above 59.
EpochSeconds ParseLogDate(std::string_view text, const host::DateTime& today);
// The same, with today's date from the host clock.
EpochSeconds ParseLogDate(std::string_view text);
// The display form "d/m-yyyy  h:mm:ss" of a stamp above 0.
std::string FormatStamp(EpochSeconds stamp);
// The stamp of the host clock's present local time.
EpochSeconds CurrentStamp();
