#include "tordlc/timestamps.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr int64_t kDay = 86400;
constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Days in front of each month of a year that is not a leap year.
constexpr std::array<int, 12> kDaysBeforeMonth = {0,   31,  59,  90,  120, 151,
                                                  181, 212, 243, 273, 304, 334};

bool IsLeapYear(int64_t year) {
  return year % 4 == 0;
}

int64_t YearLength(int64_t year) {
  return (IsLeapYear(year) ? 366 : 365) * kDay;
}

int64_t MonthLength(int64_t year, int month) {
  return (month == 2 && IsLeapYear(year) ? 29 : kMonthDays[month - 1]) * kDay;
}

// A two-character number field of a log date: two digits, or a blank and a
// digit; anything else reads as 0.
int ReadNumberField(const char* field) {
  const bool second_digit = field[1] >= '0' && field[1] <= '9';
  if (!second_digit) return 0;
  if (field[0] == ' ') return field[1] - '0';
  if (field[0] < '0' || field[0] > '9') return 0;
  return (field[0] - '0') * 10 + (field[1] - '0');
}

// The month (1 to 12) of a month name in exact case, 0 for none.
int MonthOfName(const char* name) {
  for (int m = 0; m < 12; ++m) {
    const std::string_view n = kMonthNames[m];
    if (name[0] == n[0] && name[1] == n[1] && name[2] == n[2]) return m + 1;
  }
  return 0;
}

// Seconds from 1970-01-01 00:00:00 in 64 bits, or -1 for a year before 1970
// or a month outside 1 to 12.
int64_t SecondsSince1970(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1970 || month < 1 || month > 12) return -1;
  // Years 1970 .. year-1 hold (year-1)/4 - 1969/4 leap years.
  const int64_t y = year;
  int64_t days = 365 * (y - 1970) + ((y - 1) / 4 - 1969 / 4);
  days += kDaysBeforeMonth[month - 1] + (month > 2 && IsLeapYear(y) ? 1 : 0);
  return (days + day - 1) * kDay + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
}

// The stamp of t, or 0 when t has none.
EpochSeconds InRange(int64_t t) {
  return t < 0 || t > int64_t{UINT32_MAX} ? 0 : static_cast<EpochSeconds>(t);
}

}  // namespace

EpochSeconds DateTimeToEpoch(int year, int month, int day, int hour, int minute, int second) {
  return InRange(SecondsSince1970(year, month, day, hour, minute, second));
}

CalendarTime EpochToDateTime(EpochSeconds stamp) {
  CalendarTime c;
  if (stamp == 0) return c;
  // Each step keeps its rest above 0 up to the full length, so that a
  // midnight stays with the day before, as 24:00:00.
  int64_t rest = stamp;
  int64_t year = 1970;
  while (rest > YearLength(year)) rest -= YearLength(year++);
  int month = 1;
  while (rest > MonthLength(year, month)) rest -= MonthLength(year, month++);
  const int64_t day = (rest + kDay - 1) / kDay;
  rest -= (day - 1) * kDay;
  const int64_t hour = rest / 3600;
  rest -= hour * 3600;
  c.Year = static_cast<uint16_t>(year);
  c.Month = static_cast<uint16_t>(month);
  c.Day = static_cast<uint16_t>(day);
  c.Hour = static_cast<uint16_t>(hour);
  c.Minute = static_cast<uint16_t>(rest / 60);
  c.Second = static_cast<uint16_t>(rest % 60);
  return c;
}

int64_t LogDayStart(const char* t, const host::DateTime& today) {
  const int month = MonthOfName(t + 3);
  const int day = ReadNumberField(t);
  if (month == 0 || day < 1 || day > 31) return -1;
  const int year = month > today.month ? today.year - 1 : today.year;
  return SecondsSince1970(year, month, day, 0, 0, 0);
}

EpochSeconds ParseLogDate(std::string_view text, const host::DateTime& today) {
  if (text.size() != 15) return 0;
  const char* t = text.data();
  const int64_t start = LogDayStart(t, today);
  if (start < 0) return 0;
  const int hour = ReadNumberField(t + 7);
  const int minute = ReadNumberField(t + 10);
  const int second = ReadNumberField(t + 13);
  if (hour > 24 || minute > 59 || second > 59) return 0;
  return InRange(start + hour * 3600 + minute * 60 + second);
}

EpochSeconds ParseLogDate(std::string_view text) {
  return ParseLogDate(text, host::clock().now());
}

std::string FormatStamp(EpochSeconds stamp) {
  const CalendarTime c = EpochToDateTime(stamp);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%u/%u-%04u  %u:%02u:%02u", unsigned{c.Day}, unsigned{c.Month},
                unsigned{c.Year}, unsigned{c.Hour}, unsigned{c.Minute}, unsigned{c.Second});
  return buf;
}

EpochSeconds CurrentStamp() {
  const host::DateTime now = host::clock().now();
  return DateTimeToEpoch(now.year, now.month, now.day, now.hour, now.minute, now.second);
}
