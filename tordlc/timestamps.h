// Timestamps: seconds since 1970-01-01 00:00:00 local time, without a time
// zone, as the notepad keeps them. The conversions use the counter's own
// calendar: every year divisible by 4 is a leap year, and a midnight comes out
// as 24:00:00 of the day before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/clock.h"
#include "tordlc/text_words.h"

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
// The start of the day named by the first six characters "dd Mmm" of a log
// date, or -1 when they name none (the year inferred as ParseLogDate does).
int64_t LogDayStart(const char* text, const host::DateTime& today);

// The log dates of one scan: lines come day by day, so the start of the last
// day read is kept, keyed by its six characters.
struct LogDayCache {
  uint64_t DayKey = ~uint64_t{0};  // no day read yet
  int64_t DayStart = 0;            // beyond the last stamp when the key names no day
};

// ParseLogDate of the 15 characters at text, giving exactly its result. The
// cache must only ever be used with the same today. A time of six digits, the usual form, is read
// at once from one word; any other form, a field out of range and a day that is no day take the
// full rules.
inline EpochSeconds ParseLogDateCached(const char* text, LogDayCache& cache,
                                       const host::DateTime& today) {
  const uint64_t key = LoadTextWord(text) << 16;  // the first six characters
  if (key != cache.DayKey) [[unlikely]] {
    const int64_t start = LogDayStart(text, today);
    cache.DayKey = key;
    cache.DayStart = start < 0 ? int64_t{1} << 40 : start;
  }
  // "hh?mm?ss": bytes 0, 1, 3, 4, 6 and 7 of the word are the digits. A byte
  // is a digit when its high half is 3 and adding 6 keeps it so.
  constexpr uint64_t kDigitBytes = 0xFFFF00FFFF00FFFFull;
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull & kDigitBytes;
  constexpr uint64_t kThrees = 0x3030303030303030ull & kDigitBytes;
  constexpr uint64_t kSixes = 0x0606060606060606ull & kDigitBytes;
  const uint64_t d = LoadTextWord(text + 7) & kDigitBytes;
  const uint64_t not_digits = ((d & kHigh) ^ kThrees) | (((d + kSixes) & kHigh) ^ kThrees);
  // Bytes 0, 3 and 6 become the two-digit numbers: ten times a digit plus the
  // next one, with no carry between bytes. Adding 103 to the hour and 68 to
  // the minute and second sets a byte's top bit when it is above 24 or 59.
  const uint64_t v = d & 0x0F0F0F0F0F0F0F0Full;
  const uint64_t fields = (v * 10 + (v >> 8)) & 0x00FF0000FF0000FFull;
  const uint64_t too_big = (fields + 0x0044000044000067ull) & 0x0080000080000080ull;
  const int64_t t = cache.DayStart + static_cast<int64_t>(fields & 0xFF) * 3600 +
                    static_cast<int64_t>((fields >> 24) & 0xFF) * 60 +
                    static_cast<int64_t>(fields >> 48);
  if ((not_digits | too_big | static_cast<uint64_t>(t >> 32)) != 0) [[unlikely]] {
    return ParseLogDate(std::string_view(text, 15), today);
  }
  return static_cast<EpochSeconds>(t);
}

// The display form "d/m-yyyy  h:mm:ss" of a stamp above 0.
std::string FormatStamp(EpochSeconds stamp);
// The stamp of the host clock's present local time.
EpochSeconds CurrentStamp();
